#pragma once
// The game's files of a run over a package set (core/game_files.h): the
// package files of the set's folders and the configuration files of the
// game's System folder, gathered once as the command starts, so that each
// of the command's outputs is compared with all of them at the cost of one
// look at the output.
//
//   QV7_TRY_VOID(package::check_outputs_apart_from_game(set, config, outputs));
//   // "the image g/System/Core.u and the game's package g/System/Core.u name one file"

#include <span>
#include <string>
#include <string_view>

#include "core/game_config.h"
#include "core/game_files.h"
#include "core/output_path.h"
#include "core/result.h"
#include "package/set.h"

namespace qv7::package {

inline constexpr std::string_view kGamePackageRole = "the game's package";

// No output is one of the game's files (GameFiles::check_outputs): every
// package file the set's scan found (PackageSet::scanned_files: the ones it
// reads, and those it passes over, which are the game's no less), then the
// configuration files of `config` (core::add_config_files). Nor may an
// output be a package file, in one of the set's package folders, of the
// name of one of its packages, which the game looks up by that name alone
// ("the image g/Maps/Demo.u and the game's package g/Maps/Demo.unr name
// one package"). Each output is compared in turn, the first refused named.
// Nothing is gathered for a command without outputs.
core::Result<void, std::string> check_outputs_apart_from_game(const PackageSet& set, const core::GameConfig& config,
                                                              std::span<const core::NamedOutput> outputs);
// The same for a command that reads no configuration of its own: the
// game's is read for the check.
core::Result<void, std::string> check_outputs_apart_from_game(const PackageSet& set,
                                                              std::span<const core::NamedOutput> outputs);

}  // namespace qv7::package
