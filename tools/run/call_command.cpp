/*
 * Loads the game from a folder, resolves the class word and then the function word, builds one
 * object of that class, runs the function on it and prints what came out. The lookups finish
 * before the object is made, so a mistyped word ends the command with an error and no script call.
 */
#include "run/call_command.h"

#include <chrono>
#include <optional>
#include <ostream>
#include <vector>

#include <fmt/format.h>

#include "core/duration_text.h"
#include "run/game_vm.h"
#include "run/value_text_parse.h"
#include "script/call.h"
#include "script/class_db.h"
#include "script/objects.h"
#include "script/state.h"
#include "script/value_debug.h"
#include "script/vm.h"

namespace qv7::run {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view kTestObjectName = "TestObject";

}  // namespace

CommandOutcome cmd_call(std::string_view folder, std::string_view class_word,
                        std::string_view function_word, std::span<const std::string> arg_words,
                        std::ostream& out, std::ostream& err) {
  core::Result<GameVm, CommandError> game = load_game_vm(folder, err);
  if (!game.ok()) return std::move(game).error();
  script::Vm& vm = game.value().vm;

  const std::optional<script::EntryIndex> class_entry = vm.db.find_class_by_name(class_word);
  if (!class_entry) return CommandError{"no such class"};
  // Looking the name up must not add it: a word the packages never use is
  // reported as such.
  const std::optional<script::Name> function_name = vm.db.find_name(function_word);
  if (!function_name) return CommandError{"no such function name"};
  const std::optional<script::EntryIndex> function =
      script::find_object_function(vm, std::nullopt, class_entry, *function_name);
  if (!function) return CommandError{"no such function"};

  // Unlike the function word, this name may be added to the name table: the new object needs one.
  const script::ObjId object =
      script::new_object(vm.db, *class_entry, vm.db.intern_name(kTestObjectName));
  // Kept as a named vector because the call gets it directly and the loop below prints the same
  // elements afterwards.
  std::vector<script::Value> args = parse_call_args(arg_words);

  const Clock::time_point start = Clock::now();
  const script::NativeResult result = script::call_function(vm, *function, object, args);
  const std::string full_name = script::function_full_name(vm.db, *function);
  const auto took = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start);

  out << fmt::format("{} -> {} ({} statements, {})\n", full_name, script::debug_text(result),
                     vm.statements_executed, core::duration_text(took));
  for (std::size_t i = 0; i < args.size(); ++i) {
    out << fmt::format("  arg {} after: {}\n", i, script::debug_text(args[i]));
  }
  for (const std::string& line : vm.script_log) out << "  log: " << line << '\n';
  // A script error still gets the full report and exit code 1; only the failed load and lookups
  // above return a CommandError.
  const std::uint32_t code = result.ok() ? 0u : 1u;
  // The game is handed over here, so whatever reads `vm` has to come earlier.
  finish_game(std::move(game).value());
  return code;
}

}  // namespace qv7::run
