/*
 * Matches the first argument and the argument count to a command, turns the remaining strings into
 * that command's request, runs it and maps the outcome to an exit code. Without a match, nothing
 * runs and a usage text is printed. Tick and frame arguments that do not parse fall back to
 * defaults instead of stopping the run.
 */
#include "view/view_main.h"

#include <cstddef>
#include <optional>
#include <string_view>

#include "core/number_parse.h"
#include "view/live.h"
#include "view/pose.h"
#include "view/shot.h"

namespace qv7::view {
namespace {

struct CommandRule {
  std::string_view word;
  size_t minimum;  // arguments, the command word included
};

// Each minimum covers the arguments view_main indexes unchecked: pose reads args[1] to args[4], so
// it needs 5. Extra arguments are ignored.
constexpr CommandRule kCommands[] = {{"shot", 4}, {"play", 4}, {"pose", 5}, {"live", 3}};

std::optional<std::string_view> argument_at(std::span<const std::string> args, size_t index) {
  if (index < args.size()) return args[index];
  return std::nullopt;
}

}  // namespace

uint32_t play_ticks_argument(std::optional<std::string_view> text) {
  if (!text) return kDefaultPlayTicks;
  return core::parse_u32(*text).value_or(kDefaultPlayTicks);
}

float pose_frame_argument(std::optional<std::string_view> text) {
  if (!text) return 0.0f;
  return core::parse_f32(*text).value_or(0.0f);
}

int view_main(std::span<const std::string> args, std::ostream& out, std::ostream& err,
              const ViewHooks& hooks) {
  const CommandRule* rule = nullptr;
  if (!args.empty()) {
    for (const CommandRule& candidate : kCommands) {
      if (args[0] == candidate.word && args.size() >= candidate.minimum) rule = &candidate;
    }
  }
  // The rule is also null when a known word has too few arguments, such as "play" with 3 in all.
  if (!rule) {
    // The live command has a usage line of its own, so that the usage of
    // the three offscreen commands stays as it is.
    err << (!args.empty() && args[0] == "live" ? kLiveUsage : kUsage);
    return 2;
  }
  core::Result<void, std::string> outcome = core::Result<void, std::string>();
  if (rule->word == "shot") {
    ShotRequest request{args[1], args[2], args[3], std::nullopt};
    if (args.size() > 4) request.camera = args[4];
    outcome = run_shot(request, err);
  } else if (rule->word == "play") {
    const PlayCommand command{args[1], args[2], args[3], play_ticks_argument(argument_at(args, 4))};
    outcome = run_play(command, err, hooks);
  } else if (rule->word == "live") {
    const LiveCommand command{args[1], args[2], live_seconds_argument(argument_at(args, 3))};
    outcome = run_live(command, out, err, hooks);
  } else {
    // Optional arguments go by position: the frame is args[6], so it can only be given after a
    // sequence in args[5].
    PoseCommand command{args[1], args[2], args[3], args[4], std::nullopt,
                        pose_frame_argument(argument_at(args, 6))};
    if (const auto sequence = argument_at(args, 5)) command.sequence = std::string(*sequence);
    outcome = run_pose(command, out, err, hooks.gpu_source);
  }
  if (!outcome) {
    err << "error: " << outcome.error() << "\n";
    return 1;
  }
  return 0;
}

}  // namespace qv7::view
