#pragma once
// The sound command queue and music state (World::audio). No program plays
// sound: the queue is the whole audio output, and the runner reports it.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "core/keyed_hash.h"
#include "core/vec3.h"
#include "script/ids.h"
#include "script/memory_budget.h"

namespace qv7::world {

// A sound object: its package's name and its export index there.
struct SoundRef {
  std::string package;
  std::uint64_t export_index = 0;
  bool operator==(const SoundRef&) const = default;
};

// Package names come from the game's files: keyed.
struct SoundRefHash {
  core::KeyedTextHash text;
  std::size_t operator()(const SoundRef& sound) const {
    return text(sound.package, sound.export_index);
  }
};

// One queued sound command.
struct AudioEvent {
  struct Play {
    SoundRef sound;
    std::optional<script::ObjId> emitter;  // the actor that plays it
    core::Vec3 location;
    std::uint8_t slot = 0;
    float volume = 0.0f;
    float pitch = 0.0f;
    float radius = 0.0f;
    bool no_override = false;
    bool attenuate = false;
    bool no_3d = false;
    std::string who;  // "{name} ({class}, state {state})" of the playing actor
    bool operator==(const Play&) const = default;
  };
  struct Stop {
    SoundRef sound;
    std::optional<script::ObjId> emitter;
    bool operator==(const Stop&) const = default;
  };
  struct Music {
    std::string song;
    std::uint32_t handle = 0;
    float fade_in = 0.0f;  // seconds
    bool looping = false;
    bool stab = false;
    bool operator==(const Music&) const = default;
  };
  struct StopMusic {
    std::uint32_t handle = 0;
    float fade_out = 0.0f;  // seconds
    bool operator==(const StopMusic&) const = default;
  };
  struct StopAllMusic {
    float fade_out = 0.0f;  // seconds
    bool operator==(const StopAllMusic&) const = default;
  };

  std::variant<Play, Stop, Music, StopMusic, StopAllMusic> command;
  bool operator==(const AudioEvent&) const = default;
};

struct AudioState {
  // Commands queued since the runner last drained the list; queue and
  // drain through queue_audio_event and take_audio_events.
  std::vector<AudioEvent> events;
  // What the queued commands' texts take.
  script::ScriptMemoryCharge events_charge;
  // The song of the last Music command; empty for none (StopAllMusic empties it).
  std::string current_music;
  // Sound durations in seconds. Keyed by the sound object rather than its
  // name: two packages may each hold a sound of one name.
  std::unordered_map<SoundRef, float, SoundRefHash> duration_cache;
  // The last music handle given out; incremented before each Music command,
  // so the first handle is 1.
  std::uint32_t next_music_handle = 0;
};

// The queue keeps at most this many commands: a script may play sounds in
// an endless loop, and no program drains the queue while a level runs.
// A real level queues a few hundred.
inline constexpr std::size_t kMaxAudioEvents = 100000;

// Queues the command, counting its texts against the script memory budget;
// past kMaxAudioEvents it is dropped, as the script log drops lines. False,
// with nothing queued, when its texts would pass the budget (a song named
// by a script's text of a mebibyte, in a loop).
bool queue_audio_event(AudioState& audio, AudioEvent event);
// The queued commands, the queue left empty.
std::vector<AudioEvent> take_audio_events(AudioState& audio);

}  // namespace qv7::world
