/*
 * Resolves a folder, a package name and an object path, in that order, into an export index,
 * stopping at the first step that fails.
 */
#include "pkg/game_object.h"

#include <fmt/format.h>

#include "package/load_warnings.h"

namespace qv7::pkg {

TextResult<package::PackageSet> open_game_folder(const std::string& folder, std::ostream& err) {
  auto set = package::open_game_warning_of_failures(folder, err);
  if (!set.ok()) return core::Err{set.error().text()};
  return std::move(set).value();
}

TextResult<GameObject> find_game_object(const std::string& folder, const std::string& package_name,
                                        const std::string& path, std::ostream& err) {
  GameObject found;
  QV7_TRY(found.set, open_game_folder(folder, err));
  QV7_TRY(found.package, package::load_named_package(found.set, package_name));
  const std::optional<std::size_t> index = package::find_export_by_path(*found.package, path);
  if (!index) return core::Err{fmt::format("no export {} in {}", path, package_name)};
  // The index has meaning only within this package, so `found` carries both, along with the set
  // that class chains are taken from.
  found.export_index = *index;
  return found;
}

}  // namespace qv7::pkg
