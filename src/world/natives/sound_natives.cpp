/*
 * Turns the scripts' sound and music calls into events on the World's audio queue; nothing here
 * plays audio itself. A sound argument is reduced to a package name and export index, and one that
 * leads to no exported object makes the call do nothing or answer 0. PlaySound and PlayOwnedSound
 * share play_actor_sound and differ only in the default for attenuation. The World's audio state
 * also holds the duration cache, the music handle counter and the current song, which the natives
 * share.
 */
#include "world/natives/sound_natives.h"

#include <fmt/format.h>

#include "audio/bink_container.h"
#include "audio/wav.h"
#include "script/native_args.h"
#include "script/objects.h"
#include "script/vm.h"
#include "world/lib/export_object.h"
#include "world/lib/property_access.h"
#include "world/lib/world.h"
#include "world/lib/world_access.h"

namespace qv7::world {
namespace {

using script::ObjId;
using script::Value;
using script::ValueTag;

constexpr std::size_t kSoundArg = 0;
constexpr std::size_t kSlotArg = 1;
constexpr std::size_t kVolumeArg = 2;
constexpr std::size_t kNoOverrideArg = 3;
constexpr std::size_t kSoundRadiusArg = 4;
constexpr std::size_t kPitchArg = 5;
constexpr std::size_t kAttenuateArg = 6;
constexpr std::size_t kNo3dArg = 7;

constexpr std::uint8_t kDefaultSlot = 1;
constexpr float kVolumeScale = 0.5f;
// The listener is looked for among the actor and this many of its owners.
constexpr int kListenerOwnerDepth = 7;

// The actor's name, class and state, as the queue's readers show who played.
std::string sound_player_text(script::Vm& vm, ObjId actor) {
  // An actor without a state gets an empty state name, so the text still has all its parts, as in
  // "Door0 (Door, state )".
  const std::optional<script::EntryIndex> state = vm.db.objects.at(actor).state;
  const std::string_view state_name =
      state ? vm.db.name_text_or_bad(vm.db.entry(*state).name) : std::string_view();
  return fmt::format("{} ({}, state {})", script::object_name(vm.db, actor), class_name_text(vm, actor),
                     state_name);
}

// Whether the player hears the actor as itself: the listener is the actor
// or one of its nearest owners.
bool listener_owns(script::Vm& vm, ObjId actor) {
  const std::optional<ObjId> controller = existing_object(vm, world_of(vm).player_controller);
  if (!controller) return false;
  // What the player is looking through comes first; the Pawn counts only when there is no
  // ViewTarget.
  std::optional<ObjId> listener = property_object(vm, *controller, "ViewTarget");
  if (!listener) listener = property_object(vm, *controller, "Pawn");
  if (!listener) return false;
  std::optional<ObjId> at = actor;
  // Step 0 tests the actor itself and steps 1 to 7 its owners, eight objects at most. The bound
  // also ends the walk if the Owner links form a circle.
  for (int step = 0; step <= kListenerOwnerDepth && at; ++step) {
    if (*at == *listener) return true;
    at = property_object(vm, *at, "Owner");
  }
  return false;
}

float dampened_volume(script::Vm& vm, ObjId actor, float volume) {
  const std::optional<ObjId> instigator = property_object(vm, actor, "Instigator");
  if (!instigator) return volume;
  // Dampening applies only to a sound made by the instigator itself or by something it directly
  // owns; other actors it set off keep their volume.
  if (*instigator != actor && property_object(vm, actor, "Owner") != instigator) return volume;
  const float dampening = script::arg_float(property_ref(vm, *instigator, "SoundDampening"));
  // Zero or a negative value means no dampening rather than silence. A volume of 0.6 with a
  // dampening of 0.5 becomes 0.3.
  return dampening > 0.0f ? volume * dampening : volume;
}

float sound_seconds(const std::optional<LoadedSound>& sound) {
  if (!sound) return 0.0f;
  // Stays empty for a format other than the two below or when the duration cannot be read, and
  // then counts as 0 seconds.
  std::optional<float> seconds;
  if (sound->format == "wav") {
    seconds = audio::wav_duration(sound->bytes);
  } else if (sound->format == "bik") {
    seconds = audio::bink_duration(sound->bytes);
  }
  return seconds.value_or(0.0f);
}

}  // namespace

std::optional<SoundRef> sound_arg_name(script::Vm& vm, const Value& arg) {
  const std::optional<ObjId> object = existing_object(vm, script::arg_object(arg));
  if (!object) return std::nullopt;
  const std::optional<script::PackageKey>& key = vm.db.objects.at(*object).export_key;
  // An object without an export key cannot be named by package and index, so there is nothing the
  // queue could refer to.
  if (!key) return std::nullopt;
  return SoundRef{std::string(key->package_name()), key->export_index};
}

std::optional<LoadedSound> load_sound_export(script::Vm& vm, const SoundRef& sound) {
  std::optional<ExportNative> decoded = read_named_export(vm, sound.package, sound.export_index);
  if (!decoded) return std::nullopt;
  const assets::Sound* data = assets::native_as<assets::Sound>(decoded->data);
  // The export can be read and still be something other than a sound.
  if (!data) return std::nullopt;
  const std::vector<std::uint8_t>& file = decoded->package->data;
  const std::uint64_t offset = data->data.offset;
  const std::uint64_t length = data->data.length;
  // Tested by subtraction, because offset plus length could wrap round. In a file of 1000 bytes,
  // offset 900 leaves 100, so a length of 200 is refused; the first test keeps the subtraction
  // from going below zero.
  if (offset > file.size() || length > file.size() - offset) return std::nullopt;
  const auto first = file.begin() + static_cast<std::ptrdiff_t>(offset);
  // The bytes are copied out, so the result does not depend on the decoded package, which ends
  // with this function.
  return LoadedSound{data->format, std::vector<std::uint8_t>(first, first + static_cast<std::ptrdiff_t>(length))};
}

script::NativeResult play_actor_sound(script::Vm& vm, std::optional<ObjId> self, std::span<Value> args,
                                      bool default_attenuate) {
  QV7_TRY_VOID(require_world(vm));
  const std::optional<ObjId> actor = existing_object(vm, self);
  if (args.empty() || !actor) return Value();
  std::optional<SoundRef> sound = sound_arg_name(vm, args[kSoundArg]);
  // Settled before any event is built: a call without a usable sound queues nothing and is not an
  // error.
  if (!sound) return Value();

  AudioEvent::Play play;
  play.sound = std::move(*sound);
  play.emitter = actor;
  play.location = get_float_vector_property(vm, *actor, "Location");
  float volume = script::arg_float(property_ref(vm, *actor, "TransientSoundVolume"));
  // An argument that was given wins even when it is 0; only a missing one leaves the actor's own
  // volume.
  if (script::arg_given(args, kVolumeArg)) volume = script::arg_float(args[kVolumeArg]);
  const float transient_radius = script::arg_float(property_ref(vm, *actor, "TransientSoundRadius"));
  play.radius = script::arg_given(args, kSoundRadiusArg) ? script::arg_float(args[kSoundRadiusArg]) : transient_radius;
  // Unlike the volume, a radius of 0, a negative one or a NaN falls back to the actor's value. The
  // negated test is what catches the NaN.
  if (!(play.radius > 0.0f)) play.radius = transient_radius;
  // Applied after the choice above, so an explicit volume is dampened just like the actor's own.
  volume = dampened_volume(vm, *actor, volume);
  play.who = sound_player_text(vm, *actor);
  play.attenuate = script::arg_given(args, kAttenuateArg) ? script::arg_bool(args[kAttenuateArg]) : default_attenuate;
  play.no_3d = script::bool_arg(args, kNo3dArg);
  // A sound the listener makes itself has no direction to be heard from. This is mostly the
  // PlayOwnedSound path, where attenuation is off unless the script asks for it.
  if (!play.attenuate && !play.no_3d && listener_owns(vm, *actor)) play.no_3d = true;
  // The last step for the volume: an argument of 0.8 with a dampening of 0.5 gives 0.4, and 0.2 is
  // queued.
  play.volume = volume * kVolumeScale;
  play.slot = script::arg_given(args, kSlotArg) ? script::arg_byte(args[kSlotArg]) : kDefaultSlot;
  play.no_override = script::bool_arg(args, kNoOverrideArg);
  play.pitch = script::arg_given(args, kPitchArg) ? script::arg_float(args[kPitchArg]) : 1.0f;
  (void)queue_audio_event(world_of(vm).audio, {std::move(play)});
  return Value();
}

script::NativeResult native_play_sound(script::Vm& vm, std::optional<ObjId> self, std::span<Value> args) {
  return play_actor_sound(vm, self, args, true);
}

script::NativeResult native_play_owned_sound(script::Vm& vm, std::optional<ObjId> self,
                                             std::span<Value> args) {
  return play_actor_sound(vm, self, args, false);
}

script::NativeResult native_stop_sound(script::Vm& vm, std::optional<ObjId> self, std::span<Value> args) {
  QV7_TRY_VOID(require_world(vm));
  std::optional<SoundRef> sound = sound_arg_name(vm, script::native_arg(args, kSoundArg));
  // Only the sound has to resolve. The calling object goes along when it exists and is left empty
  // otherwise.
  if (sound) {
    (void)queue_audio_event(world_of(vm).audio,
                            {AudioEvent::Stop{std::move(*sound), existing_object(vm, self)}});
  }
  return Value();
}

script::NativeResult native_get_sound_duration(script::Vm& vm, std::optional<ObjId>, std::span<Value> args) {
  QV7_TRY_VOID(require_world(vm));
  const std::optional<SoundRef> sound = sound_arg_name(vm, script::native_arg(args, kSoundArg));
  if (!sound) return Value::of_float(0.0f);
  {
    // This reference ends with the block. The load below works on the whole vm, so the audio state
    // is fetched afresh for the insert.
    const AudioState& audio = world_of(vm).audio;
    if (auto cached = audio.duration_cache.find(*sound); cached != audio.duration_cache.end()) {
      return Value::of_float(cached->second);
    }
  }
  const float seconds = sound_seconds(load_sound_export(vm, *sound));
  // A failed load is stored as 0 too, so a sound that cannot be read is not loaded again at every
  // call.
  world_of(vm).audio.duration_cache.emplace(*sound, seconds);
  return Value::of_float(seconds);
}

script::NativeResult native_play_music(script::Vm& vm, std::optional<ObjId>, std::span<Value> args) {
  QV7_TRY_VOID(require_world(vm));
  constexpr std::size_t kSongArg = 0, kFadeInArg = 1, kLoopingArg = 2, kStabArg = 3;
  AudioEvent::Music music;
  music.song = script::arg_str(script::native_arg(args, kSongArg));
  music.fade_in = script::float_arg(args, kFadeInArg);
  // Music loops unless the script says otherwise, whereas a missing stab argument counts as false.
  music.looping = script::arg_given(args, kLoopingArg) ? script::arg_bool(args[kLoopingArg]) : true;
  music.stab = script::bool_arg(args, kStabArg);
  AudioState& audio = world_of(vm).audio;
  // The song is a script's text: queued, it stays until the queue drains.
  if (!script::script_memory_fits(sizeof(AudioEvent) + 2 * music.song.size())) {
    // Refused before the counter or the current song changes, so a failed call leaves the audio
    // state alone. The song is counted twice because both the event and current_music hold it.
    return core::Err{script::script_memory_limit_error("Actor.PlayMusic")};
  }
  music.handle = ++audio.next_music_handle;
  // Copied here because the event, with its song, is moved into the queue below.
  audio.current_music = music.song;
  const std::uint32_t handle = music.handle;
  (void)queue_audio_event(audio, {std::move(music)});
  // The handle is a counter: as an Int it wraps like one.
  return Value::of_int(static_cast<std::int32_t>(handle));
}

script::NativeResult native_stop_music(script::Vm& vm, std::optional<ObjId>, std::span<Value> args) {
  QV7_TRY_VOID(require_world(vm));
  // Undoes the cast made by PlayMusic: handle 4294967295 reaches the script as -1 and becomes
  // 4294967295 again. The current song's name is not touched.
  const auto handle = static_cast<std::uint32_t>(script::int_arg(args, 0));
  (void)queue_audio_event(world_of(vm).audio, {AudioEvent::StopMusic{handle, script::float_arg(args, 1)}});
  return Value();
}

script::NativeResult native_stop_all_music(script::Vm& vm, std::optional<ObjId>, std::span<Value> args) {
  QV7_TRY_VOID(require_world(vm));
  AudioState& audio = world_of(vm).audio;
  // Only this native empties the name, so FindCurrentMusic gives the empty text until the next
  // PlayMusic.
  audio.current_music.clear();
  (void)queue_audio_event(audio, {AudioEvent::StopAllMusic{script::float_arg(args, 0)}});
  return Value();
}

// Answers through its first argument; the return value stays Empty.
script::NativeResult native_find_current_music(script::Vm& vm, std::optional<ObjId>, std::span<Value> args) {
  QV7_TRY_VOID(require_world(vm));
  (void)script::set_out(args, 0, Value::of_str(world_of(vm).audio.current_music));
  return Value();
}

// Binds each function to the class and name scripts call it by; the text must match the script
// declaration, as nothing here checks it.
void register_sound_natives(script::Vm& vm) {
  script::register_native(vm, "Actor.PlaySound", &native_play_sound);
  script::register_native(vm, "Actor.PlayOwnedSound", &native_play_owned_sound);
  script::register_native(vm, "Actor.StopSound", &native_stop_sound);
  script::register_native(vm, "Actor.GetSoundDuration", &native_get_sound_duration);
  script::register_native(vm, "Actor.PlayMusic", &native_play_music);
  script::register_native(vm, "Actor.StopMusic", &native_stop_music);
  script::register_native(vm, "Actor.StopAllMusic", &native_stop_all_music);
  script::register_native(vm, "Actor.FindCurrentMusic", &native_find_current_music);
}

}  // namespace qv7::world
