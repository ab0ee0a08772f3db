#include "package/game_files.h"

namespace qv7::package {

core::GameFiles game_files(const PackageSet& set, const core::GameConfig& config) {
  core::GameFiles files;
  for (const std::filesystem::path& file : set.scanned_files) files.add(kGamePackageRole, file);
  core::add_config_files(files, config);
  return files;
}

core::Result<void, std::string> check_outputs_apart_from_game(const PackageSet& set, const core::GameConfig& config,
                                                              std::span<const core::NamedOutput> outputs) {
  if (outputs.empty()) return {};
  return game_files(set, config).check_outputs(outputs);
}

core::Result<void, std::string> check_outputs_apart_from_game(const PackageSet& set,
                                                              std::span<const core::NamedOutput> outputs) {
  if (outputs.empty()) return {};
  return game_files(set, core::load_game_config(set.root)).check_outputs(outputs);
}

}  // namespace qv7::package
