#pragma once
// QV7_AUDIO_OUT=path.wav: a run's mix through the loopback device, one
// tick's 800 frames after each world tick, written as a 48 kHz stereo
// 16-bit WAV file when the run ends (beside the target and renamed over
// it, so the file is whole or absent). Two runs of one command give the
// same bytes.
//
// The programs hand their tick loop's end to a MixFileRun; the run's
// listener each tick is the play camera's, computed without its lines.

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "sound/sound_player.h"

namespace qv7::script {
class Vm;
}

namespace qv7::sound {

inline constexpr std::string_view kAudioOutSwitch = "QV7_AUDIO_OUT";

class MixFileRun {
 public:
  // The switch's path, when present with a value; none otherwise. A
  // loopback device that does not open says so on `err` and gives none:
  // the run goes on without its file.
  static std::optional<MixFileRun> from_env(std::ostream& err);
  explicit MixFileRun(std::string path, SoundPlayer player);

  // After each world tick: the tick's commands, the listener (the play
  // camera) and the tick's frames. Log lines go to `err`.
  void after_tick(script::Vm& vm, std::ostream& err);
  // Writes the file. Error: "{path}: {message}".
  core::Result<void, std::string> finish();

  const std::vector<std::int16_t>& samples() const { return samples_; }

 private:
  std::string path_;
  SoundPlayer player_;
  std::vector<std::int16_t> samples_;
};

// The player's loopback mix as a WAV file's bytes.
std::vector<std::uint8_t> mix_wav_bytes(const std::vector<std::int16_t>& samples);

}  // namespace qv7::sound
