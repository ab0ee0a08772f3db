// No output of a command may be one of the game's files (a package, a
// System .ini or localisation file, the settings file): whatever the kind
// of output, under the file's own path, as a hard link of it, or through a
// symbolic link, the command ends before any work with one line naming
// both, and the file keeps its bytes. Nor may it make a file beside one of
// them whose name differs only in letter case, which the game would read
// in its place. A new file in the game folder stays an output like any
// other.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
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

  // A folder of the test's own beside the game, the image that play's mix
  // kinds write there, and places in the game that the tests make files in.
  const fs::path work_ = folder() / "work";
  const fs::path fine_png_ = work_ / "fine.png";
  const fs::path saves_ = game() / "Save";
  const fs::path settings_ = game() / "System" / "qv7-settings.ini";

  // Where the command line takes the output's path.
  static constexpr std::string_view kAt = "<output>";

  // One kind of output: a command and where it names the path.
  struct Kind {
    const char* what;
    Program program;
    std::string role;
    std::vector<std::string> args;
    std::optional<std::string> variable;  // the switch that names the output
    std::optional<fs::path> fixed;        // the path the command writes, when it chooses it
    Variables env;
  };

  // Every kind of output, at a path of the caller's or at a name the
  // command chooses.
  std::vector<Kind> kinds() const {
    const std::string g = game().string();
    const std::string at(kAt);
    return {
        {"shot's image", viewer, "the image", {"shot", g, "Demo", at}, {}, {}, {}},
        {"play's image", viewer, "the image", {"play", g, "Demo", at, "1"}, {}, {}, {}},
        {"pose's image", viewer, "the image", {"pose", g, "DemoFigures", "DemoFigure", at}, {}, {}, {}},
        {"play's mix", viewer, "QV7_AUDIO_OUT", {"play", g, "Demo", fine_png_.string(), "1"}, "QV7_AUDIO_OUT", {}, {}},
        {"live's mix", viewer, "QV7_AUDIO_OUT", {"live", g, "Demo"}, "QV7_AUDIO_OUT", {}, {}},
        {"live's shot", viewer, "QV7_LIVE_SHOT", {"live", g, "Demo"}, "QV7_LIVE_SHOT", {}, {}},
        {"the level's mix", run_runner, "QV7_AUDIO_OUT", {"level", g, "Demo", "1"}, "QV7_AUDIO_OUT", {}, {}},
        {"the level's QV7_SAVE slot", run_runner, "the QV7_SAVE slot", {"level", g, "Demo", "1"}, {},
         saves_ / "Save3.usa", {{"QV7_SAVE", "3@0"}}},
        {"the level's QV7_SAVELOAD slot", run_runner, "the QV7_SAVELOAD slot", {"level", g, "Demo", "1"}, {},
         saves_ / "Save98.usa", {{"QV7_SAVELOAD", "0"}}},
        {"an exported texture", run_pkg, "the exported texture",
         {"textures", g, "DemoTextures", (work_ / "textures").string()}, {},
         work_ / "textures" / "DemoTextures_Stone.png", {}},
        {"an exported sound", run_pkg, "the exported sound", {"sounds", g, "DemoSounds", (work_ / "sounds").string()},
         {}, work_ / "sounds" / "DemoSounds_Hum.wav", {}},
    };
  }

  // The kind's command with its output at `output`.
  static ToolOutcome run_kind(const Kind& kind, const fs::path& output) {
    std::vector<std::string> args = kind.args;
    for (std::string& arg : args) {
      if (arg == kAt) arg = output.string();
    }
    Variables env = kind.env;
    if (kind.variable) env.emplace_back(*kind.variable, output.string());
    return run_with(kind.program, args, env);
  }

  // The kind's command with its output at `output` ends before any work
  // with the line "error: <output role> <output> and <rest>": the game's
  // `file` keeps its bytes, and nothing else is written (no image beside
  // the mix, nothing beside the slot or the export).
  void expect_refused(const Kind& kind, const fs::path& output, const fs::path& file, const std::string& rest) const {
    const std::string bytes = read_text(file);
    ASSERT_FALSE(bytes.empty());
    const ToolOutcome o = run_kind(kind, output);
    EXPECT_EQ(o.code, 1);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, "error: " + kind.role + " " + output.string() + " and " + rest + "\n");
    EXPECT_EQ(read_text(file), bytes);
    EXPECT_FALSE(fs::exists(fine_png_));
    if (kind.fixed) {
      EXPECT_EQ(file_names(output.parent_path()), std::set<std::string>{output.filename().string()});
    }
  }
};

TEST_F(OutputsApartFromGame, AnOutputThatIsOneOfTheGamesFilesIsRefused) {
  fs::create_directories(work_);
  ASSERT_TRUE(write_file_bytes(settings_, "[QvMenu]\nVolume=0.5\n"));

  struct Target {
    fs::path path;
    std::string role;
  };
  const Target targets[] = {
      {game() / "Maps" / "Demo.unr", "the game's package"},
      {game() / "System" / "Default.ini", "the game's configuration file"},
      {settings_, "the game's settings file"},
  };
  // An output at a path of the caller's (the target's own, or a link to
  // it), or at a name the command chooses (made there as a hard link or a
  // link).
  int index = 0;
  for (const Kind& kind : kinds()) {
    for (const Target& target : targets) {
      for (const bool through_link : {false, true}) {
        SCOPED_TRACE(std::string(kind.what) + " onto " + target.path.string() + (through_link ? " through a link" : ""));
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
          output = work_ / ("link-" + std::to_string(index++));
          fs::create_symlink(target.path, output);
        } else {
          output = target.path;
        }
        expect_refused(kind, output, target.path, target.role + " " + target.path.string() + " name one file");
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(target.path)));
        if (through_link) {
          EXPECT_EQ(fs::read_symlink(output), target.path);
        }
        if (kind.fixed) fs::remove(output);
      }
    }
  }
  fs::remove(settings_);
  fs::remove_all(saves_);
  fs::remove_all(work_);
}

// The game finds its files ignoring letter case (a package: the first name
// in byte order, capitals first), and a package by its name alone whatever
// its package folder and extension, so a new file beside a game file whose
// name differs only in case, or a package file of a game package's name,
// could be read in its place: refused for every kind of output, the output
// named as given (a path of the caller's, also by another path to the game
// file's folder, or a name the command chooses that is a link to the new
// file's path), and nothing is made.
TEST_F(OutputsApartFromGame, AnOutputTheGameWouldReadInAGameFilesPlaceIsRefused) {
  fs::create_directories(work_);
  ASSERT_TRUE(write_file_bytes(settings_, "[QvMenu]\nVolume=0.5\n"));

  const std::string other_case = " differ only in letter case, which the game ignores";
  const std::string one_package = " name one package";
  const fs::path map = game() / "Maps" / "Demo.unr";
  const struct {
    fs::path variant;
    fs::path file;
    std::string role;
    std::string how;
  } targets[] = {
      {game() / "Maps" / "DEMO.unr", map, "the game's package", other_case},
      {game() / "Maps" / ".." / "Maps" / "demo.UNR", map, "the game's package", other_case},
      {game() / "System" / "DEFAULT.INI", game() / "System" / "Default.ini", "the game's configuration file",
       other_case},
      {game() / "System" / "QV7-SETTINGS.INI", settings_, "the game's settings file", other_case},
      {game() / "Maps" / "Demo.u", map, "the game's package", one_package},
      {game() / "Animations" / "DEMO.ukx", map, "the game's package", one_package},
      {game() / "Textures" / "demo.det_utx", map, "the game's package", one_package},
  };
  for (const Kind& kind : kinds()) {
    for (const auto& target : targets) {
      SCOPED_TRACE(std::string(kind.what) + " onto " + target.variant.string());
      fs::path output = target.variant;
      if (kind.fixed) {
        output = *kind.fixed;
        fs::create_directories(output.parent_path());
        fs::create_symlink(target.variant, output);
      }
      expect_refused(kind, output, target.file, target.role + " " + target.file.string() + target.how);
      EXPECT_FALSE(fs::exists(fs::symlink_status(target.variant)));
      if (kind.fixed) fs::remove(output);
    }
  }
  fs::remove(settings_);
  fs::remove_all(saves_);
  fs::remove_all(work_);
}

// An export's names can meet a game file's too: with a language named
// "png", <package>.png files of the System folder are the game's
// localisation files.
TEST_F(OutputsApartFromGame, AnExportBesideAGameFileInAnotherLetterCaseIsRefused) {
  const fs::path system = game() / "System";
  const fs::path localisation = system / "DEMOTEXTURES_STONE.PNG";
  ASSERT_TRUE(write_file_bytes(localisation, "[Stone]\n"));
  const std::set<std::string> before = file_names(system);
  const ToolOutcome o = run_with(run_pkg, {"textures", game().string(), "DemoTextures", system.string()},
                                 {{"QV7_LANGUAGE", "png"}});
  EXPECT_EQ(o.code, 1);
  EXPECT_EQ(o.err, "error: the exported texture " + (system / "DemoTextures_Stone.png").string() +
                       " and the game's localisation file " + localisation.string() +
                       " differ only in letter case, which the game ignores\n");
  EXPECT_EQ(file_names(system), before);
  fs::remove(localisation);
}

// The settings file is the game's before it is made: the run that changes
// a setting makes it there, and finds it ignoring letter case.
TEST_F(OutputsApartFromGame, TheSettingsFileIsTheGamesBeforeItIsMade) {
  const fs::path& settings = settings_;
  ASSERT_FALSE(fs::exists(settings));
  const fs::path link = folder() / "settings-link.wav";
  fs::create_symlink(settings, link);
  const fs::path variant = game() / "System" / "QV7-SETTINGS.INI";
  const struct {
    fs::path output;
    std::string_view how;
  } cases[] = {{settings, " name one file"},
               {link, " name one file"},
               {variant, " differ only in letter case, which the game ignores"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.output);
    const ToolOutcome o = run_with(run_runner, {"level", game().string(), "Demo", "1"},
                                   {{"QV7_AUDIO_OUT", c.output.string()}});
    EXPECT_EQ(o.code, 1);
    EXPECT_EQ(o.err, "error: QV7_AUDIO_OUT " + c.output.string() + " and the game's settings file " +
                         settings.string() + std::string(c.how) + "\n");
    EXPECT_FALSE(fs::exists(settings));
    EXPECT_FALSE(fs::exists(variant));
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
// folder of the game's, under a name that is none of the game's in any
// letter case, or that is one of another folder's, or a package's name
// with no package extension or outside the package folders; exports into
// its texture folder; and a link in the game folder that leads out of it.
TEST_F(OutputsApartFromGame, ANewFileInTheGameFolderIsWritten) {
  fs::create_directories(folder() / "elsewhere");
  for (const fs::path& mix : {game() / "Maps" / "new.wav", game() / "Maps" / "Demo-shot.png", game() / "Maps" / "Demo.wav",
                              game() / "Maps" / "DEFAULT.INI", folder() / "elsewhere" / "DEMO.unr",
                              folder() / "elsewhere" / "Demo.u"}) {
    SCOPED_TRACE(mix);
    const ToolOutcome level = run_with(run_runner, {"level", game().string(), "Demo", "1"},
                                       {{"QV7_AUDIO_OUT", mix.string()}});
    EXPECT_EQ(level.code, 0) << level.err;
    EXPECT_TRUE(read_text(mix).starts_with("RIFF"));
    fs::remove(mix);
  }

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
