// QV7_AUDIO_OUT on the demo game: the run's mix as a WAV file, the same
// bytes on every run, and nothing else of the run changed; a FIFO or device
// written straight through, a mix too long for a WAV file refused before
// the run, and a signal in the middle of the mix leaving nothing behind.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/scoped_env.h"
#include "support/file_bytes.h"
#include "support/special_files.h"
#include "support/temp_dir.h"
#include "tool_harness.h"
#include "view/play.h"

namespace qv7::testing {
namespace {

constexpr std::size_t kWavHeader = 44;
constexpr std::size_t kBytesPerTick = 800 * 2 * 2;  // frames, channels, bytes
constexpr const char* kMusicLine = "sound: music is silent (no decoder for the game's music)\n";

class DemoAudioOut : public DemoGameSuite {};

// Whether some sample after the header is not silent.
bool heard(const std::string& wav) {
  for (std::size_t i = kWavHeader; i < wav.size(); ++i) {
    if (wav[i] != 0) return true;
  }
  return false;
}

TEST_F(DemoAudioOut, TheLevelsMixIsWrittenAlikeTwiceAndTheRunIsUnchanged) {
  const std::vector<std::string> args{"level", game().string(), "Demo", "60"};
  const ScopedEnv report("QV7_AUDIO_DEBUG", "1");
  const ToolOutcome plain = run_runner(args);
  std::vector<std::string> mixes;
  for (const char* name : {"first.wav", "second.wav"}) {
    const ScopedEnv out("QV7_AUDIO_OUT", (folder() / name).string());
    const ToolOutcome mixed = run_runner(args);
    EXPECT_EQ(mixed.code, 0);
    EXPECT_EQ(masked_durations(mixed.out), masked_durations(plain.out));
    EXPECT_EQ(mixed.err, plain.err + kMusicLine);
    mixes.push_back(read_text(folder() / name));
  }
  EXPECT_EQ(mixes[0], mixes[1]);
  const std::string& wav = mixes[0];
  ASSERT_EQ(wav.size(), kWavHeader + 60 * kBytesPerTick);
  EXPECT_EQ(wav.substr(0, 4), "RIFF");
  EXPECT_EQ(le_u32_at(wav, 22) & 0xFFFF, 2u);  // channels
  EXPECT_EQ(le_u32_at(wav, 24), 48000u);
  EXPECT_EQ(le_u32_at(wav, 34) & 0xFFFF, 16u);  // bits
  EXPECT_TRUE(heard(wav));  // the torch crackles at 0.75 s
  for (const std::string& name : file_names(folder())) EXPECT_FALSE(name.ends_with(".tmp")) << name;
}

TEST_F(DemoAudioOut, AFileThatCannotBeWrittenEndsTheRunWithItsPath) {
  const std::string path = (folder() / "no-such-folder" / "mix.wav").string();
  const ScopedEnv out("QV7_AUDIO_OUT", path);
  const ToolOutcome failed = run_runner({"level", game().string(), "Demo", "2"});
  EXPECT_EQ(failed.code, 1);
  EXPECT_NE(failed.err.find("error: " + path), std::string::npos) << failed.err;
}

TEST_F(DemoAudioOut, PlayMixesEveryTickItRuns) {
  // 20 main ticks and the menu's 10: the chime of the click is heard too.
  const ScopedEnv out("QV7_AUDIO_OUT", (folder() / "play.wav").string());
  const ScopedEnv menu("QV7_OPEN_MENU", "QGame.QVPageFrontend");
  const ScopedEnv click("QV7_CLICK", "1100,100");
  const ToolOutcome played =
      run_viewer({"play", game().string(), "Demo", (folder() / "play.png").string(), "20"}, validated_gpu());
  EXPECT_EQ(played.code, 0) << played.err;
  EXPECT_EQ(played.err.find(kMusicLine), 0u) << played.err;
  const std::string wav = read_text(folder() / "play.wav");
  ASSERT_EQ(wav.size(), kWavHeader + (20 + 10 + 30) * kBytesPerTick);
  // Silent until the click's chime, 30 ticks in.
  EXPECT_FALSE(heard(wav.substr(0, kWavHeader + 30 * kBytesPerTick)));
  EXPECT_TRUE(heard(wav.substr(0, kWavHeader + 31 * kBytesPerTick)));
}

// A FIFO is written straight through, its header before the first tick
// with the length the command plans (level: its ticks; play: its ticks and
// its phases'), so what comes through is the very file a regular path
// gets. A device takes the same writes and stays a device.
TEST_F(DemoAudioOut, AFifoGetsItsSizesFirstAndTheBytesARegularFileGets) {
  struct Case {
    const char* name;
    bool view;
    std::vector<std::string> args;
    std::optional<std::string> menu, click;
  };
  const std::string png = (folder() / "fifo.png").string();
  const Case cases[] = {
      {"level", false, {"level", game().string(), "Demo", "60"}, std::nullopt, std::nullopt},
      {"play, its phases", true, {"play", game().string(), "Demo", png, "20"}, "QGame.QVPageFrontend", "1100,100"},
  };
  const auto run = [](const Case& c, const std::filesystem::path& out) {
    const ScopedEnv mix("QV7_AUDIO_OUT", out.string());
    const ScopedEnv menu("QV7_OPEN_MENU", c.menu);
    const ScopedEnv click("QV7_CLICK", c.click);
    return c.view ? run_viewer(c.args, validated_gpu()) : run_runner(c.args);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ToolOutcome regular = run(c, folder() / "regular.wav");
    ASSERT_EQ(regular.code, 0) << regular.err;
    const std::string wav = read_text(folder() / "regular.wav");
    ASSERT_GT(wav.size(), kWavHeader + kBytesPerTick);
    FifoReader reader(folder() / "mix.fifo");
    ASSERT_TRUE(reader.made());
    const ToolOutcome piped = run(c, folder() / "mix.fifo");
    EXPECT_EQ(piped.code, 0) << piped.err;
    EXPECT_EQ(piped.err, regular.err);
    EXPECT_TRUE(reader.bytes() == wav) << reader.bytes().size() << " bytes through the FIFO, " << wav.size()
                                       << " in the file";
    std::filesystem::remove(folder() / "mix.fifo");
  }
  const std::filesystem::path device = folder() / "null";
  if (!make_null_device(device)) GTEST_SKIP() << "this process may not make a device";
  const ToolOutcome nulled = run(cases[0], device);
  EXPECT_EQ(nulled.code, 0) << nulled.err;
  struct stat info {};
  ASSERT_EQ(::lstat(device.c_str(), &info), 0);
  EXPECT_TRUE(S_ISCHR(info.st_mode));
  std::filesystem::remove(device);
}

// A mix longer than a WAV file's sizes can give ends the command with one
// error line before the game loads; play counts its phases' and its soak's
// ticks. Nothing is written.
TEST_F(DemoAudioOut, AMixLongerThanAWavFileHoldsIsRefusedBeforeTheRun) {
  const std::string path = (folder() / "long.wav").string();
  const ScopedEnv out("QV7_AUDIO_OUT", path);
  struct Case {
    bool view;
    std::string ticks;
    std::optional<std::string> soak;
    std::uint64_t planned;
  };
  const Case cases[] = {
      {false, "1342178", std::nullopt, 1'342'178},
      {false, "4294967295", std::nullopt, 4'294'967'295},
      {true, "1342178", std::nullopt, 1'342'178},
      {true, "1341178", "1000", 1'342'178},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ticks + (c.view ? " in play" : " in level"));
    const ScopedEnv soak("QV7_SOAK", c.soak);
    const ToolOutcome refused =
        c.view ? run_viewer({"play", game().string(), "Demo", (folder() / "long.png").string(), c.ticks})
               : run_runner({"level", game().string(), "Demo", c.ticks});
    EXPECT_EQ(refused.code, 1);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err, "error: " + path + ": a mix of " + std::to_string(c.planned) +
                               " ticks does not fit a WAV file (at most 1342177 ticks)\n");
    EXPECT_FALSE(std::filesystem::exists(path));
  }
}

// SIGTERM while the mix is being written leaves nothing in the folder: the
// file is unnamed until it is whole. (A run that takes the signal as a
// request to stop ends in order instead, its file whole.)
TEST_F(DemoAudioOut, ASignalWhileTheMixIsWrittenLeavesNoTemporaryFile) {
  const TempDir dir;
  const std::filesystem::path wav = dir.path() / "a.wav";
  const StartedProgram run =
      start_program(QV7_RUN_PROGRAM, {"level", game().string(), "Demo", "1000000"}, folder() / "term.out",
                    folder() / "term.err", {{"QV7_AUDIO_OUT", wav.string()}});
  ASSERT_GE(run.pid, 0);
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  bool writing = false;
  while (!(writing = holds_a_file_in(run.pid, dir.path())) && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Some ticks into the mix, past the buffer's first writes.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  ::kill(run.pid, SIGTERM);
  const int code = wait_for_program(run);
  ASSERT_TRUE(writing) << read_text(folder() / "term.err");
  if (code == -1) {
    EXPECT_EQ(file_names(dir.path()), std::set<std::string>{});
  } else {
    EXPECT_EQ(file_names(dir.path()), std::set<std::string>{"a.wav"});
    const std::string whole = read_text(wav);
    ASSERT_GE(whole.size(), kWavHeader);
    EXPECT_EQ(le_u32_at(whole, 40), whole.size() - kWavHeader);
  }
}

}  // namespace
}  // namespace qv7::testing
