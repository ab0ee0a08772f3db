/*
 * Plays the world's sound commands on OpenAL sources, one Voice for each source. An update makes
 * the device current, notices a change of world, takes the new listener, refreshes the playing
 * voices and only then carries out the new commands, so voices that ended make room first. State
 * holds the device, the buffer cache and the voices, and its release tears them down in the order
 * OpenAL needs. Positions are computed relative to the listener here, so each update has to place
 * the voices again. After close or a move the public calls find no device or no state and do
 * nothing.
 */
#include "sound/sound_player.h"

#include "sound/openal_library.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include "audio/bink.h"
#include "core/mat4.h"
#include "core/overload.h"
#include "script/vm.h"
#include "world/lib/property_access.h"
#include "world/lib/world.h"
#include "world/lib/world_access.h"
#include "world/natives/native_support.h"
#include "world/natives/sound_natives.h"

namespace qv7::sound {
namespace {

using script::ObjId;
using world::AudioEvent;

constexpr std::string_view kBinkSoundFormat = "bik";
constexpr std::uint8_t kNoSlot = 0;
// Stopped songs kept for a decoder to come; the oldest go first.
constexpr std::size_t kKeptMusicTracks = 64;

// Gives the cache its samples: Bink data goes to the Bink decoder, all other formats to the WAV
// reader. Bink sound with more than two channels is refused, because the cache's layout conversion
// knows only one or two.
core::Result<audio::PcmSound, std::string> decode_loaded_sound(script::Vm& vm, const world::SoundRef& sound) {
  const std::optional<world::LoadedSound> loaded = world::load_sound_export(vm, sound);
  if (!loaded) return core::Err(std::string("not a sound export"));
  if (loaded->format == kBinkSoundFormat) {
    QV7_TRY(audio::BinkAudio bink, audio::decode_bink_audio(loaded->bytes));
    if (bink.channels < 1 || bink.channels > 2) return core::Err(std::string("unsupported sample layout"));
    return audio::PcmSound{std::move(bink.samples), bink.channels, bink.sample_rate};
  }
  return audio::read_wav_pcm(loaded->bytes);
}

// Existence is asked first, since the lookup after it needs the object to be in the table.
bool emitter_alive(const script::Vm& vm, ObjId emitter) {
  return world::object_exists(vm, emitter) && !vm.db.objects.at(emitter).destroyed;
}

// NaN, infinite and negative volumes become silence, which keeps invalid gains away from OpenAL; a
// volume above 1 passes unchanged.
float sane_volume(float volume) { return std::isfinite(volume) && volume > 0.0f ? volume : 0.0f; }
float sane_pitch(float pitch) { return std::isfinite(pitch) && pitch > 0.0f ? pitch : 1.0f; }

}  // namespace

// The listener's frame: where a point lies forward, right and up of it.
struct ListenerFrame {
  // The rows of axes are forward, right and up, in that order.
  core::Vec3 at;
  core::Mat3 axes;
};

inline ListenerFrame listener_frame(const core::Camera& camera) {
  return {{camera.x, camera.y, camera.z}, core::rotator_to_matrix3(camera.pitch, camera.yaw, camera.roll)};
}

inline core::Vec3 axis(const core::Mat3& m, std::size_t row) { return {m[row][0], m[row][1], m[row][2]}; }

// OpenAL's listener-relative position of a world point: its x to the
// right, y up, z backwards.
inline core::Vec3 relative_position(const ListenerFrame& frame, core::Vec3 point) {
  // With rows along the world axes, an offset of (100, 20, 5) becomes (20, 5, -100): 20 to the
  // right, 5 up and 100 ahead.
  const core::Vec3 d = point - frame.at;
  return {core::vec_dot(d, axis(frame.axes, 1)), core::vec_dot(d, axis(frame.axes, 2)),
          -core::vec_dot(d, axis(frame.axes, 0))};
}

// One sound on one OpenAL source. A source of 0 marks a voice already stopped, which stays in the
// list only until erase_stopped runs.
struct Voice {
  ALuint source = 0;
  SharedSoundBuffer buffer;
  world::SoundRef sound;
  std::optional<ObjId> emitter;
  std::uint8_t slot = kNoSlot;
  bool placed = false;  // panned in space (else at the listener, unpanned)
  float volume = 0.0f;
  float radius = 0.0f;  // attenuating when above 0
  core::Vec3 location;
  std::uint64_t order = 0;  // when it started, for "oldest"
};

struct SoundPlayer::State {
  OutputDeviceHandle device;
  SoundPlayerOptions options;
  SoundCache cache;
  std::vector<Voice> voices;
  bool paused = false;
  std::uint64_t next_order = 0;
  ListenerFrame listener{};
  // The World the commands come from, told apart by its level's LevelInfo
  // object (object ids are never reused) as well as its address.
  const world::World* world = nullptr;
  std::optional<ObjId> level_info;
  // Follow: how many of the queue's commands were read, and the last one.
  std::size_t seen = 0;
  std::optional<AudioEvent> last_seen;
  std::map<std::uint32_t, MusicTrack> music;
  bool music_noted = false;
  // Package and export index of the sounds already logged as failing, so a sound played every tick
  // gives one line.
  std::set<std::pair<std::string, std::uint64_t>> failures_noted;
  std::vector<std::string> log;

  State(OutputDeviceHandle d, SoundPlayerOptions o)
      : device(std::move(d)), options(o), cache(o.cache_bytes) {}
  ~State() { release(); }

  // The context must be current and the device still open while sources and buffers are deleted,
  // so the device goes last. A second call finds no device and returns, which lets both close and
  // the destructor call this.
  void release() {
    if (!device) return;
    make_current(*device);
    stop_all();
    cache.clear();
    device.reset();
  }

  void stop_voice(Voice& voice) {
    oal().alSourceStop(voice.source);
    // OpenAL refuses to delete a buffer that is still attached to a source, so the buffer is
    // detached before this voice gives up its share, which may be the last one.
    oal().alSourcei(voice.source, AL_BUFFER, 0);
    oal().alDeleteSources(1, &voice.source);
    voice.source = 0;
    voice.buffer.reset();
  }

  void stop_all() {
    for (Voice& voice : voices) stop_voice(voice);
    voices.clear();
  }

  // Kept apart from stop_voice so that loops over the voices can stop some of them without
  // invalidating their own iteration.
  void erase_stopped() {
    std::erase_if(voices, [](const Voice& voice) { return voice.source == 0; });
  }

  bool still_playing(const Voice& voice) const {
    ALint state = AL_STOPPED;
    oal().alGetSourcei(voice.source, AL_SOURCE_STATE, &state);
    // A sound played while the player is paused has not started and is still initial; counting it
    // as playing keeps refresh from discarding it.
    return state == AL_PLAYING || state == AL_PAUSED || state == AL_INITIAL;
  }

  // How loud the voice is at the listener as it stands now.
  float loudness(const Voice& voice) const {
    if (!voice.placed || !(voice.radius > 0.0f)) return voice.volume;
    const float distance = core::vec_length(voice.location - listener.at);
    // Matches the linear fade OpenAL applies, so voices can be ranked without asking it: volume
    // 0.8 and radius 1000 at distance 250 give 0.8 * 0.75 = 0.6. Past the radius the result is 0.
    return voice.volume * std::max(0.0f, 1.0f - std::min(distance, voice.radius) / voice.radius);
  }

  void place(const Voice& voice) {
    // An unplaced voice sits at the origin, which is the listener itself, and a position that is
    // not finite falls back to the same point.
    const core::Vec3 p = voice.placed ? relative_position(listener, voice.location) : core::Vec3{};
    if (!core::vec_is_finite(p)) {
      oal().alSource3f(voice.source, AL_POSITION, 0.0f, 0.0f, 0.0f);
      return;
    }
    oal().alSource3f(voice.source, AL_POSITION, p.x, p.y, p.z);
  }

  void note_world(script::Vm& vm) {
    const world::World& now = world::world_of(vm);
    if (&now == world && now.level_info == level_info) return;
    // Emitter ids belong to the old world, so its voices stop before refresh could look them up in
    // the new one. On the first update there is no old world and nothing to stop.
    if (world) stop_all();
    world = &now;
    level_info = now.level_info;
    seen = 0;
    last_seen.reset();
  }

  std::vector<AudioEvent> new_events(script::Vm& vm) {
    world::AudioState& audio = world::world_of(vm).audio;
    if (options.intake == EventIntake::Drain) return world::take_audio_events(audio);
    const std::vector<AudioEvent>& queue = audio.events;
    // A queue that shrank, or whose last read command is not where it was,
    // was drained by someone else: read it from the start.
    if (seen > queue.size() || (seen > 0 && last_seen && !(queue[seen - 1] == *last_seen))) seen = 0;
    // With 3 commands read and 5 in the queue, this copies the last two, at indexes 3 and 4.
    std::vector<AudioEvent> fresh(queue.begin() + static_cast<std::ptrdiff_t>(seen), queue.end());
    seen = queue.size();
    if (seen > 0) last_seen = queue[seen - 1];
    return fresh;
  }

  // Carries out one Play: settles the slot, gets the buffer, finds room, then sets up the source.
  // The steps that can drop the command return early, and the voice joins the list only once its
  // source is ready.
  void play(script::Vm& vm, const AudioEvent::Play& command) {
    if (command.emitter && !emitter_alive(vm, *command.emitter)) return;
    const bool slotted = command.emitter && command.slot != kNoSlot;
    if (slotted) {
      for (Voice& voice : voices) {
        if (voice.source == 0 || voice.emitter != command.emitter || voice.slot != command.slot) continue;
        // A sound that has run out no longer holds its slot, so it cannot make no_override drop
        // the new one; a later refresh frees its source.
        if (!still_playing(voice)) continue;
        if (command.no_override) return;
        stop_voice(voice);
      }
      erase_stopped();
    }
    Voice voice;
    voice.sound = command.sound;
    voice.emitter = command.emitter;
    voice.slot = slotted ? command.slot : kNoSlot;
    voice.placed = command.attenuate && !command.no_3d;
    voice.volume = sane_volume(command.volume);
    voice.radius = std::isfinite(command.radius) ? command.radius : 0.0f;
    voice.location = command.emitter ? world::get_float_vector_property(vm, *command.emitter, "Location")
                                     : command.location;
    voice.order = next_order++;

    // OpenAL pans mono buffers only, so a placed sound needs the mono layout, while one at the
    // listener keeps its two channels.
    const BufferLayout layout = voice.placed ? BufferLayout::Mono : BufferLayout::Stereo;
    core::Result<SharedSoundBuffer, std::string> buffer = cache.buffer(
        command.sound, layout, [&vm](const world::SoundRef& sound) { return decode_loaded_sound(vm, sound); });
    if (!buffer.ok()) {
      if (failures_noted.emplace(command.sound.package, command.sound.export_index).second) {
        log.push_back(fmt::format("sound: {}#{} does not play: {}", command.sound.package,
                                  command.sound.export_index, buffer.error()));
      }
      return;
    }
    // Only a sound that will play takes a place from another.
    if (!make_room(voice)) return;
    // The result has held its own share since the cache call, so the buffer outlives any voice
    // that make_room stopped.
    voice.buffer = std::move(buffer).value();
    oal().alGetError();
    oal().alGenSources(1, &voice.source);
    if (oal().alGetError() != AL_NO_ERROR) return;
    oal().alSourcei(voice.source, AL_BUFFER, static_cast<ALint>(voice.buffer->id()));
    oal().alSourcef(voice.source, AL_GAIN, voice.volume);
    oal().alSourcef(voice.source, AL_PITCH, sane_pitch(command.pitch));
    // Positions are given relative to the listener, so OpenAL's own listener need not follow the
    // camera.
    oal().alSourcei(voice.source, AL_SOURCE_RELATIVE, AL_TRUE);
    // An unplaced stereo sound goes straight to the left and right outputs, without being treated
    // as two virtual speakers around the listener.
    oal().alSourcei(voice.source, AL_DIRECT_CHANNELS_SOFT, voice.placed ? AL_FALSE : AL_TRUE);
    if (voice.placed && voice.radius > 0.0f) {
      // Under the linear clamped model a reference distance of 0 gives a gain of 1 - distance /
      // radius: 0.75 at 250 of 1000.
      oal().alSourcef(voice.source, AL_REFERENCE_DISTANCE, 0.0f);
      oal().alSourcef(voice.source, AL_MAX_DISTANCE, voice.radius);
      oal().alSourcef(voice.source, AL_ROLLOFF_FACTOR, 1.0f);
    } else {
      oal().alSourcef(voice.source, AL_ROLLOFF_FACTOR, 0.0f);
    }
    // Placed before it starts, so that the first samples mixed already come from the right
    // position.
    place(voice);
    // Paused, it waits (initial) until resume starts it.
    if (!paused) oal().alSourcePlay(voice.source);
    voices.push_back(std::move(voice));
  }

  // Frees a place for the voice when every place is taken: false when the
  // voice itself is the one that yields.
  bool make_room(const Voice& voice) {
    if (voices.size() < options.max_voices) return true;
    // With no places allowed the list is empty, and the search below would have no element to
    // return.
    if (options.max_voices == 0) return false;
    const auto yields = std::min_element(voices.begin(), voices.end(), [this](const Voice& a, const Voice& b) {
      const float la = loudness(a), lb = loudness(b);
      return la != lb ? la < lb : a.order < b.order;
    });
    // On a tie the new sound wins: at 0.5 against a quietest voice of 0.5 it takes the place, at
    // 0.4 it is dropped.
    if (loudness(voice) < loudness(*yields)) return false;
    stop_voice(*yields);
    erase_stopped();
    return true;
  }

  void stop(const AudioEvent::Stop& command) {
    for (Voice& voice : voices) {
      if (voice.emitter == command.emitter && voice.sound == command.sound) stop_voice(voice);
    }
    erase_stopped();
  }

  void note_music() {
    if (music_noted) return;
    music_noted = true;
    log.push_back("sound: music is silent (no decoder for the game's music)");
  }

  void keep_music_bounded() {
    while (music.size() > kKeptMusicTracks) {
      // The map is ordered by handle, so this finds the stopped track with the lowest handle; when
      // none is stopped, the track with the lowest handle goes.
      const auto stopped = std::find_if(music.begin(), music.end(),
                                        [](const auto& entry) { return entry.second.fade_out.has_value(); });
      music.erase(stopped != music.end() ? stopped : music.begin());
    }
  }

  void take(script::Vm& vm, const AudioEvent& event) {
    std::visit(core::Overload{
                   [&](const AudioEvent::Play& command) { play(vm, command); },
                   [&](const AudioEvent::Stop& command) { stop(command); },
                   [&](const AudioEvent::Music& command) {
                     note_music();
                     // A handle used again replaces its track, and the empty last field clears any
                     // earlier fade-out.
                     music[command.handle] = {command.song, command.fade_in, command.looping, command.stab, {}};
                     keep_music_bounded();
                   },
                   [&](const AudioEvent::StopMusic& command) {
                     note_music();
                     if (auto track = music.find(command.handle); track != music.end()) {
                       track->second.fade_out = command.fade_out;
                     }
                   },
                   [&](const AudioEvent::StopAllMusic& command) {
                     note_music();
                     for (auto& entry : music) {
                       // A track already stopped keeps the fade-out it was given first, whereas
                       // StopMusic above overwrites it.
                       if (!entry.second.fade_out) entry.second.fade_out = command.fade_out;
                     }
                   },
               },
               event.command);
  }

  // Finished sounds let go of their sources; the others follow their
  // emitters and the listener.
  void refresh(script::Vm& vm) {
    for (Voice& voice : voices) {
      // Checked before the Location read below, which needs an emitter that still exists.
      if (voice.emitter && !emitter_alive(vm, *voice.emitter)) {
        stop_voice(voice);
        continue;
      }
      if (!still_playing(voice)) {
        stop_voice(voice);
        continue;
      }
      if (voice.emitter && voice.placed) {
        voice.location = world::get_float_vector_property(vm, *voice.emitter, "Location");
      }
      place(voice);
    }
    erase_stopped();
  }
};

std::string silent_line(const std::string& reason) { return fmt::format("sound: the run is silent ({})", reason); }

SoundPlayer::SoundPlayer(std::unique_ptr<State> state) : state_(std::move(state)) {}
// The moves and the destructor are defined here because State is incomplete in the header. A
// moved-from player has no state, hence the null checks in the methods below.
SoundPlayer::SoundPlayer(SoundPlayer&&) noexcept = default;
SoundPlayer& SoundPlayer::operator=(SoundPlayer&&) noexcept = default;
SoundPlayer::~SoundPlayer() = default;

core::Result<SoundPlayer, std::string> SoundPlayer::open_loopback(SoundPlayerOptions options) {
  QV7_TRY(OutputDeviceHandle device, open_loopback_device());
  return SoundPlayer(std::make_unique<State>(std::move(device), options));
}

core::Result<SoundPlayer, std::string> SoundPlayer::open_default(SoundPlayerOptions options) {
  QV7_TRY(OutputDeviceHandle device, open_default_device());
  return SoundPlayer(std::make_unique<State>(std::move(device), options));
}

void SoundPlayer::update(script::Vm& vm, const core::Camera& listener) {
  if (!state_ || !state_->device) return;
  State& s = *state_;
  make_current(*s.device);
  s.note_world(vm);
  s.listener = listener_frame(listener);
  // Places freed by sounds that ended are free for this tick's commands.
  s.refresh(vm);
  // Commands run in queue order, so a Play followed by a Stop of the same sound and emitter in one
  // tick leaves nothing playing.
  for (const AudioEvent& event : s.new_events(vm)) s.take(vm, event);
}

std::vector<std::int16_t> SoundPlayer::render_tick() {
  if (!state_ || !state_->device || !is_loopback(*state_->device)) return {};
  make_current(*state_->device);
  // 800 frames of two channels make 1600 samples, one sixtieth of a second.
  std::vector<std::int16_t> out(std::size_t{kFramesPerTick} * kMixChannels);
  render_frames(*state_->device, out, kFramesPerTick);
  return out;
}

void SoundPlayer::pause() {
  if (!state_ || !state_->device || state_->paused) return;
  State& s = *state_;
  make_current(*s.device);
  s.paused = true;
  // Pausing has no effect on a source that has ended or not yet started, so resume can still tell
  // those states apart.
  for (const Voice& voice : s.voices) oal().alSourcePause(voice.source);
  pause_device(*s.device);
}

void SoundPlayer::resume() {
  if (!state_ || !state_->device || !state_->paused) return;
  State& s = *state_;
  make_current(*s.device);
  s.paused = false;
  resume_device(*s.device);
  // The paused sounds go on where they were; those played while paused start.
  for (const Voice& voice : s.voices) {
    ALint state = AL_STOPPED;
    oal().alGetSourcei(voice.source, AL_SOURCE_STATE, &state);
    // A stopped source is left alone, because playing it again would restart the sound from its
    // beginning.
    if (state == AL_PAUSED || state == AL_INITIAL) oal().alSourcePlay(voice.source);
  }
}

bool SoundPlayer::paused() const { return state_ && state_->paused; }

// The state itself stays, so the log lines, the music tracks and the decode count can still be
// read afterwards.
void SoundPlayer::close() {
  if (state_) state_->release();
}

std::vector<std::string> SoundPlayer::take_log_lines() {
  if (!state_) return {};
  return std::exchange(state_->log, {});
}

// Counts the voices held, paused ones included; one that ended since the last update counts until
// refresh drops it.
std::size_t SoundPlayer::playing() const { return state_ ? state_->voices.size() : 0; }
std::uint64_t SoundPlayer::decodes() const { return state_ ? state_->cache.decodes() : 0; }

const std::map<std::uint32_t, MusicTrack>& SoundPlayer::music() const {
  // The function returns a reference, so a player without state needs an empty map that outlives
  // the call.
  static const std::map<std::uint32_t, MusicTrack> none;
  return state_ ? state_->music : none;
}

}  // namespace qv7::sound
