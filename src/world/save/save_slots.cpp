#include "world/save/save_slots.h"

#include <unistd.h>

#include <utility>

#include <fmt/format.h>

#include "core/file_io.h"
#include "core/number_parse.h"
#include "core/text.h"
#include "script/memory_budget.h"
#include "script/vm.h"
#include "world/lib/world.h"
#include "world/lib/world_access.h"
#include "world/save/save_error.h"
#include "world/save/save_format.h"

namespace qv7::world {
namespace {

// Nearly every byte of a slot file becomes script data when it loads (a
// value's record is never larger than the value it makes), and script data
// stays within its budget: a larger file could never load. Real saves take
// kilobytes.
constexpr std::uint64_t kMaxSaveFileBytes = script::kScriptMemoryBudget;

}  // namespace

std::filesystem::path save_slot_path(const std::filesystem::path& game_folder, std::int32_t slot) {
  return game_folder / kSaveFolderName / fmt::format("Save{}.usa", slot);
}

const std::filesystem::path& save_game_folder(script::Vm& vm) { return vm.db.packages().root; }

std::optional<SaveGame> read_save_game(script::Vm& vm, std::int32_t slot) {
  auto bytes = core::read_file_bytes(save_slot_path(save_game_folder(vm), slot), kMaxSaveFileBytes);
  if (!bytes) return std::nullopt;
  // The values read become script values: a file whose values would pass
  // the script memory budget is not read.
  const std::int64_t room = script::script_memory_budget() - script::script_memory_used();
  return parse_save_game(*bytes, room > 0 ? static_cast<std::uint64_t>(room) : 0);
}

std::optional<std::int32_t> find_load_option(std::string_view url) {
  std::size_t start = 0;
  while (start <= url.size()) {
    std::size_t end = url.find_first_of("?#", start);
    if (end == std::string_view::npos) end = url.size();
    const std::string_view piece = url.substr(start, end - start);
    if (const std::size_t equals = piece.find('='); equals != std::string_view::npos) {
      const std::string_view key = core::trim_white(piece.substr(0, equals));
      const std::string_view value = core::trim_white(piece.substr(equals + 1));
      if (core::ascii_iequals(key, "load")) {
        if (const std::optional<std::int32_t> slot = core::parse_i32(value)) return slot;
      }
    }
    start = end + 1;
  }
  return std::nullopt;
}

bool copy_save_slot(script::Vm& vm, std::int32_t from, std::int32_t to) {
  if (from == to) return false;
  const std::filesystem::path& folder = save_game_folder(vm);
  auto bytes = core::read_file_bytes(save_slot_path(folder, from), kMaxSaveFileBytes);
  if (!bytes || !claim_save_slot(vm, to)) return false;
  const std::string_view contents(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  const auto written = core::write_file_replacing(save_slot_path(folder, to), contents);
  if (written) return true;
  if (World* world = attached_world(vm)) log_unwritten_save(*world, to, written.error().text());
  return false;
}

core::Result<void, std::string> claim_save_slot(script::Vm& vm, std::int32_t slot) {
  World* attached = attached_world(vm);
  if (attached == nullptr) return {};
  World& world = *attached;
  if (world.save_slots_written.contains(slot)) return {};
  if (world.save_slots_written.size() < kMaxSaveSlotsPerRun) {
    world.save_slots_written.insert(slot);
    return {};
  }
  std::string reason = fmt::format("{} save slots written already in this run (limit {})",
                                   world.save_slots_written.size(), kMaxSaveSlotsPerRun);
  // The slot's file leads the line, so that the runner's report counts
  // every refusal as one kind of error.
  if (world.error_log.size() < kErrorLogCap) {
    append_error_log(world, fmt::format("Save{}.usa not written: {}", slot, reason));
  }
  return core::Err{std::move(reason)};
}

bool save_slot_exists(script::Vm& vm, std::int32_t slot) {
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(save_slot_path(save_game_folder(vm), slot), ec);
  return !ec && size != 0;
}

bool delete_save_slot(script::Vm& vm, std::int32_t slot) {
  return ::unlink(save_slot_path(save_game_folder(vm), slot).c_str()) == 0;
}

}  // namespace qv7::world
