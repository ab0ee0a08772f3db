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

}  // namespace
}  // namespace qv7::core
