#pragma once
// The sound player: the world's queued sound commands heard as a player
// hears them, through OpenAL Soft (which does every bit of mixing,
// resampling, panning and attenuation).
//
// Use, once per world tick, after the tick:
//
//   auto opened = sound::SoundPlayer::open_default();   // or open_loopback()
//   if (!opened.ok()) err << sound::silent_line(opened.error()) << '\n';  // the run goes on
//   player.update(vm, listener);     // the tick's new commands and the listener
//   player.render_tick();            // loopback only: the tick's 800 frames
//   player.pause(); player.resume(); // the game paused or the window minimised
//   player.close();                  // or let it go out of scope
//
// The rules, per command:
// - Play: the sound is decoded once (SoundCache). A sound with an emitter
//   follows the emitter's Location every tick; one without stays at the
//   command's location. Gain is the volume, pitch OpenAL's pitch (a pitch
//   that is not above 0 plays at 1). Distance attenuation is linear and
//   clamped, from full at the listener to silence at the radius; a radius
//   of 0 or less (or not a number) gives no attenuation. A command with
//   no_3d, or with attenuate off, plays at the listener without panning:
//   its volume in both channels.
// - Slots: on an emitter, a Play in a slot (1 to 255; slot 0 is none)
//   where a sound still plays replaces that sound, unless the new command
//   has no_override, in which case the new one is dropped.
// - Stop: stops that sound on that emitter. An emitter that is destroyed,
//   or gone from the object table, stops its sounds; a Play of such an
//   emitter is dropped. Travel (a new World) stops every sound.
// - Music, StopMusic, StopAllMusic: no decoder exists for the game's
//   music, so music is silent; one log line says so, and the handles,
//   songs and fades are kept (music()) for a decoder to come.
// - At most kMaxVoices sounds play at once; past that, the quietest (at
//   the listener as it stands), then the oldest, yields, and a new sound
//   quieter than every playing one is dropped.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/camera.h"
#include "core/result.h"
#include "sound/output_device.h"
#include "sound/sound_cache.h"

namespace qv7::script {
class Vm;
}

namespace qv7::sound {

// One tick of the game clock at 48 kHz: 1/60 s.
inline constexpr std::uint32_t kFramesPerTick = 800;
inline constexpr std::size_t kMaxVoices = 64;

// Where the commands come from. Drain takes them out of the world's queue
// (the live window, where nothing else reads them); Follow reads the ones
// queued since the last update and leaves the queue as it is, so that the
// runner's QV7_AUDIO_DEBUG report and the script memory budget see exactly
// what they see without sound.
enum class EventIntake { Drain, Follow };

struct SoundPlayerOptions {
  EventIntake intake = EventIntake::Drain;
  std::size_t max_voices = kMaxVoices;
  std::uint64_t cache_bytes = kDecodedCacheBytes;
};

// A song asked for; kept, though nothing plays it.
struct MusicTrack {
  std::string song;
  float fade_in = 0.0f;
  bool looping = false;
  bool stab = false;
  std::optional<float> fade_out;  // set once StopMusic or StopAllMusic asked
};

// The one line a run without a sound device prints:
// "sound: the run is silent ({reason})".
std::string silent_line(const std::string& reason);

class SoundPlayer {
 public:
  // The loopback device (files and tests). Error: "no loopback device".
  static core::Result<SoundPlayer, std::string> open_loopback(SoundPlayerOptions options = {});
  // The default output device. Error: why the run is silent ("no sound
  // device"), which is no error of the run.
  static core::Result<SoundPlayer, std::string> open_default(SoundPlayerOptions options = {});

  SoundPlayer(SoundPlayer&&) noexcept;
  SoundPlayer& operator=(SoundPlayer&&) noexcept;
  ~SoundPlayer();

  // Takes the commands queued since the last update (needs an attached
  // World), then places every playing sound for this listener (the play
  // camera: location and rotation).
  void update(script::Vm& vm, const core::Camera& listener);
  // The loopback device's mix of the next tick: kFramesPerTick frames,
  // interleaved left, right. Empty on another device.
  std::vector<std::int16_t> render_tick();

  void pause();
  void resume();
  bool paused() const;
  // Stops every sound and releases the device; later calls do nothing.
  void close();

  // Lines for the program's log (the music notice, sounds that fail to
  // decode), each once; taken, the list is left empty.
  std::vector<std::string> take_log_lines();

  std::size_t playing() const;
  std::uint64_t decodes() const;
  const std::map<std::uint32_t, MusicTrack>& music() const;

 private:
  struct State;
  explicit SoundPlayer(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace qv7::sound
