#pragma once
// QV7_AUDIO_OUT=path.wav: a run's mix through the loopback device, one
// tick's 800 frames after each world tick, streamed to a 48 kHz stereo
// 16-bit WAV file as it is made (sound/mix_stream.h: a regular file is
// whole or absent, a device or FIFO is written straight through). Two runs
// of one command give the same bytes.
//
// The programs hand their tick loop's end to a MixFileRun; the run's
// listener each tick is the play camera's, computed without its lines.

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "core/result.h"
#include "sound/mix_stream.h"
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
  // the run goes on without its file. The file is opened here, its header
  // written for `length` (live: none planned); a file that does not open
  // lets the run go on and is finish()'s error.
  static std::optional<MixFileRun> from_env(std::ostream& err, const MixLength& length = {});
  MixFileRun(const std::string& path, SoundPlayer player, const MixLength& length);

  // After each world tick: the tick's commands, the listener (the play
  // camera) and the tick's frames, appended to the file. Log lines, and the
  // one warning of a mix that reaches its end, go to `err`.
  void after_tick(script::Vm& vm, std::ostream& err);
  // Ends the file. Error: "{path}: {message}".
  core::Result<void, std::string> finish();

 private:
  SoundPlayer player_;
  core::Result<MixStream, std::string> stream_;
};

}  // namespace qv7::sound
