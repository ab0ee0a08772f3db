#pragma once
// Slot files: "Save{slot}.usa" in the `Save` folder of the game folder (the
// folder the package set was opened on), written through a temporary file
// of a name of its own beside it and renamed over the slot. These report
// failure through their results; a slot file that is refused or cannot be
// written also leaves a line in the World's error log.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "world/save/save_game.h"

namespace qv7::script {
class Vm;
}

namespace qv7::world {

inline constexpr std::string_view kSaveFolderName = "Save";

// <game folder>/Save/Save{slot}.usa, the slot in signed decimal (Save-1.usa).
std::filesystem::path save_slot_path(const std::filesystem::path& game_folder, std::int32_t slot);
// One run writes at most this many distinct slot files (through SAVEGAME, a
// queued save or a copy): a script that saves to a new slot number in a loop
// would otherwise fill the disk. A real game uses a handful of slots, and
// rewriting a slot already written in the run does not count again.
inline constexpr std::size_t kMaxSaveSlotsPerRun = 1000;

// Whether the run may write the slot file: yes for a slot it has written
// already, and for a new one while fewer than kMaxSaveSlotsPerRun have
// been, which counts it as written. Otherwise the reason, "{n} save slots
// written already in this run (limit {})", with the line "Save{slot}.usa
// not written: {reason}" in the World's error log. Without a World (no
// level, so no script to write them) every slot may be written.
core::Result<void, std::string> claim_save_slot(script::Vm& vm, std::int32_t slot);

// The game folder of the Vm's package set.
const std::filesystem::path& save_game_folder(script::Vm& vm);

// The save in the slot file, read with one call and parsed from memory;
// nothing when the file is missing or not a readable save.
std::optional<SaveGame> read_save_game(script::Vm& vm, std::int32_t slot);

// The slot named by the first "load=<i32>" option of a URL: the URL split
// at every "?" and "#", key and value trimmed, the key in any letter case.
std::optional<std::int32_t> find_load_option(std::string_view url);

// Copies one slot file onto another through a temporary file, so a failed
// copy leaves the old destination whole. False for equal slots (nothing
// touched), for a source that cannot be read, for a destination
// claim_save_slot refuses, and when the destination cannot be written,
// which logs "save: slot {to} not written: {file}: {reason}" as a failed
// save does. The Save folder is not created.
bool copy_save_slot(script::Vm& vm, std::int32_t from, std::int32_t to);

// True when the slot file exists and is not empty.
bool save_slot_exists(script::Vm& vm, std::int32_t slot);

// Removes the slot file (an empty one too); true when it was removed.
bool delete_save_slot(script::Vm& vm, std::int32_t slot);

}  // namespace qv7::world
