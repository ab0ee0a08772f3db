/*
 * Checks how localize() finds a text: it tries one file per language, named after the package with
 * the language as extension, in the config's system folder, and keeps what it learned in the
 * config's loc_cache. The fixture writes such files into a temporary folder and points a
 * GameConfig at it. As the cache belongs to the config, the order of lookups on one config
 * matters, and a test that needs a fresh search makes a new config.
 */
#include "core/localize.h"

#include <gtest/gtest.h>

#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace qv7::core {
namespace {

using qv7::testing::ScopedEnv;
using qv7::testing::TempDir;

class LocalizeTest : public ::testing::Test {
 protected:
  GameConfig config_with(std::string language, std::string ini_language) {
    GameConfig config;
    config.system_dir = game_.path() / "System";
    config.language = std::move(language);
    config.ini_language = std::move(ini_language);
    return config;
  }
  TempDir game_;
};

TEST_F(LocalizeTest, FallsBackAndCachesEveryFile) {
  game_.write("System/Core.int", "[Menu]\nTitle=Title\nOnlyInt=int text\n");
  // File name, extension, section and key are spelled differently here from the lookups below, so
  // a match shows that case is ignored in all four.
  game_.write("System/CORE.DEU", "[menu]\ntitle=Titel\nEmpty=\n");
  GameConfig config = config_with("deu", "int");

  const struct {
    std::string_view section, key;
    std::optional<std::string> text;
  } cases[] = {
      {"MENU", "TITLE", "Titel"},
      {"Menu", "OnlyInt", "int text"},  // a partly translated file is completed
      {"Menu", "Empty", ""},            // an empty value is an answer
      {"Menu", "Missing", std::nullopt},
      {"Other", "Title", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(localize(config, "Core", c.section, c.key), c.text) << c.key;
  ASSERT_EQ(config.loc_cache.size(), 2u);

  // Later lookups are answered from the cache alone.
  std::filesystem::remove_all(game_.path() / "System");
  // CORE and core reach the entries made for Core because the cache keys are lower case, such as
  // core.deu; with keys kept as given, these lookups would go to the deleted folder and fail.
  EXPECT_EQ(localize(config, "CORE", "Menu", "Title"), "Titel");
  EXPECT_EQ(localize(config, "core", "Menu", "OnlyInt"), "int text");
}

TEST_F(LocalizeTest, MissingFilesAreRemembered) {
  game_.write("System/Core.int", "[s]\nk=int\n");
  GameConfig config = config_with("deu", "esn");
  EXPECT_EQ(localize(config, "Core", "s", "k"), "int");
  ASSERT_TRUE(config.loc_cache.contains("core.deu"));
  // An entry without a value marks a file known to be absent, as opposed to one not looked for
  // yet, which has no entry.
  EXPECT_FALSE(config.loc_cache.at("core.deu").has_value());
  EXPECT_FALSE(config.loc_cache.contains("core.esn"));  // the search stopped at int

  game_.write("System/Core.deu", "[s]\nk=deu\n");  // added too late
  EXPECT_EQ(localize(config, "Core", "s", "k"), "int");
  // No cached file has this key, so the search goes on past int to esn and adds a third entry,
  // again for an absent file.
  EXPECT_EQ(localize(config, "Core", "s", "other"), std::nullopt);
  EXPECT_TRUE(config.loc_cache.contains("core.esn"));
  EXPECT_EQ(config.loc_cache.size(), 3u);
}

TEST_F(LocalizeTest, CandidateOrderDropsRepeats) {
  game_.write("System/Pkg.esn", "[s]\nk=esn\n");
  game_.write("System/Pkg.int", "[s]\nk=int\nj=int\n");
  {
    GameConfig config = config_with("int", "int");
    EXPECT_EQ(localize(config, "Pkg", "s", "k"), "int");
    EXPECT_EQ(localize(config, "Pkg", "s", "missing"), std::nullopt);
    // Both languages and the int fallback are the same name, so one candidate is left and Pkg.esn
    // is not tried.
    EXPECT_EQ(config.loc_cache.size(), 1u);
  }
  {
    GameConfig config = config_with("frt", "esn");
    EXPECT_EQ(localize(config, "Pkg", "s", "k"), "int");  // frt, then int before esn
  }
  {
    GameConfig config = config_with("esn", "int");
    EXPECT_EQ(localize(config, "Pkg", "s", "k"), "esn");
    // Here the order is esn, then int: k is in the first file, j only in the second.
    EXPECT_EQ(localize(config, "Pkg", "s", "j"), "int");
  }
}

TEST_F(LocalizeTest, OnlyListedFilesInsideTheSystemFolderAreFound) {
  game_.make_dir("System/core.int");  // a directory is not the file
  game_.write("System/Sub/Inner.int", "[s]\nk=inner\n");
  game_.write("Outside.int", "[s]\nk=outside\n");
  GameConfig config = config_with("int", "int");
  EXPECT_EQ(localize(config, "Core", "s", "k"), std::nullopt);
  // Backslashes count as separators, and the folder part ignores case like the file name.
  EXPECT_EQ(localize(config, "SUB\\inner", "s", "k"), "inner");
  // A leading or doubled slash adds nothing, so the name is still read from the system folder and
  // not from the root.
  EXPECT_EQ(localize(config, "/sub//inner", "s", "k"), "inner");
  EXPECT_EQ(localize(config, "../Outside", "s", "k"), std::nullopt);
  EXPECT_EQ(localize(config, (game_.path() / "Outside").string(), "s", "k"), std::nullopt);
  EXPECT_EQ(localize(config, "Sub", "s", "k"), std::nullopt);
}

TEST_F(LocalizeTest, WorksWithALoadedConfig) {
  // Must be set before load_game_config reads it. It wins over Language=esn and is stored in lower
  // case, while esn stays as the later candidate; with no Game.deu or Game.int present, the text
  // comes from Game.ESN.
  ScopedEnv language(std::string(kLanguageSwitch), "DEU");
  game_.write("system/Default.ini", "[Engine.Engine]\nLanguage=esn\n");
  game_.write("system/Game.ESN", "[S]\nK=esn\n");
  GameConfig config = load_game_config(game_.path());
  EXPECT_EQ(config.language, "deu");
  EXPECT_EQ(localize(config, "game", "s", "k"), "esn");
}

}  // namespace
}  // namespace qv7::core
