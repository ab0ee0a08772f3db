// qv7-pkg sounds over a builder game folder: the report, the written files
// and the filter switch.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>

#include "audio/bink.h"
#include "audio/wav.h"
#include "export_fixtures.h"
#include "pkg/sound_export.h"
#include "tool_harness.h"

namespace qv7::pkg {
namespace {

namespace fs = std::filesystem;
using testing::ToolOutcome;
using testing::expect_golden;
using testing::file_names;
using testing::read_golden;
using testing::read_text;
using testing::run_pkg;
using fixtures::ByteVec;

ByteVec read_bytes(const fs::path& path) {
  const std::string text = read_text(path);
  return ByteVec(text.begin(), text.end());
}

// The test's own reading of a PCM WAV header.
struct WavHeader {
  std::uint16_t format, channels;
  std::uint32_t rate, byte_rate;
  std::uint16_t align, bits;
  std::uint32_t riff_size, data_size;
};

// The top byte is widened before its shift, since a value of 0x80 or more shifted by 24 would not
// fit a signed int. The bytes 44 AC 00 00 read as 0xAC44, which is 44100.
std::uint32_t le32(const ByteVec& b, std::size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}
std::uint16_t le16(const ByteVec& b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}

// Accepts a single layout: a 16-byte format chunk followed at once by the data chunk, 44 bytes
// before the first sample. A chunk added in between would move "data" away from offset 36 and fail
// here.
WavHeader read_wav_header(const ByteVec& b) {
  EXPECT_GE(b.size(), 44u);
  EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF");
  EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 16), "WAVEfmt ");
  EXPECT_EQ(std::string(b.begin() + 36, b.begin() + 40), "data");
  EXPECT_EQ(le32(b, 16), 16u);
  // The values follow the order of the struct's fields, not of the file, so the RIFF size at
  // offset 4 comes next to last.
  return {le16(b, 20), le16(b, 22), le32(b, 24), le32(b, 28),
          le16(b, 32), le16(b, 34), le32(b, 4),  le32(b, 40)};
}

// The filter switch is process-wide state. It is cleared before each test so that a value from the
// caller's environment cannot narrow a report, and after each so that a test that sets it does not
// affect the next.
class SoundExport : public ::testing::Test {
 protected:
  void SetUp() override { unsetenv(std::string(kSoundFilterSwitch).c_str()); }
  void TearDown() override { unsetenv(std::string(kSoundFilterSwitch).c_str()); }
};

TEST_F(SoundExport, ReportWithoutOutputFolderWritesNothing) {
  const auto fixture = fixtures::sound_game("sounds_report");
  // The package is named in capitals here and as "Noises" in the next test, yet both compare with
  // the same golden report: the name's case does not matter, and neither does giving an output
  // folder.
  const ToolOutcome o = run_pkg({"sounds", fixture.game.string(), "NOISES"});
  EXPECT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(o.err, "");
  expect_golden(o.out, "sounds_report.txt");
  EXPECT_EQ(file_names(fixture.game), (std::set<std::string>{"Sounds"}));
}

TEST_F(SoundExport, WritesWavFilesAndStoredBytes) {
  const auto fixture = fixtures::sound_game("sounds_write");
  // Neither "out" nor "deeper" exists yet, so the command has to make both levels.
  const fs::path out_dir = fixture.game / "out" / "deeper";
  const ToolOutcome o = run_pkg({"sounds", fixture.game.string(), "Noises", out_dir.string()});
  ASSERT_EQ(o.code, 0) << o.err;
  expect_golden(o.out, "sounds_report.txt");
  // The failed Bink sound and the two that are not sounds leave no file, and
  // no temporary file is left behind.
  EXPECT_EQ(file_names(out_dir),
            (std::set<std::string>{"Noises_Fx_Beep.wav", "Noises_Hum.wav", "Noises_Fx_Chime.wav",
                                   "Noises_Shout.BIK", "Noises_Sneaky.bin", "Noises_Alarm.bin"}));

  struct Expected {
    std::size_t sound;
    std::uint16_t channels;
    std::uint32_t rate;
  };
  // The first number is an index into the fixture's sounds. Mono at 22050 must give a byte rate of
  // 44100 and an alignment of 2; stereo at 44100 gives 176400 and 4.
  for (const Expected& e : {Expected{0, 1, 22050}, Expected{1, 2, 44100}}) {
    const fixtures::StoredSound& stored = fixture.sounds[e.sound];
    // The stored bytes are decoded again here, so the file is compared with the decoder's samples
    // as well as with its own header.
    auto decoded = audio::decode_bink_audio(stored.file);
    ASSERT_TRUE(decoded.ok());
    const std::string leaf =
        stored.path == "Noises.Fx.Beep" ? "Noises_Fx_Beep.wav" : "Noises_Hum.wav";
    const ByteVec wav = read_bytes(out_dir / leaf);
    const WavHeader h = read_wav_header(wav);
    // Samples are counted over all channels together and take two bytes each, so the channel count
    // does not enter again.
    const std::uint32_t data_size = static_cast<std::uint32_t>(2 * decoded->samples.size());
    EXPECT_EQ(h.format, 1);
    EXPECT_EQ(h.channels, e.channels) << leaf;
    EXPECT_EQ(h.rate, e.rate) << leaf;
    EXPECT_EQ(h.byte_rate, 2u * e.channels * e.rate) << leaf;
    EXPECT_EQ(h.align, 2 * e.channels) << leaf;
    EXPECT_EQ(h.bits, 16);
    EXPECT_EQ(h.data_size, data_size) << leaf;
    // The RIFF size leaves out the first 8 bytes of the file, hence 36 and not 44.
    EXPECT_EQ(h.riff_size, 36 + data_size) << leaf;
    EXPECT_EQ(wav.size(), 44u + data_size) << leaf;
    EXPECT_EQ(wav, audio::write_wav(*decoded).value()) << leaf;
    // At least the encoded length: a tenth of a second.
    EXPECT_GE(decoded->samples.size(), e.channels * e.rate / 10u) << leaf;
  }
  // These sounds are not decoded: their stored bytes must come out unchanged, also for the one
  // that is already a WAV.
  EXPECT_EQ(read_bytes(out_dir / "Noises_Fx_Chime.wav"), fixture.sounds[3].file);
  EXPECT_EQ(read_bytes(out_dir / "Noises_Shout.BIK"), fixture.sounds[4].file);
  EXPECT_EQ(read_bytes(out_dir / "Noises_Sneaky.bin"), fixture.sounds[5].file);
}

TEST_F(SoundExport, FilterChoosesWhatIsDecodedAndWritten) {
  const auto fixture = fixtures::sound_game("sounds_filter");
  const std::string formats = read_golden("sounds_formats.txt");
  const fs::path out_dir = fixture.game / "out";

  // The text differs from "Noises_Fx_Beep" in case and covers only part of it, yet it must select
  // that sound and no other.
  setenv(std::string(kSoundFilterSwitch).c_str(), "FX_b", 1);
  const ToolOutcome beep = run_pkg({"sounds", fixture.game.string(), "Noises", out_dir.string()});
  ASSERT_EQ(beep.code, 0) << beep.err;
  // With the first line, the decoding summary, cut off, the rest must equal the formats golden:
  // the filter does not shorten the list of formats.
  EXPECT_EQ(beep.out.substr(beep.out.find('\n') + 1), formats);
  EXPECT_EQ(beep.out.rfind("decoded 1 bink sounds (1 DCT): ", 0), 0u) << beep.out;
  // Sounds that would be copied without decoding are filtered out too, so Chime and Shout leave no
  // file.
  EXPECT_EQ(file_names(out_dir), (std::set<std::string>{"Noises_Fx_Beep.wav"}));

  setenv(std::string(kSoundFilterSwitch).c_str(), "nothing matches", 1);
  const ToolOutcome none = run_pkg({"sounds", fixture.game.string(), "Noises"});
  // When nothing matches, the summary line is absent and the formats are the whole output.
  EXPECT_EQ(none.out, formats);
}

// Sounds that fail to decode are part of the report and do not fail the command, so the exit code
// stays 0 even when more fail than are listed.
TEST_F(SoundExport, OnlyFiveFailuresAreListed) {
  const fs::path game = fixtures::broken_sounds_game("sounds_failures", 10);
  const ToolOutcome o = run_pkg({"sounds", game.string(), "broken"});
  ASSERT_EQ(o.code, 0) << o.err;
  expect_golden(o.out, "sounds_failures.txt");
}

TEST_F(SoundExport, Errors) {
  const auto fixture = fixtures::sound_game("sounds_errors");
  const ToolOutcome missing = run_pkg({"sounds", fixture.game.string(), "Nope"});
  EXPECT_EQ(missing.code, 1);
  EXPECT_EQ(missing.err, "error: package not found: Nope\n");

  // A sound export that does not decode ends the command; files already
  // written stay.
  const fs::path wrecked_out = fixture.game / "wrecked";
  const ToolOutcome wrecked =
      run_pkg({"sounds", fixture.game.string(), "Wrecked", wrecked_out.string()});
  EXPECT_EQ(wrecked.code, 1);
  // The output is empty although one file was written, so a command that fails this way prints no
  // partial report.
  EXPECT_EQ(wrecked.out, "");
  EXPECT_EQ(wrecked.err, "error: unexpected end of data at 0x54 (needed 1 bytes)\n");
  EXPECT_EQ(file_names(wrecked_out), (std::set<std::string>{"Wrecked_Fine.wav"}));

  // The output folder's place is taken by a file.
  const fs::path blocked = fixture.game / "blocked";
  // The temporary stream closes at the end of the statement, so the file is in place before the
  // command runs.
  std::ofstream(blocked) << "x";
  const ToolOutcome o = run_pkg({"sounds", fixture.game.string(), "Noises", blocked.string()});
  EXPECT_EQ(o.code, 1);
  EXPECT_EQ(o.out, "");
  // Only the start of the line is compared, up to the path; the reason after it is left open.
  EXPECT_EQ(o.err.rfind("error: " + blocked.string() + ": ", 0), 0u) << o.err;
}

// The format text stored with a sound becomes a file extension, its case kept. Sixteen letters
// still pass; longer, empty, dotted, spaced or non-ASCII text falls back to "bin", so a format
// such as "../up" cannot add a path to the file name.
TEST(StoredSoundExtension, OnlyShortAlphanumericFormats) {
  EXPECT_EQ(stored_sound_extension("wav"), "wav");
  EXPECT_EQ(stored_sound_extension("BIK"), "BIK");
  EXPECT_EQ(stored_sound_extension("mp3"), "mp3");
  EXPECT_EQ(stored_sound_extension(std::string(16, 'a')), std::string(16, 'a'));
  for (const char* bad :
       {"", "../up", "a.b", "wav ", "<bad name>", "\xC3\xA9t\xC3\xA9", "aaaaaaaaaaaaaaaaa"}) {
    EXPECT_EQ(stored_sound_extension(bad), "bin") << bad;
  }
}

}  // namespace
}  // namespace qv7::pkg
