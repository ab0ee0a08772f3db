/*
 * Turns one command line into an action on the VM's World. The line is made valid UTF-8 and split,
 * and its first word picks a branch; whatever matches none goes to the settings console. OPEN
 * rejoins its arguments into one URL and only records a pending travel, while the save commands
 * pass parsed slot numbers to the slot functions and drop their results. An unusable slot number
 * ends in an empty answer, not in an error.
 */
#include "world/save/console_executor.h"

#include <span>
#include <vector>

#include <fmt/format.h>

#include "core/number_parse.h"
#include "core/text.h"
#include "world/lib/world.h"
#include "world/lib/service_routines.h"
#include "world/lib/world_access.h"
#include "world/save/save_slots.h"
#include "world/save/save_writer.h"
#include "world/settings/console_command.h"

namespace qv7::world {
namespace {

std::optional<std::string_view> word_at(const std::vector<std::string>& words, std::size_t i) {
  return i < words.size() ? std::optional<std::string_view>(words[i]) : std::nullopt;
}

script::SResult<void> open_saved_level(script::Vm& vm, std::string_view url) {
  const std::optional<std::int32_t> slot = find_load_option(url);
  if (!slot) return {};
  const std::optional<SaveGame> save = read_save_game(vm, *slot);
  if (!save) return {};
  QV7_TRY(World * world, checked_world(vm));
  // The map comes from the save and the slot from the parsed number, so nothing else of the URL
  // survives: slot 3 holding map "M1" gives "M1?load=3".
  world->pending_travel = fmt::format("{}?load={}", save->map_name, *slot);
  return {};
}

}  // namespace

std::optional<std::int32_t> parse_slot_number(std::optional<std::string_view> word) {
  if (!word) return std::nullopt;
  // For "=?7" the start is 2 and "7" is parsed. A word made only of these signs gives npos, on
  // which substr would throw, so an empty text is parsed instead.
  const std::size_t start = word->find_first_not_of("=?");
  return core::parse_i32(start == std::string_view::npos ? std::string_view() : word->substr(start));
}

script::SResult<std::string> execute_console_command(script::Vm& vm, std::string_view line) {
  // Every console line ends up in script texts, names or the settings file:
  // bytes that are not valid UTF-8 (a line from outside) become U+FFFD.
  const std::vector<std::string> words = split_words(core::utf8_lossy(line));
  if (words.empty()) return std::string();
  const std::string command = core::ascii_upper(words[0]);
  if (command == "EXIT" || command == "QUIT") {
    if (World* world = attached_world(vm)) world->exit_requested = true;
    return std::string();
  }
  const std::span<const std::string> args(words.data() + 1, words.size() - 1);
  if (command == "OPEN") {
    QV7_TRY_VOID(open_saved_level(vm, join_words(args)));
    return std::string();
  }
  if (command == "SAVEGAME") {
    if (const std::optional<std::int32_t> slot = parse_slot_number(word_at(words, 1))) {
      QV7_TRY_VOID(checked_world(vm));
      (void)write_save_game(vm, *slot);
    }
    return std::string();
  }
  if (command == "COPYSAVEDGAME") {
    const std::optional<std::int32_t> from = parse_slot_number(word_at(words, 1));
    const std::optional<std::int32_t> to = parse_slot_number(word_at(words, 2));
    if (from && to) (void)copy_save_slot(vm, *from, *to);
    return std::string();
  }
  QV7_TRY(std::optional<std::string> reply, console_command(vm, words[0], args));
  return reply.value_or(std::string());
}

}  // namespace qv7::world
