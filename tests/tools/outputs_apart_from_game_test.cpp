// No output of a command may be one of the game's files (a package, a
// System .ini or localisation file, the settings file): whatever the kind
// of output, under the file's own path, as a hard link of it, or through a
// symbolic link, the command ends before any work with one line naming
// both, and the file keeps its bytes. A new file in the game folder stays
// an output like any other.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "support/file_bytes.h"
#include "support/scoped_env.h"
#include "tool_harness.h"
#include "view/play.h"

namespace qv7::testing {
namespace {

namespace fs = std::filesystem;
using Variables = std::vector<std::pair<std::string, std::string>>;

class OutputsApartFromGame : public DemoGameSuite {
 protected:
  using Program = ToolOutcome (*)(const std::vector<std::string>&);

  static ToolOutcome viewer(const std::vector<std::string>& args) { return run_viewer(args); }

  // The program's run with the variables set over the guards below.
  static ToolOutcome run_with(Program program, const std::vector<std::string>& args, const Variables& env) {
    const ScopedEnvs set(env);
    return program(args);
  }

  // The switches of other tests out of the way; no display, so that live
  // would fail at once if it got past its checks.
  ScopedEnv no_mix_{"QV7_AUDIO_OUT", std::nullopt};
  ScopedEnv no_shot_{"QV7_LIVE_SHOT", std::nullopt};
  ScopedEnv no_save_{"QV7_SAVE", std::nullopt};
  ScopedEnv no_save_load_{"QV7_SAVELOAD", std::nullopt};
  ScopedEnv no_load_{"QV7_LOAD", std::nullopt};
  ScopedEnv no_language_{"QV7_LANGUAGE", std::nullopt};
  ScopedEnv small_{"QV7_SIZE", "64x36"};
  ScopedEnv no_display_{"DISPLAY", ""};
};

TEST_F(OutputsApartFromGame, AnOutputThatIsOneOfTheGamesFilesIsRefused) {
  const std::string g = game().string();
  const fs::path work = folder() / "apart";
  fs::create_directories(work);
  const fs::path fine_png = work / "fine.png";
  const fs::path saves = game() / "Save";
  const fs::path textures = work / "textures";
  const fs::path sounds = work / "sounds";
  const fs::path settings = game() / "System" / "qv7-settings.ini";
  ASSERT_TRUE(write_file_bytes(settings, "[QvMenu]\nVolume=0.5\n"));

  struct Target {
    fs::path path;
    std::string role;
  };
  const Target targets[] = {
      {game() / "Maps" / "Demo.unr", "the game's package"},
      {game() / "System" / "Default.ini", "the game's configuration file"},
      {settings, "the game's settings file"},
  };
  // An output at a path of the caller's (the target's own, or a link to
  // it), or at a name the command chooses (made there as a hard link or a
  // link).
  const std::string at = "<output>";  // where the command line takes the path
  const std::string fine = fine_png.string();
  struct Kind {
    const char* what;
    Program program;
    std::string role;
    std::vector<std::string> args;
    std::optional<std::string> variable;  // the switch that names the output
    std::optional<fs::path> fixed;        // the path the command writes, when it chooses it
    Variables env;
  };
  const Kind kinds[] = {
      {"shot's image", viewer, "the image", {"shot", g, "Demo", at}, {}, {}, {}},
      {"play's image", viewer, "the image", {"play", g, "Demo", at, "1"}, {}, {}, {}},
      {"pose's image", viewer, "the image", {"pose", g, "DemoFigures", "DemoFigure", at}, {}, {}, {}},
      {"play's mix", viewer, "QV7_AUDIO_OUT", {"play", g, "Demo", fine, "1"}, "QV7_AUDIO_OUT", {}, {}},
      {"live's mix", viewer, "QV7_AUDIO_OUT", {"live", g, "Demo"}, "QV7_AUDIO_OUT", {}, {}},
      {"live's shot", viewer, "QV7_LIVE_SHOT", {"live", g, "Demo"}, "QV7_LIVE_SHOT", {}, {}},
      {"the level's mix", run_runner, "QV7_AUDIO_OUT", {"level", g, "Demo", "1"}, "QV7_AUDIO_OUT", {}, {}},
      {"the level's QV7_SAVE slot", run_runner, "the QV7_SAVE slot", {"level", g, "Demo", "1"}, {},
       saves / "Save3.usa", {{"QV7_SAVE", "3@0"}}},
      {"the level's QV7_SAVELOAD slot", run_runner, "the QV7_SAVELOAD slot", {"level", g, "Demo", "1"}, {},
       saves / "Save98.usa", {{"QV7_SAVELOAD", "0"}}},
      {"an exported texture", run_pkg, "the exported texture", {"textures", g, "DemoTextures", textures.string()},
       {}, textures / "DemoTextures_Stone.png", {}},
      {"an exported sound", run_pkg, "the exported sound", {"sounds", g, "DemoSounds", sounds.string()}, {},
       sounds / "DemoSounds_Hum.wav", {}},
  };
  int index = 0;
  for (const Kind& kind : kinds) {
    for (const Target& target : targets) {
      for (const bool through_link : {false, true}) {
        SCOPED_TRACE(std::string(kind.what) + " onto " + target.path.string() + (through_link ? " through a link" : ""));
        const std::string bytes = read_text(target.path);
        ASSERT_FALSE(bytes.empty());
        // The output's path, made as the case asks.
        fs::path output;
        if (kind.fixed) {
          output = *kind.fixed;
          fs::create_directories(output.parent_path());
          if (through_link) {
            fs::create_symlink(target.path, output);
          } else {
            fs::create_hard_link(target.path, output);
          }
        } else if (through_link) {
          output = work / ("link-" + std::to_string(index++));
          fs::create_symlink(target.path, output);
        } else {
          output = target.path;
        }
        std::vector<std::string> args = kind.args;
        for (std::string& arg : args) {
          if (arg == at) arg = output.string();
        }
        Variables env = kind.env;
        if (kind.variable) env.emplace_back(*kind.variable, output.string());
        const ToolOutcome o = run_with(kind.program, args, env);
        EXPECT_EQ(o.code, 1);
        EXPECT_EQ(o.out, "");
        EXPECT_EQ(o.err, "error: " + kind.role + " " + output.string() + " and " + target.role + " " +
                             target.path.string() + " name one file\n");
        EXPECT_EQ(read_text(target.path), bytes);
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(target.path)));
        if (through_link) {
          EXPECT_EQ(fs::read_symlink(output), target.path);
        }
        // Nothing else was written: no image beside the mix, nothing
        // beside the slot or the export.
        EXPECT_FALSE(fs::exists(fine_png));
        if (kind.fixed) {
          EXPECT_EQ(file_names(output.parent_path()), std::set<std::string>{output.filename().string()});
          fs::remove(output);
        }
      }
    }
  }
  fs::remove(settings);
  fs::remove_all(saves);
}

// The settings file is the game's before it is made: the run that changes
// a setting makes it there.
TEST_F(OutputsApartFromGame, TheSettingsFileIsTheGamesBeforeItIsMade) {
  const fs::path settings = game() / "System" / "qv7-settings.ini";
  ASSERT_FALSE(fs::exists(settings));
  const fs::path link = folder() / "settings-link.wav";
  fs::create_symlink(settings, link);
  for (const fs::path& output : {settings, link}) {
    SCOPED_TRACE(output);
    const ToolOutcome o = run_with(run_runner, {"level", game().string(), "Demo", "1"},
                                   {{"QV7_AUDIO_OUT", output.string()}});
    EXPECT_EQ(o.code, 1);
    EXPECT_EQ(o.err, "error: QV7_AUDIO_OUT " + output.string() + " and the game's settings file " +
                         settings.string() + " name one file\n");
    EXPECT_FALSE(fs::exists(settings));
  }
  fs::remove(link);
}

// The slot QV7_LOAD loads would read the mix back as a save.
TEST_F(OutputsApartFromGame, TheLevelsMixIsNotTheSlotItLoads) {
  const fs::path slot = game() / "Save" / "Save3.usa";
  fs::create_directories(slot.parent_path());
  const ToolOutcome o = run_with(run_runner, {"level", game().string(), "Demo", "1"},
                                 {{"QV7_LOAD", "3@0"}, {"QV7_AUDIO_OUT", slot.string()}});
  EXPECT_EQ(o.code, 1);
  EXPECT_EQ(o.err, "error: QV7_AUDIO_OUT " + slot.string() + " and the QV7_LOAD slot " + slot.string() +
                       " name one file\n");
  EXPECT_TRUE(fs::is_empty(slot.parent_path()));
  fs::remove(slot.parent_path());
}

// What is none of the game's files is written as ever: a new file in a
// folder of the game's, exports into its texture folder, and a link in
// the game folder that leads out of it.
TEST_F(OutputsApartFromGame, ANewFileInTheGameFolderIsWritten) {
  const fs::path mix = game() / "Maps" / "new.wav";
  const ToolOutcome level = run_with(run_runner, {"level", game().string(), "Demo", "1"},
                                     {{"QV7_AUDIO_OUT", mix.string()}});
  EXPECT_EQ(level.code, 0) << level.err;
  EXPECT_TRUE(read_text(mix).starts_with("RIFF"));
  fs::remove(mix);

  const fs::path texture_folder = game() / "Textures";
  const std::set<std::string> before = file_names(texture_folder);
  const ToolOutcome textures = run_pkg({"textures", game().string(), "DemoTextures", texture_folder.string()});
  EXPECT_EQ(textures.code, 0) << textures.err;
  std::size_t written = 0;
  for (const std::string& name : file_names(texture_folder)) {
    if (before.contains(name)) continue;
    EXPECT_TRUE(name.ends_with(".png")) << name;
    fs::remove(texture_folder / name);
    ++written;
  }
  EXPECT_EQ(textures.out, std::to_string(written) + " textures written to " + texture_folder.string() + ", 0 skipped\n");
  EXPECT_GT(written, 0u);

  const fs::path outside = folder() / "outside.png";
  const fs::path link = game() / "System" / "shot.png";
  fs::create_symlink(outside, link);
  const ToolOutcome play = run_viewer({"play", game().string(), "Demo", link.string(), "1"}, validated_gpu());
  EXPECT_EQ(play.code, 0) << play.err;
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_TRUE(read_text(outside).starts_with("\x89PNG"));
  fs::remove(link);
  fs::remove(outside);
}

}  // namespace
}  // namespace qv7::testing
