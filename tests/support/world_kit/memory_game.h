#pragma once
// A game folder held in memory: its package files parsed straight into a
// package set's cache and its System .ini files into a configuration, so
// tests, benchmarks and fuzz targets need no files on disk.
//
//   std::unique_ptr<package::PackageSet> set = memory_package_set(demo_game_files());
//   core::GameConfig config = memory_game_config(demo_game_files());

#include <memory>
#include <string_view>
#include <vector>

#include "core/game_config.h"
#include "package/set.h"
#include "support/demo_game.h"

namespace qv7::testing {

// Where the in-memory files pretend to live; nothing is ever read there.
inline constexpr std::string_view kMemoryGameRoot = "/qv7-memory-game";

// A package set whose every package-folder file with a package extension
// is parsed and cached under its file stem, as package_set_load would after
// reading it. Other files are ignored; a file that does not parse is left
// out of the cache, so loading it fails. The set is heap-held because
// class databases keep a reference to it.
std::unique_ptr<package::PackageSet> memory_package_set(const std::vector<DemoFile>& files);

// The configuration the files' System/Default.ini and System/User.ini give
// (either may be missing), with the language (by default "int") and its
// localisation files (System/*.<language>) already read.
core::GameConfig memory_game_config(const std::vector<DemoFile>& files,
                                    std::string_view language = core::kDefaultLanguage);

}  // namespace qv7::testing
