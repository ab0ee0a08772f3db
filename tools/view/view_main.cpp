#include "view/view_main.h"

#include <cstddef>
#include <optional>
#include <string_view>

#include "view/shot.h"

namespace qv7::view {
namespace {

struct CommandRule {
  std::string_view word;
  size_t minimum;  // arguments, the command word included
};

constexpr CommandRule kCommands[] = {{"shot", 4}, {"play", 4}, {"pose", 5}};

}  // namespace

int view_main(std::span<const std::string> args, std::ostream& err) {
  const CommandRule* rule = nullptr;
  if (!args.empty()) {
    for (const CommandRule& candidate : kCommands) {
      if (args[0] == candidate.word && args.size() >= candidate.minimum) rule = &candidate;
    }
  }
  if (!rule) {
    err << kUsage;
    return 2;
  }
  core::Result<void, std::string> outcome = core::Result<void, std::string>();
  if (rule->word == "shot") {
    ShotRequest request{args[1], args[2], args[3], std::nullopt};
    if (args.size() > 4) request.camera = args[4];
    outcome = run_shot(request, err);
  } else {
    // The play and pose commands come with the live world; until then they
    // refuse plainly rather than pretend.
    outcome = core::Err(std::string(rule->word) + " is not built yet");
  }
  if (!outcome) {
    err << "error: " << outcome.error() << "\n";
    return 1;
  }
  return 0;
}

}  // namespace qv7::view
