// The QV7_AUDIO_OUT file as it is streamed: a regular file gets the bytes
// the whole mix makes as one WAV file; a FIFO gets its sizes first, and its
// data keeps to them; a mix that reaches the limit stops there, whole, with
// one warning. The limit is made small here instead of running for hours.

#include "sound/mix_stream.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "audio/wav.h"
#include "support/file_bytes.h"
#include "support/special_files.h"
#include "support/temp_dir.h"

namespace qv7::sound {
namespace {

namespace fs = std::filesystem;
using testing::file_names;
using testing::le_u32_at;

using Samples = std::vector<std::int16_t>;

// Tick `t` of a mix no two ticks of which are alike.
Samples tick_samples(std::uint64_t t) {
  Samples tick(kSamplesPerTick);
  for (std::size_t i = 0; i < tick.size(); ++i) tick[i] = static_cast<std::int16_t>(t * 7919 + i * 31 - 20000);
  return tick;
}

// The WAV file of ticks [0, heard) followed by `silent` silent ticks.
std::string expected_wav(std::uint64_t heard, std::uint64_t silent = 0) {
  Samples all;
  for (std::uint64_t t = 0; t < heard; ++t) {
    const Samples tick = tick_samples(t);
    all.insert(all.end(), tick.begin(), tick.end());
  }
  all.resize(all.size() + silent * kSamplesPerTick, 0);
  const std::vector<std::uint8_t> wav = audio::write_wav(all, kMixChannels, kMixRate).value();
  return {wav.begin(), wav.end()};
}

struct Streamed {
  std::string err;  // the warning lines
  bool finished = false;
};

// Opens the stream, adds `ticks` ticks and finishes it.
Streamed stream_ticks(const fs::path& path, const MixLength& length, std::uint64_t ticks) {
  Streamed result;
  core::Result<MixStream, std::string> opened = MixStream::open(path.string(), length);
  EXPECT_TRUE(opened.ok()) << opened.error();
  if (!opened.ok()) return result;
  std::ostringstream err;
  for (std::uint64_t t = 0; t < ticks; ++t) opened->add_tick(tick_samples(t), err);
  const core::Result<void, std::string> finished = opened->finish();
  EXPECT_TRUE(finished.ok()) << finished.error();
  result.finished = finished.ok();
  result.err = err.str();
  return result;
}

// The sizes of a WAV file hold 32 bits: the limit is the most whole ticks
// whose file keeps both sizes in range.
TEST(MixStream, TheLimitIsTheMostTicksAWavFileHolds) {
  constexpr std::uint64_t kRiffBeforeData = 36;
  EXPECT_LE(kMaxMixTicks * kMixBytesPerTick + kRiffBeforeData, UINT32_MAX);
  EXPECT_GT((kMaxMixTicks + 1) * kMixBytesPerTick + audio::kWavHeaderSize, std::uint64_t{1} << 32);
  EXPECT_EQ(kMaxMixTicks, 1'342'177u);  // 6 h 12 min at 60 ticks a second
}

// A regular file holds every tick mixed, with the sizes of what it holds
// whatever the plan said: the bytes of the whole mix written at once.
TEST(MixStream, ARegularFileIsTheWholeMixAsOneWavFile) {
  const testing::TempDir dir;
  struct Case {
    std::optional<std::uint64_t> planned;
    std::uint64_t ticks;
  };
  // 0 and 1 tick; 50 crosses the buffer's writes; a plan that is not kept.
  for (const Case& c : {Case{std::nullopt, 0}, Case{std::nullopt, 1}, Case{std::nullopt, 50}, Case{60, 50},
                        Case{3, 5}}) {
    SCOPED_TRACE(::testing::Message() << c.planned.value_or(0) << " planned, " << c.ticks << " mixed");
    const fs::path path = dir.path() / "mix.wav";
    const Streamed s = stream_ticks(path, {.planned = c.planned}, c.ticks);
    EXPECT_TRUE(s.finished);
    EXPECT_EQ(s.err, "");
    EXPECT_TRUE(dir.read("mix.wav") == expected_wav(c.ticks));
  }
  EXPECT_EQ(file_names(dir.path()), std::set<std::string>{"mix.wav"});
}

// A FIFO cannot be written over: its header comes first with the planned
// length, and the data holds exactly that, padded with silence or cut
// short with one warning. Without a plan (live) the header gives the limit
// and the data ends with the run.
TEST(MixStream, AFifoGetsItsSizesFirstAndItsDataKeepsToThem) {
  const testing::TempDir dir;
  const fs::path path = dir.path() / "mix.fifo";
  const std::string stops = "warning: " + path.string() + ": the mix stops at ";
  struct Case {
    const char* name;
    MixLength length;
    std::uint64_t ticks;           // mixed
    std::uint64_t heard, silent;   // what comes through
    std::uint64_t declared_ticks;  // what its header says
    std::string err;
  };
  const Case cases[] = {
      {"as planned", {.planned = 30}, 30, 30, 0, 30, ""},
      {"fewer than planned", {.planned = 30}, 12, 12, 18, 30, ""},
      {"more than planned", {.planned = 4}, 9, 4, 0, 4, stops + "4 ticks, the length its header gives\n"},
      {"no plan", {.planned = std::nullopt, .limit = 40}, 25, 25, 0, 40, ""},
      {"no plan, past the limit", {.planned = std::nullopt, .limit = 6}, 9, 6, 0, 6, stops + "6 ticks, the most a WAV file holds\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::FifoReader reader(path);
    ASSERT_TRUE(reader.made());
    const Streamed s = stream_ticks(path, c.length, c.ticks);
    EXPECT_TRUE(s.finished);
    EXPECT_EQ(s.err, c.err);
    const std::string& got = reader.bytes();
    const std::string whole = expected_wav(c.heard, c.silent);
    ASSERT_EQ(got.size(), whole.size());
    EXPECT_EQ(le_u32_at(got, 4), 36 + c.declared_ticks * kMixBytesPerTick);
    EXPECT_EQ(le_u32_at(got, 40), c.declared_ticks * kMixBytesPerTick);
    // Apart from the sizes, the bytes of the WAV file of what came through.
    EXPECT_EQ(got.substr(8, 32), whole.substr(8, 32));
    EXPECT_TRUE(got.substr(audio::kWavHeaderSize) == whole.substr(audio::kWavHeaderSize));
    fs::remove(path);
  }
}

// At the limit a regular file stops recording, says so once, and is a
// whole WAV file of the ticks up to it.
TEST(MixStream, AMixThatReachesTheLimitStopsThereWholeWithOneWarning) {
  const testing::TempDir dir;
  const fs::path path = dir.path() / "live.wav";
  const Streamed s = stream_ticks(path, {.planned = std::nullopt, .limit = 5}, 40);
  EXPECT_TRUE(s.finished);
  EXPECT_EQ(s.err, "warning: " + path.string() + ": the mix stops at 5 ticks, the most a WAV file holds\n");
  EXPECT_TRUE(dir.read("live.wav") == expected_wav(5));
}

// A plan past the limit is refused before the file is opened; one at the
// limit is not.
TEST(MixStream, APlanPastTheLimitIsRefusedBeforeTheFileIsOpened) {
  const testing::TempDir dir;
  const fs::path path = dir.path() / "mix.wav";
  const MixLength too_long{.planned = 8, .limit = 7};
  const std::string error = path.string() + ": a mix of 8 ticks does not fit a WAV file (at most 7 ticks)";
  const core::Result<void, std::string> checked = check_mix_length(path.string(), too_long);
  ASSERT_FALSE(checked.ok());
  EXPECT_EQ(checked.error(), error);
  const core::Result<MixStream, std::string> opened = MixStream::open(path.string(), too_long);
  ASSERT_FALSE(opened.ok());
  EXPECT_EQ(opened.error(), error);
  EXPECT_EQ(file_names(dir.path()), std::set<std::string>{});
  EXPECT_TRUE(check_mix_length(path.string(), {.planned = 7, .limit = 7}).ok());
  EXPECT_TRUE(check_mix_length(path.string(), {.planned = kMaxMixTicks}).ok());
  // A limit past the format's is the format's.
  EXPECT_FALSE(check_mix_length(path.string(), {.planned = kMaxMixTicks + 1, .limit = UINT64_MAX}).ok());
}

}  // namespace
}  // namespace qv7::sound
