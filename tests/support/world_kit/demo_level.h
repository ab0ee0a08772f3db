#pragma once
// The demo game's map loaded into a World the way the programs load it, for
// tests and benchmarks that start from the running demo level.
//
//   const std::vector<DemoFile>& files = shared_demo_game_files();
//   MemoryVm built = memory_vm(files);
//   script::SResult<void> loaded = load_demo_level(built, files);

#include <filesystem>
#include <string_view>
#include <vector>

#include "core/game_config.h"
#include "script/script_error.h"
#include "support/demo_game.h"
#include "support/world_kit/world_kit.h"

namespace qv7::testing {

// Loads the demo map with the configuration of `files` (in the language
// given) into a fresh World on `built` (made from the same files). The
// start-menu switch is cleared for the load, so a value set in the test's
// environment changes nothing.
script::SResult<void> load_demo_level(MemoryVm& built, const std::vector<DemoFile>& files,
                                      std::string_view language = core::kDefaultLanguage);

// For tests that write into the game folder (save slots): the demo game
// written to `root`, a folder the test owns, and opened from there as the
// programs open a game folder. Stops the program when the folder cannot be
// written or opened.
MemoryVm demo_folder_vm(const std::filesystem::path& root);
// Loads the folder's map `map` with the folder's own configuration
// (language "int"), the start-menu switch cleared as above.
script::SResult<void> load_folder_level(MemoryVm& built, const std::filesystem::path& root, std::string_view map);

}  // namespace qv7::testing
