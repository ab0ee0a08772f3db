#pragma once
// MixStream: the QV7_AUDIO_OUT file written as the run makes it. Each
// tick's frames go to the output (core/output_file.h) as they come, through
// a buffer of about twenty ticks, so a run of any length holds no more of
// its mix than that.
//
// The header's sizes come first in the file. A regular file (written
// through its temporary file) gets them at the end, over the header written
// first, so it holds every tick that was mixed. A device or FIFO cannot be
// written over: its header is written once, before the first tick.
// - Where the run knows its length before the first tick (`planned`), the
//   header gives that length and the data holds exactly that: a run that
//   mixes fewer ticks is padded with silence to it, and ticks past it are
//   left out, the first time with one warning line.
// - Where it does not (`live`), the header gives the longest mix a file
//   holds (`limit` ticks) and the data ends where the run ends.
//
// A WAV file's 32-bit sizes hold at most kMaxMixTicks ticks (6 h 12 min):
// a longer plan is refused before anything is opened, and a run that gets
// that far stops recording, with one warning line, its file whole.

#include <cstdint>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "audio/wav.h"
#include "core/output_file.h"
#include "core/result.h"
#include "sound/output_device.h"
#include "sound/sound_player.h"

namespace qv7::sound {

inline constexpr std::uint64_t kSamplesPerTick = std::uint64_t{kFramesPerTick} * kMixChannels;
inline constexpr std::uint64_t kMixBytesPerTick = kSamplesPerTick * 2;
inline constexpr std::uint64_t kMaxMixTicks = audio::kMaxWavDataBytes / kMixBytesPerTick;

struct MixLength {
  // The ticks the run is to mix, where it knows them before the first.
  std::optional<std::uint64_t> planned;
  // The most ticks the file takes: the format's limit (tests give less;
  // more than the format's is taken as the format's).
  std::uint64_t limit = kMaxMixTicks;
};

// A plan longer than the limit: "{path}: a mix of {n} ticks does not fit a
// WAV file (at most {limit} ticks)".
core::Result<void, std::string> check_mix_length(const std::string& path, const MixLength& length);

class MixStream {
 public:
  // Checks the length, opens the output and writes the header. Errors:
  // "{path}: {reason}".
  static core::Result<MixStream, std::string> open(const std::string& path, const MixLength& length);

  // Appends one tick's interleaved samples. Samples past what the file
  // takes are left out, the first time with one warning line on `err`. A
  // failed write ends the writing; finish() gives its error.
  void add_tick(std::span<const std::int16_t> samples, std::ostream& err);
  // Writes what is left (the padding of a planned device or FIFO, the sizes
  // of a regular file) and makes the output final.
  core::Result<void, std::string> finish();

 private:
  MixStream(std::string path, core::OutputFile file, const MixLength& length, std::uint64_t limit);
  void flush();
  std::string path_;
  core::OutputFile file_;
  // The samples the header written first gives: the plan, else the limit.
  std::uint64_t declared_;
  // The most samples written: what a device or FIFO declared, else the
  // limit's.
  std::uint64_t capacity_;
  // Whether the data must end where the declared length does (a device or
  // FIFO with a plan).
  bool padded_;
  // Whether the capacity is the format's limit rather than the plan, for
  // the warning line.
  bool at_limit_;
  std::uint64_t samples_ = 0;
  std::vector<std::uint8_t> buffer_;
  bool warned_ = false;
  std::optional<core::FileError> failed_;
};

}  // namespace qv7::sound
