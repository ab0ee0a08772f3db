/*
 * Checks how the ini files of a game folder become one configuration: which files are found
 * whatever the case of their names, which layer's value wins, how the language is picked and how a
 * changed setting is written back. The tests build small folder trees in a TempDir, then load or
 * search them. The settings file overrides User.ini, which overrides Default.ini. A save changes
 * the loaded configuration as well as the file, and the two can differ after a failed write, so
 * the save tests look at both.
 */
#include "core/game_config.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>

#include "support/file_size_limit.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace qv7::core {
namespace {

using qv7::testing::ScopedEnv;
using qv7::testing::TempDir;
using Values = std::vector<std::string_view>;

// Every test here runs with QV7_LANGUAGE unset unless it sets it itself.
class GameConfigTest : public ::testing::Test {
 protected:
  // Lives around the test's body, so a test that needs the variable nests its own guard inside
  // this one.
  ScopedEnv no_language_{std::string(kLanguageSwitch), std::nullopt};
  TempDir game_;
};

TEST_F(GameConfigTest, SystemFolderChoice) {
  // With no such folder in either spelling, the path still names "System".
  EXPECT_EQ(load_game_config(game_.path()).system_dir, game_.path() / "System");

  game_.write("system/Default.ini", "[Engine.Engine]\nLanguage=ESN\n");
  const GameConfig lower = load_game_config(game_.path());
  EXPECT_EQ(lower.system_dir, game_.path() / "system");
  EXPECT_EQ(lower.ini_language, "esn");
  // Neither the variable nor a marker file picks a language here, so the one from the ini is used,
  // in lower case.
  EXPECT_EQ(lower.language, "esn");
}

// A missing game folder is no error: the layers stay empty and the language falls back to "int".
TEST_F(GameConfigTest, NothingThereGivesEmptyLayers) {
  const GameConfig config = load_game_config(game_.path() / "missing");
  EXPECT_EQ(config.system_dir, game_.path() / "missing" / "System");
  EXPECT_TRUE(config.defaults.sections.empty());
  EXPECT_TRUE(config.user.sections.empty());
  EXPECT_TRUE(config.settings.sections.empty());
  EXPECT_TRUE(config.ini_files.empty());
  EXPECT_TRUE(config.loc_cache.empty());
  EXPECT_EQ(config.language, "int");
  EXPECT_EQ(config.ini_language, "int");
}

TEST_F(GameConfigTest, LayersFoundCaseInsensitivelyAndMerged) {
  game_.write("System/DEFAULT.INI", "[Input]\nSensitivity=1\nSpeed=9\n");
  game_.write("System/user.INI", "[Input]\nSensitivity=3\nSensitivity=4\nInvert=1\n");
  game_.write("System/qv7-settings.ini", "[input]\nsensitivity=5\n");
  const GameConfig config = load_game_config(game_.path());
  EXPECT_EQ(config_get(config, "Input", "Sensitivity"), "5");
  EXPECT_EQ(config_get(config, "input", "speed"), "9");  // only in the defaults
  EXPECT_EQ(config_get(config, "input", "missing"), std::nullopt);
  // A layer's values replace those below as a whole: the single 5 from the settings hides both 3
  // and 4, and does not join them.
  EXPECT_EQ(config_lookup_all_ci(config, "User", "Input", "Sensitivity"), (Values{"5"}));
  EXPECT_EQ(config_lookup_all_ci(config, "", "Input", "Speed"), (Values{"9"}));
  // Merging goes one way: an entry of User.ini does not enter the settings layer, which is the one
  // a save writes out.
  EXPECT_EQ(ini_get(config.settings, "input", "invert"), std::nullopt);
  EXPECT_EQ(ini_get(config.user, "input", "invert"), "1");
  EXPECT_TRUE(config.ini_files.empty());  // the layers are not among the other files
}

TEST_F(GameConfigTest, ClassConfigurationFiles) {
  game_.write("System/Default.ini", "[Pkg.Cls]\nSpeed=1\nList=d1\n");
  game_.write("System/User.ini", "[Pkg.Cls]\nList=u1\nList=u2\n");
  game_.write("System/Game.ini", "[Pkg.Cls]\nSpeed=7\nSpeed=8\n");
  game_.write("System/Other.INI", "[s]\nk=v\n");
  game_.write("System/DefUser.ini", "[Pkg.Cls]\nSpeed=2\n");
  game_.write("System/DefTirNeled.ini", "[Pkg.Cls]\nSpeed=3\n");
  game_.write("System/notes.txt", "[Pkg.Cls]\nSpeed=4\n");
  game_.write("System/bad.ini/inner.ini", "");  // a folder named like a file
  const GameConfig config = load_game_config(game_.path());

  // A loaded file answers alone: "GAME" gives its last Speed, 8, and an empty List although the
  // layers have one. "System", "none", "" and "Default" ask the layers, where Speed is 1 from
  // Default.ini and u1 and u2 hide d1. "DefUser" and "notes" find nothing and do not fall back to
  // the layers.
  const struct {
    std::string_view file;
    std::optional<std::string_view> speed;
    Values list;
  } cases[] = {
      {"GAME", "8", {}},
      {"System", "1", {"u1", "u2"}},
      {"none", "1", {"u1", "u2"}},
      {"", "1", {"u1", "u2"}},
      {"Default", "1", {"u1", "u2"}},
      {"DefUser", std::nullopt, {}},
      {"notes", std::nullopt, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(config_lookup_ci(config, c.file, "pkg.cls", "speed"), c.speed) << c.file;
    EXPECT_EQ(config_lookup_all_ci(config, c.file, "Pkg.Cls", "List"), c.list) << c.file;
  }
  EXPECT_EQ(config_lookup_all_ci(config, "Game", "Pkg.Cls", "Speed"), (Values{"7", "8"}));
  // Only Other.INI and Game.ini count, under lower-case names without the extension; the two Def
  // files, the layers, the text file and the folder are left out.
  EXPECT_EQ(config.ini_files.size(), 2u);
  EXPECT_TRUE(config.ini_files.contains("other"));
  EXPECT_TRUE(config.ini_files.contains("game"));
}

TEST_F(GameConfigTest, LanguageChoice) {
  // The variable is asked first, then the marker file, then the ini. " FRT " is trimmed and
  // lowered to "frt". "english-uk" is refused, and the search ends there without trying the marker
  // "deu", so the configuration takes "esn" from the ini. Trimming a marker also removes the
  // three-byte space before "it".
  const struct {
    std::optional<std::string> variable;
    std::optional<std::string> marker;
    std::optional<std::string> chosen;
  } cases[] = {
      {" FRT ", "deu", "frt"},
      {"english", std::nullopt, "english"},
      {"english-uk", "deu", std::nullopt},  // a set variable is final
      {"", "deu", std::nullopt},
      {"toolong99", std::nullopt, std::nullopt},
      {"caf\xE9", "deu", "deu"},  // not valid text: counts as unset
      {std::nullopt, "DEU\r\n", "deu"},
      {std::nullopt, "\xC3\xA9sp", std::nullopt},
      {std::nullopt, "\xE9sp", std::nullopt},
      {std::nullopt, "\xE3\x80\x80" "it\t", "it"},
      {std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    // A fresh folder for each case keeps one case's marker file from deciding the next.
    TempDir game;
    game.write("System/Default.ini", "[Engine.Engine]\nLanguage=ESN\n");
    if (c.marker) game.write(std::string(kLanguageMarkerFile), *c.marker);
    ScopedEnv variable(std::string(kLanguageSwitch), c.variable);
    EXPECT_EQ(choose_language(game.path()), c.chosen) << c.variable.value_or("<unset>");
    const GameConfig config = load_game_config(game.path());
    EXPECT_EQ(config.language, c.chosen.value_or("esn"));
    EXPECT_EQ(config.ini_language, "esn");
  }
}

TEST_F(GameConfigTest, FindFileCi) {
  game_.write("Dir/Core.INT", "x");
  game_.make_dir("Dir/Sub");
  EXPECT_EQ(find_file_ci(game_.path() / "Dir", "core.int"), game_.path() / "Dir" / "Core.INT");
  EXPECT_EQ(find_file_ci(game_.path() / "Dir", "SUB"), game_.path() / "Dir" / "Sub");
  // The whole name has to match; a beginning of it is not enough.
  EXPECT_EQ(find_file_ci(game_.path() / "Dir", "core.in"), std::nullopt);
  EXPECT_EQ(find_file_ci(game_.path() / "Missing", "core.int"), std::nullopt);
  // The path leads to a file that exists, but the name is compared with the folder's entries and
  // not followed as a path.
  EXPECT_EQ(find_file_ci(game_.path() / "Dir", "../Dir/Core.INT"), std::nullopt);
  // Case variants: the first in byte order, whatever order the folder lists.
  game_.write("Dir/core.int", "y");
  game_.write("Dir/CORE.int", "z");
  // All three names match. "C" sorts before "c" and then "O" before "o", which puts CORE.int ahead
  // of Core.INT and core.int.
  EXPECT_EQ(find_file_ci(game_.path() / "Dir", "Core.int"), game_.path() / "Dir" / "CORE.int");
}

TEST_F(GameConfigTest, SetAndSaveRewritesTheSettingsFile) {
  game_.write("System/qv7-settings.ini", "[Old]\nKeep=1\n");
  game_.write("System/User.ini", "[qv7.ClassDefaults]\nPlayerInput.MouseSensitivity=1\n");
  GameConfig config = load_game_config(game_.path());
  ASSERT_TRUE(
      config_set_and_save(config, "qv7.ClassDefaults", "PlayerInput.MouseSensitivity", "2.5").ok());
  // The file is written anew from the settings layer: section names come out in lower case, keys
  // keep their case, and the older entry survives.
  EXPECT_EQ(game_.read("System/qv7-settings.ini"),
            "[old]\nKeep=1\n\n[qv7.classdefaults]\nPlayerInput.MouseSensitivity=2.5\n\n");
  EXPECT_EQ(config_get(config, "qv7.classdefaults", "playerinput.mousesensitivity"), "2.5");
  EXPECT_EQ(config.change_counter, 1u);
  using Owned = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(settings_section_entries(config, "QV7.CLASSDEFAULTS"),
            (Owned{{"PlayerInput.MouseSensitivity", "2.5"}}));
  EXPECT_TRUE(settings_section_entries(config, "missing").empty());
  EXPECT_EQ(game_.read("System/qv7-settings.ini.tmp"), "<missing>");

  const GameConfig reloaded = load_game_config(game_.path());
  // Reading the file back gives an equal layer, so writing loses nothing that loading needs.
  EXPECT_EQ(reloaded.settings, config.settings);
}

// A save does not create the System folder. The write fails, but the value is already stored, and
// the counter follows stored changes, not written ones.
TEST_F(GameConfigTest, SetAndSaveWithoutSystemFolderKeepsValuesInMemory) {
  GameConfig config = load_game_config(game_.path());
  auto saved = config_set_and_save(config, "s", "k", "v");
  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(saved.error().kind, SettingsSaveError::Kind::WriteFailed);
  EXPECT_EQ(config_get(config, "s", "k"), "v");
  EXPECT_EQ(config.change_counter, 1u);  // stored, though not written
  EXPECT_FALSE(std::filesystem::exists(game_.path() / "System"));
}

TEST_F(GameConfigTest, FailedWriteLeavesThePreviousFileIntact) {
  const std::string previous = "[s]\nk=old\n";
  game_.write("System/qv7-settings.ini", previous);
  // A file by the temporary name of old (a crash's leftover, or the
  // user's) is neither read nor in the way, and stays as it is.
  game_.write("System/qv7-settings.ini.tmp", "[s]\nk=ha");
  GameConfig config = load_game_config(game_.path());
  EXPECT_EQ(config_get(config, "s", "k"), "old");
  EXPECT_TRUE(config.ini_files.empty());
  ASSERT_TRUE(config_set_and_save(config, "s", "k", "new").ok());
  EXPECT_EQ(game_.read("System/qv7-settings.ini"), "[s]\nk=new\n\n");
  EXPECT_EQ(game_.read("System/qv7-settings.ini.tmp"), "[s]\nk=ha");

  // Now the temporary file cannot be written whole: the save fails before
  // the settings file is touched, and leaves nothing behind.
  auto saved = [&] {
    // The limit of 4 bytes ends with the lambda, so the checks below can read and write files
    // freely.
    const testing::ScopedFileSizeLimit limit(4);
    return config_set_and_save(config, "s", "k", "newer");
  }();
  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(saved.error().kind, SettingsSaveError::Kind::WriteFailed);
  EXPECT_NE(saved.error().text().find("qv7-settings.ini: File too large"), std::string::npos)
      << saved.error().text();
  EXPECT_EQ(game_.read("System/qv7-settings.ini"), "[s]\nk=new\n\n");
  // Memory is now ahead of the file: "newer" here, "new" on disk.
  EXPECT_EQ(config_get(config, "s", "k"), "newer");
  const std::filesystem::directory_iterator system(game_.path() / "System");
  // The two entries are the settings file and the user's .tmp file; a leftover temporary file
  // would make three.
  EXPECT_EQ(std::distance(begin(system), end(system)), 2);
}

TEST_F(GameConfigTest, RefusesTextsThatWouldInjectEntries) {
  const std::string previous = "[s]\nk=old\n\n";
  game_.write("System/qv7-settings.ini", previous);
  GameConfig config = load_game_config(game_.path());
  // Written as they are, these would read back as something else: a line break starts another
  // entry, "a=b" with "v" would become key "a" with value "b=v", a leading ";" makes a comment,
  // and "  [k" with "v]" looks like a section header.
  const struct {
    std::string_view section, key, value;
  } refused[] = {
      {"s", "k", "x\n[Engine.Engine]\nLanguage=xx"},
      {"s", "k", "x\ry"},
      {"s\n", "k", "v"},
      {"s", "k\nEvil", "v"},
      {"s", "a=b", "v"},
      {"s", ";k", "v"},
      {"s", "  [k", "v]"},
  };
  for (const auto& c : refused) {
    auto saved = config_set_and_save(config, c.section, c.key, c.value);
    ASSERT_FALSE(saved.ok()) << c.key;
    EXPECT_EQ(saved.error().kind, SettingsSaveError::Kind::Refused);
    EXPECT_EQ(game_.read("System/qv7-settings.ini"), previous);
    EXPECT_EQ(config_get(config, "s", "k"), "old");
  }
  // Refusal comes before any change, so neither the counter, the layers nor the file has moved.
  EXPECT_EQ(config.change_counter, 0u);
  EXPECT_EQ(ini_section_entries(config.settings, "s").size(), 1u);
  // There is no User.ini here, so the user layer holds just the settings laid over it, and the two
  // are equal.
  EXPECT_EQ(config.user, config.settings);
  // Other unusual texts are written as they are.
  EXPECT_TRUE(config_set_and_save(config, "odd]section", "k;[", "\"v\" ; x").ok());
  EXPECT_EQ(config_get(load_game_config(game_.path()), "odd]section", "k;["), "\"v\" ; x");
}

}  // namespace
}  // namespace qv7::core
