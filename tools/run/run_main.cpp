/*
 * Runs one command of the tool and turns what comes back into a process exit code. The first word
 * is looked up in kCommands and the word count is checked against that rule before anything is
 * dispatched, which lets run_command index its arguments without further checks. A handler gives
 * either an exit code or an error text, and run_main alone prints the error and chooses the code
 * for it.
 */
#include "run/run_main.h"

#include <array>

#include <fmt/format.h>

#include "core/command_rule.h"
#include "core/fatal.h"
#include "core/number_parse.h"
#include "run/call_command.h"
#include "run/class_reports.h"
#include "run/instances_command.h"
#include "run/lang_command.h"
#include "run/level_command.h"
#include "run/levels_command.h"

namespace qv7::run {
namespace {

constexpr std::string_view kUsage = "usage: qv7-run classes <QV7 folder> [class]\n";
constexpr int kExitError = 1;
constexpr int kExitUsage = 2;
constexpr std::uint32_t kLevelDefaultTicks = 600;
constexpr std::uint32_t kLevelsDefaultTicks = 120;

using core::CommandRule;

// The number counts the command word itself, so "call" with 4 guarantees args[0] to args[3]. The
// entries marked true are the ones whose handlers look for words beyond that number. Each entry
// needs a matching branch in run_command.
constexpr std::array<CommandRule, 7> kCommands = {{
    {"classes", 2, true},
    {"compile", 2, false},
    {"call", 4, true},
    {"level", 3, true},
    {"levels", 2, true},
    {"instances", 2, true},
    {"lang", 3, true},
}};

// The optional tick word at `index`; absent or malformed gives `fallback`.
std::uint32_t tick_count_at(std::span<const std::string> args, std::size_t index,
                            std::uint32_t fallback) {
  if (args.size() <= index) return fallback;
  return parse_tick_count(args[index]).value_or(fallback);
}

// Expects a word count already checked against the command's rule: args[0] and the required words
// are read here without a size test.
CommandOutcome run_command(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
  const std::string& word = args[0];
  if (word == "classes") {
    std::optional<std::string_view> class_name;
    if (args.size() >= 3) class_name = args[2];
    return cmd_classes(args[1], class_name, out, err);
  }
  if (word == "compile") return cmd_compile(args[1], out, err);
  // Everything from the fifth word on is handed over as a view into args, empty when the call has
  // no further words.
  if (word == "call") return cmd_call(args[1], args[2], args[3], args.subspan(4), out, err);
  if (word == "instances") {
    std::optional<std::string_view> map;
    if (args.size() >= 3) map = args[2];
    return cmd_instances(args[1], map, out, err);
  }
  if (word == "level") {
    return run_level(args[1], args[2], tick_count_at(args, 3, kLevelDefaultTicks), out, driver_steps(), err);
  }
  if (word == "levels") return cmd_levels(args[1], tick_count_at(args, 2, kLevelsDefaultTicks), out, err);
  if (word == "lang") {
    std::optional<std::string_view> tested_folder;
    if (args.size() >= 4) tested_folder = args[3];
    return check_language(args[1], args[2], tested_folder, out);
  }
  // Reached only when kCommands has gained an entry without a branch above; a mistyped command has
  // already ended in the usage line.
  core::fatal(fmt::format("qv7-run: the command {} has a rule but no handler", word));
}

}  // namespace

std::optional<std::uint32_t> parse_tick_count(std::string_view word) {
  return core::parse_u32(word);
}

int run_main(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
  // The empty test must come first, since args[0] does not exist when no command was given.
  const CommandRule* rule = args.empty() ? nullptr : core::find_command_rule(kCommands, args[0]);
  if (rule == nullptr || !core::command_count_fits(*rule, args.size())) {
    err << kUsage;
    return kExitUsage;
  }
  const CommandOutcome outcome = run_command(args, out, err);
  if (const auto* error = std::get_if<CommandError>(&outcome)) {
    // The report written so far goes out before the error line, which keeps the two in order when
    // both streams end up in one place.
    out.flush();
    err << "error: " << error->text << '\n';
    return kExitError;
  }
  return static_cast<int>(std::get<std::uint32_t>(outcome));
}

}  // namespace qv7::run
