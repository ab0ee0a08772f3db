/*
 * Loads a game's configuration from its system folder into layers, answers lookups over them and
 * saves changed settings. load_game_config picks the folder first, because the .ini layers are all
 * read from it, and merges the settings layer into the user layer. Lookups then try the user layer
 * before the defaults, or go to one other .ini file by its lower-cased stem. config_set_and_save
 * changes the settings and user layers together in memory, but writes only the settings layer to
 * disk.
 */
#include "core/game_config.h"

#include <array>

#include <fmt/core.h>

#include "core/debug_text.h"
#include "core/env.h"
#include "core/text.h"

namespace qv7::core {
namespace {

// In order of preference: the first that is a directory is taken, and the first name also stands
// in when neither is.
constexpr std::array<std::string_view, 2> kSystemDirNames = {"System", "system"};
constexpr std::string_view kDefaultIni = "Default.ini";
constexpr std::string_view kUserIni = "User.ini";
constexpr std::string_view kLanguageSection = "Engine.Engine";
constexpr std::string_view kLanguageKey = "Language";
constexpr std::size_t kMaxLanguageLength = 8;
// The marker holds a code of at most kMaxLanguageLength letters and white
// space around it; a file of more than a page is no marker, and counts as
// unreadable rather than be read whole.
constexpr std::uint64_t kMaxLanguageMarkerBytes = 4096;
// Stems of .ini files that are layers of their own, or never read.
constexpr std::array<std::string_view, 5> kSkippedIniStems = {"user", "default", "defuser",
                                                              "deftirneled", "qv7-settings"};
// Configuration file names of classes that read the main layers.
constexpr std::array<std::string_view, 4> kMainLayerNames = {"none", "user", "system", "default"};

template <std::size_t N>
bool contains(const std::array<std::string_view, N>& list, std::string_view text) {
  for (std::string_view item : list) {
    if (item == text) return true;
  }
  return false;
}

std::filesystem::path choose_system_dir(const std::filesystem::path& game_dir) {
  for (std::string_view name : kSystemDirNames) {
    std::error_code ec;
    if (std::filesystem::is_directory(game_dir / name, ec)) return game_dir / name;
  }
  return game_dir / kSystemDirNames[0];
}

// A layer that is missing and one that fails to load both come back empty, so loading the
// configuration has no failure of its own to report.
Ini load_layer(const std::filesystem::path& system_dir, std::string_view name) {
  const auto path = find_file_ci(system_dir, name);
  if (!path) return {};
  auto ini = load_ini_file(*path);
  return ini.ok() ? std::move(ini).value() : Ini{};
}

KeyedTextMap<Ini> load_other_ini_files(const std::filesystem::path& system_dir) {
  KeyedTextMap<Ini> files;
  const auto entries = list_directory(system_dir);
  if (!entries) return files;
  for (const DirEntry& entry : *entries) {
    // The last dot splits the name: "Mod.v2.INI" has the extension "INI" and the stem "mod.v2".
    const std::size_t dot = entry.name.rfind('.');
    if (dot == std::string::npos || !ascii_iequals(std::string_view(entry.name).substr(dot + 1), "ini")) {
      continue;
    }
    // The stem is the map key. It must be lower-case, since the lookups fold the requested name
    // before they search and the skip list is spelled that way.
    std::string stem = ascii_lower(std::string_view(entry.name).substr(0, dot));
    if (contains(kSkippedIniStems, stem)) continue;
    auto ini = load_ini_file(entry.path);
    if (ini.ok()) files[std::move(stem)] = std::move(ini).value();
  }
  return files;
}

// Expects a name that is already lower-cased; an empty one also means the main layers.
bool is_main_layer_name(std::string_view lower_name) {
  return lower_name.empty() || contains(kMainLayerNames, lower_name);
}

bool has_line_break(std::string_view text) {
  return text.find_first_of("\r\n") != std::string_view::npos;
}

// Why writing this entry would make the file read back differently in
// structure (new entries or sections), or nothing when it is safe.
std::optional<std::string_view> unsafe_setting(std::string_view section, std::string_view key,
                                               std::string_view value) {
  if (has_line_break(section) || has_line_break(key) || has_line_break(value)) {
    return "a line break would start a new line";
  }
  if (key.find('=') != std::string_view::npos) return "the key holds '='";
  // Trimmed for the tests only: a key of spaces followed by ';' is refused just like one that
  // starts with it.
  const std::string_view trimmed = trim_white(key);
  if (!trimmed.empty() && trimmed.front() == ';') return "the key would start a comment";
  if (!trimmed.empty() && trimmed.front() == '[') return "the key would start a section header";
  return std::nullopt;
}

}  // namespace

std::optional<std::filesystem::path> find_file_ci(const std::filesystem::path& folder,
                                                  std::string_view name) {
  const auto entries = list_directory(folder);
  if (!entries) return std::nullopt;
  // Of names that differ only in case, the first in byte order: the
  // listing's own order changes from one file system to the next.
  const DirEntry* chosen = nullptr;
  for (const DirEntry& entry : *entries) {
    // Upper-case letters sort before lower-case ones in byte order, so "User.ini" is chosen over
    // "user.ini".
    if (ascii_iequals(entry.name, name) && (chosen == nullptr || entry.name < chosen->name)) chosen = &entry;
  }
  if (chosen == nullptr) return std::nullopt;
  return chosen->path;
}

// Takes the code from the environment switch or else from the marker file. A switch that is set to
// valid UTF-8 settles the matter: if its text is no usable code the result is nothing, and the
// marker is not tried.
std::optional<std::string> choose_language(const std::filesystem::path& game_dir) {
  std::string candidate;
  if (auto from_switch = env_text(kLanguageSwitch)) {
    candidate = std::move(*from_switch);
  } else {
    auto bytes = read_file_bytes(game_dir / kLanguageMarkerFile, kMaxLanguageMarkerBytes);
    if (!bytes.ok()) return std::nullopt;
    candidate.assign(bytes->begin(), bytes->end());
    if (!is_valid_utf8(candidate)) return std::nullopt;
  }
  // White space goes before the length is checked, so a marker holding " INT" and a newline gives
  // "int".
  std::string code = ascii_lower(trim_white(candidate));
  if (code.empty() || code.size() > kMaxLanguageLength) return std::nullopt;
  // Only ASCII letters and digits pass, so a returned code holds no dot, slash or inner space.
  for (char c : code) {
    const bool alnum = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (!alnum) return std::nullopt;
  }
  return code;
}

GameConfig load_game_config(const std::filesystem::path& game_dir) {
  GameConfig config;
  config.system_dir = choose_system_dir(game_dir);
  config.defaults = load_layer(config.system_dir, kDefaultIni);
  config.user = load_layer(config.system_dir, kUserIni);
  config.settings = load_layer(config.system_dir, kSettingsFileName);
  // Needs both layers loaded. config_get looks only at `user` and `defaults`, so saved settings
  // reach the lookups through this merge.
  ini_merge(config.user, config.settings);
  config.ini_language = ascii_lower(
      ini_get(config.defaults, kLanguageSection, kLanguageKey).value_or(kDefaultLanguage));
  // The language from the .ini file stays in ini_language even when the switch or the marker
  // overrides it here.
  config.language = choose_language(game_dir).value_or(config.ini_language);
  config.ini_files = load_other_ini_files(config.system_dir);
  return config;
}

std::optional<std::string_view> config_get(const GameConfig& config, std::string_view section,
                                           std::string_view key) {
  // The test is for presence, not for text: a value that is present but empty still hides the one
  // in `defaults`. The result is a view, so copy it if it must outlast a change to the
  // configuration.
  if (auto value = ini_get(config.user, section, key)) return value;
  return ini_get(config.defaults, section, key);
}

std::optional<std::string_view> config_lookup_ci(const GameConfig& config,
                                                 std::string_view file_name,
                                                 std::string_view section, std::string_view key) {
  const std::string lower = ascii_lower(file_name);
  // "Default" is one of these names as well, so asking for it still looks in `user` first.
  if (is_main_layer_name(lower)) return config_get(config, section, key);
  const auto it = config.ini_files.find(lower);
  // A file that was not loaded gives nothing; there is no fall back to the main layers.
  if (it == config.ini_files.end()) return std::nullopt;
  return ini_get(it->second, section, key);
}

std::vector<std::string_view> config_lookup_all_ci(const GameConfig& config,
                                                   std::string_view file_name,
                                                   std::string_view section,
                                                   std::string_view key) {
  const std::string lower = ascii_lower(file_name);
  if (is_main_layer_name(lower)) {
    // The layers are never combined: a key in `user` hides all of `defaults`.
    auto values = ini_get_all(config.user, section, key);
    // With one value in `user` and three in `defaults`, the result is the one.
    return values.empty() ? ini_get_all(config.defaults, section, key) : values;
  }
  const auto it = config.ini_files.find(lower);
  if (it == config.ini_files.end()) return {};
  return ini_get_all(it->second, section, key);
}

Result<void, SettingsSaveError> config_set_and_save(GameConfig& config, std::string_view section,
                                                    std::string_view key, std::string_view value) {
  // Checked before anything is changed, so a refused entry leaves the configuration and the file
  // as they were.
  if (const auto reason = unsafe_setting(section, key, value)) {
    return Err{SettingsSaveError{
        SettingsSaveError::Kind::Refused,
        fmt::format("settings: not saving {} in section {}: {}", quoted(key), quoted(section),
                    *reason)}};
  }
  // Both layers take the value: `settings` is what gets saved, `user` is what the lookups read.
  // Setting only the first would hide the change until the next load.
  ini_set(config.settings, section, key, value);
  ini_set(config.user, section, key, value);
  // Raised for each accepted change, before the write is tried. If the write fails, the new value
  // stays in effect in memory and the caller gets WriteFailed.
  ++config.change_counter;
  auto written = write_file_replacing(config.system_dir / kSettingsFileName,
                                      ini_to_text(config.settings));
  if (!written.ok()) {
    return Err{SettingsSaveError{SettingsSaveError::Kind::WriteFailed,
                                 fmt::format("settings: cannot save: {}", written.error().text())}};
  }
  return {};
}

// Lists the settings layer alone, without what the user or default files add. Keys and values are
// copied into strings of their own, so the pairs stay valid when the configuration changes later.
std::vector<std::pair<std::string, std::string>> settings_section_entries(
    const GameConfig& config, std::string_view section) {
  std::vector<std::pair<std::string, std::string>> pairs;
  for (const auto& [key, value] : ini_section_entries(config.settings, section)) {
    pairs.emplace_back(key, value);
  }
  return pairs;
}

}  // namespace qv7::core
