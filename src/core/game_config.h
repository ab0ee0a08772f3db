#pragma once
// GameConfig: the game's layered configuration. The game's own Default.ini
// and User.ini from its System folder, our user settings file over User.ini,
// every other .ini file of the folder, the active language, and the cache
// of parsed localisation files.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/file_io.h"
#include "core/ini.h"
#include "core/keyed_hash.h"
#include "core/result.h"

namespace qv7::core {

inline constexpr std::string_view kSettingsFileName = "qv7-settings.ini";
inline constexpr std::string_view kLanguageMarkerFile = ".vorlak-language";
inline constexpr std::string_view kLanguageSwitch = "QV7_LANGUAGE";
inline constexpr std::string_view kDefaultLanguage = "int";

struct GameConfig {
  std::filesystem::path system_dir;  // need not exist
  std::string language;              // the active language code
  std::string ini_language;          // Engine.Engine Language of Default.ini, lower case, or "int"
  Ini defaults;                      // Default.ini
  Ini user;                          // User.ini with the settings file merged over it
  Ini settings;                      // the settings file alone: the only layer ever written
  // Localisation file name ("core.int") to its parsed file, or nothing when
  // the file is missing or unreadable. Filled by localize().
  KeyedTextMap<std::optional<Ini>> loc_cache;
  // Lower-cased file stem to every other .ini file of the System folder.
  KeyedTextMap<Ini> ini_files;
  // Raised (wrapping) by every config_set_and_save that stores its value,
  // whether or not the file could be written: how many settings changed.
  std::uint32_t change_counter = 0;
};

// Never fails: missing or unreadable files give empty layers.
GameConfig load_game_config(const std::filesystem::path& game_dir);

// The language named by QV7_LANGUAGE or, when that is unset, by the marker
// file in the game folder: trimmed, lower-cased, and only when it is 1 to 8
// ASCII letters or digits. A set but rejected variable gives nothing; the
// marker file is then not read.
std::optional<std::string> choose_language(const std::filesystem::path& game_dir);

// The entry of the folder whose name equals `name` without regard to ASCII
// case; of several, the first in byte order of the names. Directories are
// not excluded.
std::optional<std::filesystem::path> find_file_ci(const std::filesystem::path& folder,
                                                  std::string_view name);

// `user`, then `defaults`. Results borrow the config's texts.
std::optional<std::string_view> config_get(const GameConfig& config, std::string_view section,
                                           std::string_view key);
// Lookups for a class whose configuration file is `file_name` ("System",
// "User", "Game", ...): the main layers for the empty name and for "none",
// "user", "system" and "default"; otherwise that file of `ini_files` alone.
std::optional<std::string_view> config_lookup_ci(const GameConfig& config,
                                                 std::string_view file_name,
                                                 std::string_view section, std::string_view key);
std::vector<std::string_view> config_lookup_all_ci(const GameConfig& config,
                                                   std::string_view file_name,
                                                   std::string_view section,
                                                   std::string_view key);

// Why a setting was not saved.
struct SettingsSaveError {
  enum class Kind {
    Refused,      // the text would change the file's structure: nothing was set
    WriteFailed,  // set in memory; the settings file on disk is unchanged
  };
  Kind kind;
  std::string message;
  const std::string& text() const { return message; }
};

// Sets the value in `settings` and `user`, raises the change counter, then
// rewrites the settings file from `settings`. The file is replaced whole (written beside it, then
// renamed), so a failed write leaves the previous file intact. A section,
// key or value holding a line break, or a key holding "=" or starting with
// ";" or "[", would read back as other entries: such a set is refused and
// changes nothing.
Result<void, SettingsSaveError> config_set_and_save(GameConfig& config, std::string_view section,
                                                    std::string_view key, std::string_view value);

// Owned (key, value) pairs of a section of `settings`, in file order.
std::vector<std::pair<std::string, std::string>> settings_section_entries(
    const GameConfig& config, std::string_view section);

}  // namespace qv7::core
