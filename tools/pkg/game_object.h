#pragma once
// Opening the game folder, loading a package from it and finding an object
// by its dotted path: the first steps of the commands that show one object.
// Failures come back as the display text the program prints after "error: "
// (a package the command names that cannot be loaded, as
// package::load_named_package gives it); a package that cannot be loaded and
// that only a reference reaches is named on the `err` given to the folder's
// set, once.

#include <cstddef>
#include <ostream>
#include <string>

#include "core/result.h"
#include "package/set.h"

namespace qv7::pkg {

template <class T>
using TextResult = core::Result<T, std::string>;

TextResult<package::PackageSet> open_game_folder(const std::string& folder, std::ostream& err);

// A package with one of its exports, and the set it came from.
struct GameObject {
  package::PackageSet set;
  package::SharedPackage package;
  std::size_t export_index = 0;
};

// "no export {path} in {package_name}" when the path names no export; both
// texts as given on the command line.
TextResult<GameObject> find_game_object(const std::string& folder, const std::string& package_name,
                                        const std::string& path, std::ostream& err);

}  // namespace qv7::pkg
