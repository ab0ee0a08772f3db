#include "package/game_files.h"

#include <map>
#include <optional>
#include <set>

#include "core/file_identity.h"
#include "core/text.h"

namespace qv7::package {
namespace {

// Every package file the set's scan found, then the configuration files of
// `config` (core::add_config_files).
core::GameFiles game_files(const PackageSet& set, const core::GameConfig& config) {
  core::GameFiles files;
  for (const std::filesystem::path& file : set.scanned_files) files.add(kGamePackageRole, file);
  core::add_config_files(files, config);
  return files;
}

// A package is looked up by its name alone, in every package folder and
// under every package extension, the first file in the scan's order
// winning: a new Maps/Demo.u, or Animations/Demo.ukx, would be read in
// Maps/Demo.unr's place by the next run although no file of that name is
// there in any letter case.
class PackageNames {
 public:
  explicit PackageNames(const PackageSet& set) {
    for (const std::filesystem::path& folder : set.scanned_folders) {
      if (const std::optional<core::DeviceInode> identity = core::folder_identity(folder)) folders_.insert(*identity);
    }
    for (const std::filesystem::path& file : set.scanned_files) {
      if (const std::optional<PackageFileName> name = package_file_name(core::utf8_lossy(file.filename().string()))) {
        packages_.try_emplace(name->stem, file);
      }
    }
  }

  // The game's package whose name the file that an output makes or
  // replaces would take, in the output's place after its links.
  std::optional<std::filesystem::path> package_named_by(const core::OutputPlace& place) const {
    if (!place.entry || !folders_.count(place.entry->folder)) return std::nullopt;
    const std::optional<PackageFileName> name =
        package_file_name(core::utf8_lossy(place.target.path.filename().string()));
    if (!name) return std::nullopt;
    const auto found = packages_.find(name->stem);
    if (found == packages_.end()) return std::nullopt;
    return found->second;
  }

 private:
  std::set<core::DeviceInode> folders_;
  std::map<std::string, std::filesystem::path> packages_;  // by lower-cased name, the first the scan found
};

}  // namespace

core::Result<void, std::string> check_outputs_apart_from_game(const PackageSet& set, const core::GameConfig& config,
                                                              std::span<const core::NamedOutput> outputs) {
  if (outputs.empty()) return {};
  const core::GameFiles files = game_files(set, config);
  const PackageNames packages(set);
  for (const core::NamedOutput& output : outputs) {
    const std::optional<core::OutputPlace> place = core::output_place(output.path);
    if (!place) continue;
    QV7_TRY_VOID(files.check_output(output, *place));
    if (const std::optional<std::filesystem::path> package = packages.package_named_by(*place)) {
      return core::Err{core::one_package_error(output, {std::string(kGamePackageRole), *package})};
    }
  }
  return {};
}

core::Result<void, std::string> check_outputs_apart_from_game(const PackageSet& set,
                                                              std::span<const core::NamedOutput> outputs) {
  if (outputs.empty()) return {};
  return check_outputs_apart_from_game(set, core::load_game_config(set.root), outputs);
}

}  // namespace qv7::package
