#include "package/game_files.h"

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

}  // namespace

core::Result<void, std::string> check_outputs_apart_from_game(const PackageSet& set, const core::GameConfig& config,
                                                              std::span<const core::NamedOutput> outputs) {
  if (outputs.empty()) return {};
  return game_files(set, config).check_outputs(outputs);
}

core::Result<void, std::string> check_outputs_apart_from_game(const PackageSet& set,
                                                              std::span<const core::NamedOutput> outputs) {
  if (outputs.empty()) return {};
  return check_outputs_apart_from_game(set, core::load_game_config(set.root), outputs);
}

}  // namespace qv7::package
