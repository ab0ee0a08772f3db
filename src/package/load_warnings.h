#pragma once
// The line a program writes for a package file of its game folder that could
// not be loaded, and the set's sink that writes it:
//
//   QV7_TRY(package::PackageSet set, package::open_game_warning_of_failures(folder, err));
//   // warning: games/x/System/Thing.u: unexpected end of data at 0x38 (needed 15726 bytes)

#include <filesystem>
#include <ostream>
#include <string>

#include "package/package_error.h"
#include "package/set.h"

namespace qv7::package {

// "<file>: <reason>", the reason as reading the file alone gives it (an I/O
// error's text names the file already).
std::string load_failure_text(const std::filesystem::path& file, const PackageError& error);

// From now on, each package file of the set that fails to load (and is left
// to the sink) writes "warning: <file>: <reason>" to `err`, which must
// outlive the set.
void warn_of_load_failures(PackageSet& set, std::ostream& err);

// open_game, its set warning of its failed loads on `err` from the start.
PResult<PackageSet> open_game_warning_of_failures(const std::filesystem::path& game_folder, std::ostream& err);

}  // namespace qv7::package
