#include "core/game_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "core/game_config.h"
#include "support/scoped_env.h"
#include "support/special_files.h"
#include "support/temp_dir.h"

namespace qv7::core {
namespace {

namespace fs = std::filesystem;

// Which files of a System folder are the game's: its .ini files in any
// letter case, the settings file before it is made, and the localisation
// files of the languages a lookup tries (here the active "det", from
// Default.ini, and "int"), each under its own role; whatever else the
// folder holds, or will hold, is not, and neither is a device. A link is
// the file it leads to.
TEST(GameFilesTest, TheSystemFoldersFilesAreTheGames) {
  const testing::ScopedEnv no_language(std::string(kLanguageSwitch), std::nullopt);
  const testing::TempDir dir;
  const fs::path system = dir.make_dir("System");
  dir.write("System/Default.ini", "[Engine.Engine]\nLanguage=det\n");
  dir.write("System/USER.INI", "[x]\n");
  dir.write("System/Core.int", "[x]\n");
  dir.write("System/Core.det", "[x]\n");
  dir.write("System/Core.ger", "[x]\n");
  dir.write("System/notes.txt", "mine");
  fs::create_symlink("Core.det", system / "linked.png");
  fs::create_symlink(dir.path() / "outside.png", system / "leads-out.png");
  const bool device = testing::make_null_device(dir.path() / "null");
  if (device) fs::create_symlink(dir.path() / "null", system / "device.ini");

  GameFiles files;
  add_config_files(files, load_game_config(dir.path()));
  const struct {
    fs::path output;
    std::optional<std::string> one_of;  // what the error calls the game's file, and its path
  } cases[] = {
      {system / "Default.ini", "the game's configuration file " + (system / "Default.ini").string()},
      {system / "USER.INI", "the game's configuration file " + (system / "USER.INI").string()},
      {system / "qv7-settings.ini", "the game's settings file " + (system / "qv7-settings.ini").string()},
      {system / "Core.int", "the game's localisation file " + (system / "Core.int").string()},
      {system / "linked.png", "the game's localisation file " + (system / "Core.det").string()},
      {system / "Core.ger", std::nullopt},
      {system / "notes.txt", std::nullopt},
      {system / "new.png", std::nullopt},
      {system / "leads-out.png", std::nullopt},
      {system / "device.ini", std::nullopt},  // a device takes any write
  };
  for (const auto& c : cases) {
    if (!device && c.output.filename() == "device.ini") continue;
    const NamedOutput outputs[] = {{"the image", dir.path() / "fine.png"}, {"QV7_AUDIO_OUT", c.output}};
    auto checked = files.check_outputs(outputs);
    EXPECT_EQ(checked.ok(), !c.one_of) << c.output;
    if (!checked.ok() && c.one_of) {
      EXPECT_EQ(checked.error(), "QV7_AUDIO_OUT " + c.output.string() + " and " + *c.one_of + " name one file");
    }
  }
}

// The game finds a file by its name ignoring letter case, so a new file
// beside a game file whose name differs from it only in case could be read
// in its place: its folder is compared by identity (any path to it, a
// link to it, a link that leads into it), its name lower-cased, the game
// file's place being its own name where the run meets it, a link's target
// left aside. The same name elsewhere, or another name, is a file like any
// other, and a device makes no new file.
TEST(GameFilesTest, ANameInAnotherLetterCaseBesideAGameFileIsItsPlace) {
  const testing::ScopedEnv no_language(std::string(kLanguageSwitch), std::nullopt);
  const testing::TempDir dir;
  const fs::path system = dir.make_dir("System");
  const fs::path maps = dir.make_dir("Maps");
  const fs::path other = dir.make_dir("Other");
  dir.write("System/Default.ini", "[x]\n");
  dir.write("store/Stored.unr", "package");
  fs::create_symlink(dir.path() / "store" / "Stored.unr", maps / "Demo.unr");
  fs::create_symlink(system, dir.path() / "system-link");
  fs::create_symlink(system / "DEFAULT.INI", dir.path() / "leads-in.wav");
  const bool device = testing::make_null_device(maps / "DEMO.UNR");

  GameFiles files;
  add_config_files(files, load_game_config(dir.path()));
  files.add("the game's package", maps / "Demo.unr");
  const std::string ini = "the game's configuration file " + (system / "Default.ini").string();
  const std::string settings = "the game's settings file " + (system / "qv7-settings.ini").string();
  const std::string package = "the game's package " + (maps / "Demo.unr").string();
  const struct {
    fs::path output;
    std::optional<std::string> beside;  // what the error calls the game's file, and its path
  } cases[] = {
      {system / "DEFAULT.INI", ini},
      {system / "default.ini", ini},
      {system / ".." / "System" / "dEFAULT.ini", ini},
      {dir.path() / "system-link" / "DEFAULT.INI", ini},
      {dir.path() / "leads-in.wav", ini},  // the write makes System/DEFAULT.INI
      {system / "QV7-SETTINGS.INI", settings},  // the settings file before it is made
      {maps / "demo.unr", package},
      {dir.path() / "store" / "STORED.unr", std::nullopt},  // the link's target is not where the run looks
      {maps / "DEMO.UNR", std::nullopt},  // a device: written straight through
      {other / "DEFAULT.INI", std::nullopt},
      {system / "Default.ini.png", std::nullopt},
      {system / "Defaults.ini", std::nullopt},
  };
  for (const auto& c : cases) {
    if (!device && c.output == maps / "DEMO.UNR") continue;
    const NamedOutput outputs[] = {{"the image", dir.path() / "fine.png"}, {"QV7_AUDIO_OUT", c.output}};
    auto checked = files.check_outputs(outputs);
    EXPECT_EQ(checked.ok(), !c.beside) << c.output;
    if (!checked.ok() && c.beside) {
      EXPECT_EQ(checked.error(), "QV7_AUDIO_OUT " + c.output.string() + " and " + *c.beside +
                                     " differ only in letter case, which the game ignores");
    }
  }

  // Each output is compared whole before the next: the first that hits is
  // named, and one that is the game's file is told so.
  const NamedOutput beside_then_same[] = {{"the image", system / "DEFAULT.INI"},
                                          {"QV7_AUDIO_OUT", system / "Default.ini"}};
  auto first = files.check_outputs(beside_then_same);
  ASSERT_FALSE(first.ok());
  EXPECT_TRUE(first.error().starts_with("the image " + (system / "DEFAULT.INI").string())) << first.error();
  const NamedOutput same[] = {{"the image", system / "Default.ini"}};
  auto one_file = files.check_outputs(same);
  ASSERT_FALSE(one_file.ok());
  EXPECT_TRUE(one_file.error().ends_with(" name one file")) << one_file.error();
}

}  // namespace
}  // namespace qv7::core
