// Every file a run writes at its end, and the export commands' folders, are
// checked as the command starts: a path that cannot take them fails with
// one error line before anything of the run (the game folder included) is
// read, so a long run is never lost at its end.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "tool_harness.h"

namespace qv7::testing {
namespace {

namespace fs = std::filesystem;

class OutputPaths : public DemoGameSuite {
 protected:
  using Program = ToolOutcome (*)(const std::vector<std::string>&);

  // The program's run with the output switches as given (unset when none).
  static ToolOutcome run_with(Program program, const std::vector<std::string>& args,
                              const std::optional<std::string>& audio_out = std::nullopt,
                              const std::optional<std::string>& live_shot = std::nullopt) {
    const ScopedEnv mix("QV7_AUDIO_OUT", audio_out);
    const ScopedEnv shot("QV7_LIVE_SHOT", live_shot);
    return program(args);
  }

  static ToolOutcome viewer(const std::vector<std::string>& args) { return run_viewer(args); }
};

TEST_F(OutputPaths, APathThatCannotBeWrittenFailsBeforeTheRun) {
  const std::string g = game().string();
  const std::string missing = (folder() / "nodir" / "x.png").string();
  const std::string existing_folder = folder().string();
  const std::string slashed = (folder() / "out").string() + "/";
  // Inside a file, which can hold nothing.
  const std::string in_a_file = (game() / "Maps" / "Demo.unr" / "x.png").string();
  const std::string wav = (folder() / "nodir" / "a.wav").string();
  const std::string png = (folder() / "fine.png").string();
  struct Case {
    const char* what;
    Program program;
    std::vector<std::string> args;
    std::optional<std::string> audio_out;
    std::optional<std::string> live_shot;
    std::string error;
  };
  const Case cases[] = {
      {"shot", viewer, {"shot", g, "Demo", missing}, {}, {}, missing + ": No such file or directory"},
      {"play", viewer, {"play", g, "Demo", missing, "20"}, {}, {}, missing + ": No such file or directory"},
      {"play into a folder", viewer, {"play", g, "Demo", existing_folder, "20"}, {}, {},
       existing_folder + ": Is a directory"},
      {"play into a/", viewer, {"play", g, "Demo", slashed, "20"}, {}, {}, slashed + ": Is a directory"},
      {"play inside a file", viewer, {"play", g, "Demo", in_a_file, "20"}, {}, {},
       in_a_file + ": Not a directory"},
      {"pose", viewer, {"pose", g, "DemoFigures", "DemoFigure", missing}, {}, {},
       missing + ": No such file or directory"},
      {"play's mix", viewer, {"play", g, "Demo", png, "20"}, wav, {}, wav + ": No such file or directory"},
      {"level's mix", run_runner, {"level", g, "Demo", "20"}, wav, {}, wav + ": No such file or directory"},
      {"level's mix into a folder", run_runner, {"level", g, "Demo", "20"}, existing_folder, {},
       existing_folder + ": Is a directory"},
      // Before the game folder is read, and before a display is looked for.
      {"level, no game", run_runner, {"level", "no-game", "Demo"}, wav, {}, wav + ": No such file or directory"},
      {"live's mix", viewer, {"live", g, "Demo"}, wav, {}, wav + ": No such file or directory"},
      {"live's shot", viewer, {"live", g, "Demo"}, {}, slashed, slashed + ": Is a directory"},
      {"textures", run_pkg, {"textures", g, "DemoTextures", in_a_file}, {}, {}, in_a_file + ": Not a directory"},
      {"textures, no game", run_pkg, {"textures", "no-game", "DemoTextures", in_a_file}, {}, {},
       in_a_file + ": Not a directory"},
      {"sounds", run_pkg, {"sounds", g, "DemoSounds", in_a_file}, {}, {}, in_a_file + ": Not a directory"},
  };
  for (const Case& c : cases) {
    const ToolOutcome o = run_with(c.program, c.args, c.audio_out, c.live_shot);
    EXPECT_EQ(o.code, 1) << c.what;
    EXPECT_EQ(o.out, "") << c.what;
    EXPECT_EQ(o.err, "error: " + c.error + "\n") << c.what;
  }
  EXPECT_FALSE(fs::exists(folder() / "nodir"));
  EXPECT_FALSE(fs::exists(folder() / "out"));
}

// A superuser may write into any folder (access() says so), so the refusal
// shows only for another user.
TEST_F(OutputPaths, AFolderThatCannotBeWrittenFailsBeforeTheRun) {
  if (::geteuid() == 0) GTEST_SKIP() << "running as root, whom a folder's mode does not stop";
  const TempDir dir;
  const fs::path locked = dir.make_dir("locked");
  fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
  const std::string png = (locked / "x.png").string();
  const ToolOutcome play = run_with(viewer, {"play", game().string(), "Demo", png, "20"});
  EXPECT_EQ(play.code, 1);
  EXPECT_EQ(play.err, "error: " + png + ": Permission denied\n");
  const std::string sounds = (locked / "sounds").string();
  const ToolOutcome pkg = run_with(run_pkg, {"sounds", game().string(), "DemoSounds", sounds});
  EXPECT_EQ(pkg.code, 1);
  EXPECT_EQ(pkg.out, "");
  EXPECT_EQ(pkg.err, "error: " + sounds + ": Permission denied\n");
}

}  // namespace
}  // namespace qv7::testing
