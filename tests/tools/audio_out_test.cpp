// QV7_AUDIO_OUT on the demo game: the run's mix as a WAV file, the same
// bytes on every run, and nothing else of the run changed.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/scoped_env.h"
#include "tool_harness.h"
#include "view/play.h"

namespace qv7::testing {
namespace {

constexpr std::size_t kWavHeader = 44;
constexpr std::size_t kBytesPerTick = 800 * 2 * 2;  // frames, channels, bytes
constexpr const char* kMusicLine = "sound: music is silent (no decoder for the game's music)\n";

class DemoAudioOut : public DemoGameSuite {};

std::uint32_t wav_u32(const std::string& b, std::size_t at) {
  return static_cast<std::uint8_t>(b[at]) | (static_cast<std::uint8_t>(b[at + 1]) << 8) |
         (static_cast<std::uint8_t>(b[at + 2]) << 16) | (std::uint32_t{static_cast<std::uint8_t>(b[at + 3])} << 24);
}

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
  EXPECT_EQ(wav_u32(wav, 22) & 0xFFFF, 2u);  // channels
  EXPECT_EQ(wav_u32(wav, 24), 48000u);
  EXPECT_EQ(wav_u32(wav, 34) & 0xFFFF, 16u);  // bits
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

}  // namespace
}  // namespace qv7::testing
