#pragma once
// How a program speaks of a package file that could not be loaded. A
// package that only references reach is skipped with a warning line that
// names its file, since the user never named it. A package the command
// names itself is the command's failure, and its error is the reader's own
// text, which scripts compare: it names the file only where the system's
// text does (an I/O error).
//
//   QV7_TRY(package::PackageSet set, package::open_game_warning_of_failures(folder, err));
//   // warning: games/x/System/Thing.u: unexpected end of data at 0x38 (needed 15726 bytes)
//   auto map = package::load_named_package(set, "Hall");
//   // map.error(): unexpected end of data at 0x38 (needed 1054909 bytes)

#include <filesystem>
#include <ostream>
#include <string>
#include <string_view>

#include "core/result.h"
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

// The package that the caller names (a map or package of the command line,
// a travel's map), whose failure the caller reports: the load error's
// display text ("package not found: <name>" when the folder has no file of
// that name). The set's sink is not told.
core::Result<SharedPackage, std::string> load_named_package(PackageSet& set, std::string_view name);

}  // namespace qv7::package
