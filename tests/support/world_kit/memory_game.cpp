/*
 * Turns a list of in-memory files into the two things a game folder yields: a package set with its
 * cache filled, and a configuration. Both builders walk the DemoFile list on their own and share
 * no state, so they can be called in either order. Files are told apart by path alone, through the
 * lower-cased extension for packages and the System folder for .ini and localisation text.
 */
#include "support/world_kit/memory_game.h"

#include <algorithm>
#include <string>

#include "core/ini.h"
#include "core/text.h"
#include "package/package.h"

namespace qv7::testing {
namespace {

bool is_package_file(const std::filesystem::path& path) {
  const std::string extension = core::ascii_lower(path.extension().string());
  // Needed before substr(1), which throws on an empty view, so a file with no extension simply
  // counts as no package.
  if (extension.empty()) return false;
  const std::string_view bare = std::string_view(extension).substr(1);  // without the dot
  return std::any_of(std::begin(package::kPackageExtensions), std::end(package::kPackageExtensions),
                     [&](std::string_view known) { return bare == known; });
}

const DemoFile* find_memory_file(const std::vector<DemoFile>& files, std::string_view relative) {
  for (const DemoFile& file : files) {
    // generic_string writes forward slashes on Windows too, so "System/User.ini" matches there as
    // well.
    if (core::ascii_iequals(file.path.generic_string(), relative)) return &file;
  }
  return nullptr;
}

core::Ini memory_ini(const std::vector<DemoFile>& files, std::string_view relative) {
  const DemoFile* file = find_memory_file(files, relative);
  if (file == nullptr) return {};
  return core::parse_ini(core::decode_ini_text(file->bytes));
}

}  // namespace

std::unique_ptr<package::PackageSet> memory_package_set(const std::vector<DemoFile>& files) {
  auto set = std::make_unique<package::PackageSet>();
  set->root = std::filesystem::path(kMemoryGameRoot);
  set->language = std::string(core::kDefaultLanguage);
  for (const DemoFile& file : files) {
    if (!is_package_file(file.path)) continue;
    const std::filesystem::path path = set->root / file.path;
    const std::string stem = core::ascii_lower(path.stem().string());
    // Set before parsing, so a package that fails to parse is still listed here, though this file
    // then adds nothing to package_cache.
    set->files[stem] = path;
    package::PResult<package::Package> parsed =
        package::parse_package(path.stem().string(), path, file.bytes);
    if (!parsed.ok()) continue;
    set->package_cache[stem] = std::make_shared<const package::Package>(std::move(*parsed));
  }
  return set;
}

core::GameConfig memory_game_config(const std::vector<DemoFile>& files, std::string_view language) {
  core::GameConfig config;
  config.system_dir = std::filesystem::path(kMemoryGameRoot) / "System";
  config.language = std::string(language);
  config.ini_language = std::string(core::kDefaultLanguage);
  config.defaults = memory_ini(files, "System/Default.ini");
  config.user = memory_ini(files, "System/User.ini");
  // The localisation files are parsed up front: nothing on disk to find.
  const std::string localisation = "." + config.language;
  for (const DemoFile& file : files) {
    const std::string name = core::ascii_lower(file.path.filename().string());
    // The file name is lower-cased but the suffix is not, so the language has to be given in lower
    // case: with "int", "Core.INT" becomes "core.int" and ends with ".int".
    if (file.path.parent_path() != "System" || !name.ends_with(localisation)) continue;
    config.loc_cache[name] = core::parse_ini(core::decode_ini_text(file.bytes));
  }
  return config;
}

}  // namespace qv7::testing
