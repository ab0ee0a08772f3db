#include "core/game_files.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "core/file_io.h"
#include "core/localize.h"
#include "core/text.h"

namespace qv7::core {
namespace {

constexpr std::string_view kIniExtension = "ini";

// The role of a file of the System folder, when it is one the run reads.
std::optional<std::string_view> config_role(std::string_view name, std::span<const std::string_view> languages) {
  if (ascii_iequals(name, kSettingsFileName)) return kGameSettingsRole;
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  const std::string_view extension = name.substr(dot + 1);
  if (ascii_iequals(extension, kIniExtension)) return kGameConfigurationRole;
  for (std::string_view language : languages) {
    if (ascii_iequals(extension, language)) return kGameLocalisationRole;
  }
  return std::nullopt;
}

}  // namespace

void GameFiles::add(std::string_view role, const std::filesystem::path& path) {
  const NamedOutput file{std::string(role), path};
  if (std::optional<FileIdentity> identity = file_identity(path)) files_.try_emplace(std::move(*identity), file);
  if (std::optional<FolderEntry> place = folder_entry(path)) places_.try_emplace(std::move(*place), file);
}

Result<void, std::string> GameFiles::check_output(const NamedOutput& output, const OutputPlace& place) const {
  if (const std::optional<FileIdentity> identity = file_identity(place.target)) {
    if (auto found = files_.find(*identity); found != files_.end()) return Err{one_file_error(output, found->second)};
  }
  if (place.entry) {
    if (auto found = places_.find(*place.entry); found != places_.end()) {
      return Err{letter_case_error(output, found->second)};
    }
  }
  return {};
}

Result<void, std::string> GameFiles::check_outputs(std::span<const NamedOutput> outputs) const {
  if (files_.empty() && places_.empty()) return {};
  for (const NamedOutput& output : outputs) {
    if (const std::optional<OutputPlace> place = output_place(output.path)) QV7_TRY_VOID(check_output(output, *place));
  }
  return {};
}

void add_config_files(GameFiles& files, const GameConfig& config) {
  // Named first, so that it keeps its own role when the listing meets it.
  files.add(kGameSettingsRole, config.system_dir / kSettingsFileName);
  auto entries = list_directory(config.system_dir);
  if (!entries) return;
  // In order of the names, so that of one file's two names the error names
  // the same one on every file system.
  std::sort(entries->begin(), entries->end(), [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  const std::vector<std::string_view> languages = localisation_languages(config);
  for (const DirEntry& entry : *entries) {
    if (entry.is_directory) continue;
    if (const std::optional<std::string_view> role = config_role(entry.name, languages)) files.add(*role, entry.path);
  }
}

}  // namespace qv7::core
