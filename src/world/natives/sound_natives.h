#pragma once
// The sound natives of class Actor. They turn the scripts' sound and music
// requests into commands queued in the World's audio state (no program
// plays sound), keep the current song, and answer sound durations from the
// sound data in the packages.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "world/lib/audio_state.h"
#include "world/natives/native_support.h"

namespace qv7::world {

// The sound a native argument names: a set Object value whose object comes
// from a package export. None for anything else.
std::optional<SoundRef> sound_arg_name(script::Vm& vm, const script::Value& arg);

// A sound export's format name ("wav", "bik", ...) and a copy of its
// embedded file.
struct LoadedSound {
  std::string format;
  std::vector<std::uint8_t> bytes;
};
// The sound's package loaded by name and its export decoded. None when the
// package does not load, the export is not a sound, or the sound's byte
// range does not lie within the package file.
std::optional<LoadedSound> load_sound_export(script::Vm& vm, const SoundRef& sound);

// PlaySound / PlayOwnedSound(sound, slot, volume, no override, radius,
// pitch, attenuate, no 3D): queues a Play command for the calling actor.
// Attenuation is on by default for PlaySound and off for PlayOwnedSound.
// The sound is heard without 3D placement when the listener (the player's
// view target, else its pawn) is the actor or one of its first seven owners.
script::NativeResult play_actor_sound(script::Vm& vm, std::optional<script::ObjId> self,
                                      std::span<script::Value> args, bool default_attenuate);
QV7_WORLD_NATIVE(native_play_sound);
QV7_WORLD_NATIVE(native_play_owned_sound);
// StopSound(sound): queues a Stop command for the sound and the caller.
QV7_WORLD_NATIVE(native_stop_sound);
// GetSoundDuration(sound): seconds of a "wav" or "bik" sound, 0 for
// anything else; every answer, failures included, is kept per sound.
QV7_WORLD_NATIVE(native_get_sound_duration);
// PlayMusic(song, fade in, looping, stab): queues a Music command under a
// new handle (1 for the first) and answers the handle.
QV7_WORLD_NATIVE(native_play_music);
// StopMusic(handle, fade out): queues a StopMusic command; the current song
// stays what it was.
QV7_WORLD_NATIVE(native_stop_music);
// StopAllMusic(fade out): queues a StopAllMusic command and forgets the song.
QV7_WORLD_NATIVE(native_stop_all_music);
// FindCurrentMusic(out song).
QV7_WORLD_NATIVE(native_find_current_music);

// Registers the eight under their Actor names; run after the world natives,
// so StopAllMusic replaces the table's no-op.
void register_sound_natives(script::Vm& vm);

}  // namespace qv7::world
