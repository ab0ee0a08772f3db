// The built programs write their outputs as the common tools do
// (docs/output-files.md): a device or FIFO straight through, a link
// followed and kept, an existing file's mode kept, a socket refused before
// the run; two outputs of one command that are one file refused before
// the run; and a signal in the middle of a write leaves no temporary file.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/file_bytes.h"
#include "support/scoped_env.h"
#include "support/special_files.h"
#include "support/temp_dir.h"
#include "tool_harness.h"

namespace qv7::testing {
namespace {

namespace fs = std::filesystem;
using Variables = std::vector<std::pair<std::string, std::string>>;

constexpr std::string_view kPngSignature = "\x89PNG\r\n\x1a\n";
constexpr std::size_t kMixHeaderBytes = 44;
constexpr std::size_t kMixBytesPerTick = 800 * 2 * 2;
constexpr std::uint32_t kMixTicks = 10;
constexpr const char* kSocketRefused = "No such device or address";

// A whole WAV of the level's ticks, its sizes in its header.
::testing::AssertionResult is_whole_mix(const std::string& bytes) {
  const std::size_t size = kMixHeaderBytes + kMixTicks * kMixBytesPerTick;
  if (bytes.size() != size) return ::testing::AssertionFailure() << bytes.size() << " bytes, not " << size;
  if (!bytes.starts_with("RIFF") || bytes.compare(8, 4, "WAVE") != 0) {
    return ::testing::AssertionFailure() << "no RIFF/WAVE header";
  }
  if (le_u32_at(bytes, 4) != size - 8 || le_u32_at(bytes, 40) != size - kMixHeaderBytes) {
    return ::testing::AssertionFailure() << "the header's sizes are " << le_u32_at(bytes, 4) << " and "
                                         << le_u32_at(bytes, 40);
  }
  return ::testing::AssertionSuccess();
}

// A whole PNG: its signature first and its end chunk last.
::testing::AssertionResult is_whole_png(const std::string& bytes) {
  if (!bytes.starts_with(kPngSignature)) return ::testing::AssertionFailure() << "no PNG signature";
  if (bytes.size() < 12 || bytes.compare(bytes.size() - 8, 4, "IEND") != 0) {
    return ::testing::AssertionFailure() << "no end chunk";
  }
  return ::testing::AssertionSuccess();
}

class OutputKinds : public DemoGameSuite {
 protected:
  // The command's run with the variables set on top of the test's
  // environment, its streams in `streams`.
  static ToolOutcome run(const char* program, const std::vector<std::string>& args, Variables env,
                         const fs::path& streams) {
    // Under the leak checker, the GPU driver that the viewer loads keeps
    // allocations to the end, unloaded before they could be matched to it;
    // the viewer's own allocations are leak-checked in the in-process runs.
    const char* asan = std::getenv("ASAN_OPTIONS");
    env.emplace_back("ASAN_OPTIONS", std::string(asan ? asan : "") + ":detect_leaks=0");
    return run_program(program, args, streams, env);
  }

  // The writers: play's image (small, one tick) and the level's mix.
  static ToolOutcome play_image(const fs::path& path, const fs::path& streams) {
    return run(QV7_VIEW_PROGRAM, {"play", game().string(), "Demo", path.string(), "1"}, {{"QV7_SIZE", "64x36"}},
               streams);
  }
  static ToolOutcome level_mix(const fs::path& path, const fs::path& streams) {
    return run(QV7_RUN_PROGRAM, {"level", game().string(), "Demo", std::to_string(kMixTicks)},
               {{"QV7_AUDIO_OUT", path.string()}}, streams);
  }

  // The switches of other tests out of the way.
  ScopedEnv no_size_{"QV7_SIZE", std::nullopt};
  ScopedEnv no_mix_{"QV7_AUDIO_OUT", std::nullopt};
  ScopedEnv no_shot_{"QV7_LIVE_SHOT", std::nullopt};
  ScopedEnv no_save_{"QV7_SAVE", std::nullopt};
  ScopedEnv no_save_load_{"QV7_SAVELOAD", std::nullopt};
};

// Each writer on each kind of path: a device and a FIFO are written
// straight through and stay what they are (the FIFO's reader gets the whole
// file, the WAV's sizes in its header), a link stays a link to the new
// file, a mode-600 file stays 600, and a socket is refused before the run.
// None leaves a temporary file in its folder.
TEST_F(OutputKinds, EachKindOfPathIsWrittenAsTheCommonToolsWriteIt) {
  using Writer = ToolOutcome (*)(const fs::path&, const fs::path&);
  enum class Kind { kDevice, kFifo, kLink, kPrivateFile, kSocket };
  struct Case {
    const char* what;
    Writer writer;
    Kind kind;
    bool png;  // what the writer writes: an image, or else a mix
  };
  const Case cases[] = {
      {"play's image to a device", play_image, Kind::kDevice, true},
      {"the level's mix to a device", level_mix, Kind::kDevice, false},
      {"play's image to a FIFO", play_image, Kind::kFifo, true},
      {"the level's mix to a FIFO", level_mix, Kind::kFifo, false},
      {"play's image through a link", play_image, Kind::kLink, true},
      {"the level's mix through a link", level_mix, Kind::kLink, false},
      {"play's image over a mode-600 file", play_image, Kind::kPrivateFile, true},
      {"the level's mix over a mode-600 file", level_mix, Kind::kPrivateFile, false},
      {"play's image to a socket", play_image, Kind::kSocket, true},
      {"the level's mix to a socket", level_mix, Kind::kSocket, false},
  };
  const auto is_whole = [](bool png, const std::string& bytes) {
    return png ? is_whole_png(bytes) : is_whole_mix(bytes);
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A short folder name: a socket's name has little room.
    const fs::path dir = folder() / ("k" + std::to_string(index++));
    fs::create_directories(dir);
    const fs::path streams = folder() / "streams";
    const fs::path out = dir / (c.png ? "out.png" : "out.wav");
    const fs::path real = dir / "real";
    switch (c.kind) {
      case Kind::kDevice: {
        if (!make_null_device(out)) {
          std::cout << "[ skipped ] " << c.what << ": this process may not make a device\n";
          continue;
        }
        const ToolOutcome o = c.writer(out, streams);
        EXPECT_EQ(o.code, 0) << o.err;
        EXPECT_TRUE(fs::is_character_file(out));
        break;
      }
      case Kind::kFifo: {
        FifoReader reader(out);
        ASSERT_TRUE(reader.made());
        const ToolOutcome o = c.writer(out, streams);
        EXPECT_EQ(o.code, 0) << o.err;
        EXPECT_TRUE(is_whole(c.png, reader.bytes()));
        EXPECT_TRUE(fs::is_fifo(out));
        break;
      }
      case Kind::kLink: {
        ASSERT_TRUE(write_file_bytes(real, "old"));
        fs::create_symlink("real", out);
        const ToolOutcome o = c.writer(out, streams);
        EXPECT_EQ(o.code, 0) << o.err;
        EXPECT_TRUE(fs::is_symlink(out));
        EXPECT_EQ(fs::read_symlink(out), "real");
        EXPECT_TRUE(is_whole(c.png, read_text(real)));
        break;
      }
      case Kind::kPrivateFile: {
        ASSERT_TRUE(write_file_bytes(out, "old"));
        ASSERT_EQ(::chmod(out.c_str(), 0600), 0);
        const ToolOutcome o = c.writer(out, streams);
        EXPECT_EQ(o.code, 0) << o.err;
        struct stat info {};
        ASSERT_EQ(::stat(out.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0600u);
        EXPECT_TRUE(is_whole(c.png, read_text(out)));
        break;
      }
      case Kind::kSocket: {
        ASSERT_TRUE(make_socket(out));
        const ToolOutcome o = c.writer(out, streams);
        EXPECT_EQ(o.code, 1);
        EXPECT_EQ(o.out, "");
        EXPECT_EQ(o.err, "error: " + out.string() + ": " + kSocketRefused + "\n");
        EXPECT_TRUE(fs::is_socket(out));
        break;
      }
    }
    std::set<std::string> expected{out.filename().string()};
    if (c.kind == Kind::kLink) expected.insert("real");
    EXPECT_EQ(file_names(dir), expected);
  }
}

// Two outputs of one command that are one file (the same path, the same
// path once a link is followed, one file under two names, one FIFO) end
// the command before the run with one line naming both; a device may take
// both.
TEST_F(OutputKinds, TwoOutputsOfOneCommandThatAreOneFileAreRefused) {
  const std::string g = game().string();
  const fs::path dir = folder() / "one-file";
  fs::create_directories(dir);
  const std::string image = (dir / "p.png").string();
  const std::string link = (dir / "link.wav").string();
  fs::create_symlink("p.png", link);
  const std::string existing = (dir / "a.png").string();
  const std::string hard_link = (dir / "b.wav").string();
  ASSERT_TRUE(write_file_bytes(existing, "mine"));
  fs::create_hard_link(existing, hard_link);
  const std::string fifo = (dir / "fifo").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // The slots' folder is there, so that the slot's path is one a mix
  // could be written to.
  fs::create_directories(game() / "Save");
  const std::string slot = (game() / "Save" / "Save3.usa").string();
  const std::string check_slot = (game() / "Save" / "Save98.usa").string();
  struct Case {
    const char* what;
    const char* program;
    std::vector<std::string> args;
    Variables env;
    std::string error;
  };
  const Case cases[] = {
      {"play's image and mix", QV7_VIEW_PROGRAM, {"play", g, "Demo", image, "5"}, {{"QV7_AUDIO_OUT", image}},
       "the image " + image + " and QV7_AUDIO_OUT " + image},
      {"play's mix through a link to its image", QV7_VIEW_PROGRAM, {"play", g, "Demo", image, "5"},
       {{"QV7_AUDIO_OUT", link}}, "the image " + image + " and QV7_AUDIO_OUT " + link},
      {"play's image and mix as one file's two names", QV7_VIEW_PROGRAM, {"play", g, "Demo", existing, "5"},
       {{"QV7_AUDIO_OUT", hard_link}}, "the image " + existing + " and QV7_AUDIO_OUT " + hard_link},
      {"play's image and mix in one FIFO", QV7_VIEW_PROGRAM, {"play", g, "Demo", fifo, "5"},
       {{"QV7_AUDIO_OUT", fifo}}, "the image " + fifo + " and QV7_AUDIO_OUT " + fifo},
      // Before a display is looked for.
      {"live's shot and mix", QV7_VIEW_PROGRAM, {"live", g, "Demo"},
       {{"QV7_LIVE_SHOT", image}, {"QV7_AUDIO_OUT", image}, {"DISPLAY", ""}},
       "QV7_LIVE_SHOT " + image + " and QV7_AUDIO_OUT " + image},
      {"the level's mix and its save", QV7_RUN_PROGRAM, {"level", g, "Demo", "20"},
       {{"QV7_SAVE", "3@5"}, {"QV7_AUDIO_OUT", slot}}, "QV7_AUDIO_OUT " + slot + " and the QV7_SAVE slot " + slot},
      {"the level's mix and its save-and-reload slot", QV7_RUN_PROGRAM, {"level", g, "Demo", "20"},
       {{"QV7_SAVELOAD", "5"}, {"QV7_AUDIO_OUT", check_slot}},
       "QV7_AUDIO_OUT " + check_slot + " and the QV7_SAVELOAD slot " + check_slot},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ToolOutcome o = run(c.program, c.args, c.env, folder() / "streams");
    EXPECT_EQ(o.code, 1);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, "error: " + c.error + " name one file\n");
  }
  // Nothing was written: the files are as they were, the slots not made.
  EXPECT_EQ(file_names(dir), (std::set<std::string>{"a.png", "b.wav", "fifo", "link.wav"}));
  EXPECT_EQ(read_text(existing), "mine");
  EXPECT_TRUE(fs::is_empty(game() / "Save"));
  fs::remove(game() / "Save");

  const fs::path device = dir / "null";
  if (!make_null_device(device)) GTEST_SKIP() << "this process may not make a device";
  const ToolOutcome both = run(QV7_VIEW_PROGRAM, {"play", g, "Demo", device.string(), "5"},
                               {{"QV7_SIZE", "64x36"}, {"QV7_AUDIO_OUT", device.string()}}, folder() / "streams");
  EXPECT_EQ(both.code, 0) << both.err;
  EXPECT_TRUE(fs::is_character_file(device));
}

// SIGTERM while a large image is being written ends the run by the signal
// and leaves nothing in the image's folder: no temporary file, no image.
// (SIGINT and SIGHUP take the same way; the writer's own tests show each.)
TEST_F(OutputKinds, ASignalDuringAnImageWriteLeavesNoTemporaryFile) {
  if (!fs::exists("/proc/self/fd")) GTEST_SKIP() << "no /proc to see the write in";
  const fs::path dir = folder() / "signal";
  fs::create_directories(dir);
  const fs::path streams = folder() / "streams";
  fs::create_directories(streams);
  const char* asan = std::getenv("ASAN_OPTIONS");
  const StartedProgram started =
      start_program(QV7_VIEW_PROGRAM, {"play", game().string(), "Demo", (dir / "big.png").string(), "1"},
                    streams / "program.out", streams / "program.err",
                    {{"QV7_SIZE", "1024x1024"}, {"ASAN_OPTIONS", std::string(asan ? asan : "") + ":detect_leaks=0"}});
  ASSERT_GE(started.pid, 0);
  // The write lasts milliseconds (the picture is drawn and encoded
  // before), so it is looked for often.
  bool seen = false;
  int status = 0;
  pid_t ended = 0;
  while (!seen && (ended = ::waitpid(started.pid, &status, WNOHANG)) == 0) {
    seen = holds_a_file_in(started.pid, dir);
    if (!seen) std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  if (seen) {
    ::kill(started.pid, SIGTERM);
    ended = ::waitpid(started.pid, &status, 0);
  }
  ASSERT_EQ(ended, started.pid);
  ASSERT_TRUE(seen) << "the write was over before it was seen (exit status " << status << ")";
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "exit status " << status;
  EXPECT_EQ(file_names(dir), std::set<std::string>{});
}

}  // namespace
}  // namespace qv7::testing
