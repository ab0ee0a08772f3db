/*
 * Checks the script natives that start and stop sounds and music and that measure how long a sound
 * lasts. The play and stop calls only append commands to the world's audio queue, so the tests
 * judge them by the records they find there. Sounds are named by package and export index, and
 * come from a kit package whose five exports include some that cannot be measured. Music handles,
 * the current song and the duration cache live in the same audio state and carry over from call to
 * call, so the steps of a test depend on their order.
 */
#include "world/natives/sound_natives.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <string>
#include <vector>

#include "audio/bink_container.h"
#include "audio/wav.h"
#include "package/set.h"
#include "script/objects.h"
#include "script/state.h"
#include "script/vm.h"
#include "support/demo_game.h"
#include "support/scoped_memory_budget.h"
#include "support/world_kit/natives_kit.h"
#include "support/world_kit/sound_kit.h"
#include "world/level/level_natives.h"
#include "world/lib/world.h"
#include "world/lib/world_access.h"

namespace qv7::world {
namespace {

using script::ObjId;
using script::Value;
using testing::KitWorld;
using testing::ObjRef;
using testing::show_result;
using T = testing::PropertyType;
using Strings = std::vector<std::string>;

using testing::kit_drum_file;
using testing::kKitSoundPackage;
constexpr std::uint32_t kRate = testing::kKitSoundRate;

// Owns the world for one test. sound() loads the kit package through the package set and gives the
// script object of one export, which is what the natives take as a sound argument.
struct SoundWorld {
  KitWorld w;
  ObjId sound(std::size_t export_index) {
    auto package = package::package_set_load(w.packages(), std::string(kKitSoundPackage));
    if (!package.ok()) ADD_FAILURE() << package.error().text();
    return w.vm().db.object_for_export(**package, export_index);
  }
  // A reference to the live queue: clearing it empties the world's own queue, and a later call may
  // move its elements.
  std::vector<AudioEvent>& events() { return w.world().audio.events; }
};

// Adds the three float properties, the Humming state and the sound package to the kit parts. All
// of this must come before the build, which turns the parts into the world.
SoundWorld sound_world() {
  testing::ActorKit parts = testing::natives_kit_parts();
  testing::WorldKit& kit = parts.kit;
  for (const char* name : {"TransientSoundVolume", "TransientSoundRadius", "SoundDampening"}) {
    kit.add_property(kit.actor, testing::kit_field(name, T::Float));
  }
  kit.add_state(kit.class_ref("Thing"), {.name = "Humming"});
  kit.add_file(fmt::format("Sounds/{}.uax", kKitSoundPackage), testing::kit_sound_package());
  return {testing::build_natives_world(parts)};
}

// Prints a queued Play as one line for the case table. The override column is the negation of the
// stored no_override, so 1 is what a call without that argument gives. Another kind of command
// yields a text that matches no case.
std::string show_play(const AudioEvent& event) {
  const auto* play = std::get_if<AudioEvent::Play>(&event.command);
  if (!play) return "not a Play";
  return fmt::format("slot {} volume {} pitch {} radius {} override {:d} attenuate {:d} no3d {:d}", play->slot,
                     play->volume, play->pitch, play->radius, !play->no_override, play->attenuate, play->no_3d);
}

TEST(SoundNatives, PlaySoundArgumentsBecomeThePlayFields) {
  SoundWorld s = sound_world();
  KitWorld& w = s.w;
  const ObjId thing = w.add_actor("Thing", "Thing0");
  w.set(thing, "Location", testing::vector_value({1, 2, 3}));
  w.set(thing, "TransientSoundVolume", Value::of_float(0.8f));
  w.set(thing, "TransientSoundRadius", Value::of_float(300.0f));
  const Value beep = Value::of_object(s.sound(0));
  const Value e;  // Empty: an optional argument left out

  // The arguments run sound, slot, volume, no override, radius, pitch, attenuate, no 3D. The
  // queued volume is half the one asked for: the actor's 0.8 gives 0.4 and an explicit 2 gives 1.
  // An Empty keeps the default, but a Bool given as volume or pitch counts as 0. The owned variant
  // differs in that attenuate defaults to false.
  const struct {
    const char* name;
    bool owned;
    std::vector<Value> args;
    const char* expected;
  } cases[] = {
      {"sound only", false, {beep}, "slot 1 volume 0.4 pitch 1 radius 300 override 1 attenuate 1 no3d 0"},
      {"owned, sound only", true, {beep}, "slot 1 volume 0.4 pitch 1 radius 300 override 1 attenuate 0 no3d 0"},
      {"volume 2", false, {beep, e, Value::of_float(2.0f)},
       "slot 1 volume 1 pitch 1 radius 300 override 1 attenuate 1 no3d 0"},
      {"all given", false,
       {beep, Value::of_byte(3), Value::of_int(1), Value::of_bool(true), Value::of_float(50.0f), Value::of_float(1.5f),
        Value::of_bool(false), Value::of_bool(true)},
       "slot 3 volume 0.5 pitch 1.5 radius 50 override 0 attenuate 0 no3d 1"},
      {"empties keep defaults", true, {beep, e, e, e, e, e, e, e},
       "slot 1 volume 0.4 pitch 1 radius 300 override 1 attenuate 0 no3d 0"},
      {"radius 0 and below fall back", false, {beep, e, e, e, Value::of_float(0.0f)},
       "slot 1 volume 0.4 pitch 1 radius 300 override 1 attenuate 1 no3d 0"},
      {"negative radius", false, {beep, e, e, e, Value::of_int(-5)},
       "slot 1 volume 0.4 pitch 1 radius 300 override 1 attenuate 1 no3d 0"},
      {"Bool volume and pitch are 0", false, {beep, e, Value::of_bool(true), e, e, Value::of_bool(true)},
       "slot 1 volume 0 pitch 0 radius 300 override 1 attenuate 1 no3d 0"},
      {"slot as a byte value", false, {beep, Value::of_int(257)},
       "slot 1 volume 0.4 pitch 1 radius 300 override 1 attenuate 1 no3d 0"},
      {"Float attenuate is false", false, {beep, e, e, e, e, e, Value::of_float(1.0f)},
       "slot 1 volume 0.4 pitch 1 radius 300 override 1 attenuate 0 no3d 0"},
  };
  for (const auto& c : cases) {
    // Each case must leave exactly one event, so the one before is dropped first.
    s.events().clear();
    // The native takes a mutable argument list while the case is const, hence the copy.
    std::vector<Value> args = c.args;
    const auto fn = c.owned ? native_play_owned_sound : native_play_sound;
    EXPECT_EQ(show_result(w.vm(), fn(w.vm(), thing, args)), "Empty") << c.name;
    ASSERT_EQ(s.events().size(), 1u) << c.name;
    EXPECT_EQ(show_play(s.events()[0]), c.expected) << c.name;
  }

  // The rest of the record: the sound, who played it and where.
  const auto& play = std::get<AudioEvent::Play>(s.events()[0].command);
  // The queued reference holds the package name in lower case, the form that the duration cache
  // keys use too.
  EXPECT_EQ(play.sound, (SoundRef{"kitsounds", 0}));
  EXPECT_EQ(play.emitter, thing);
  EXPECT_EQ(play.location, (core::Vec3{1, 2, 3}));
  EXPECT_EQ(play.who, "Thing0 (Thing, state )");
  const auto humming = script::find_state(w.vm(), w.cls("Thing"), w.vm().db.intern_name("Humming"));
  ASSERT_TRUE(humming);
  w.vm().db.objects.at(thing).state = *humming;
  std::vector<Value> args{beep};
  // This appends to the queue that play points into, so play must not be read from here on.
  ASSERT_TRUE(native_play_sound(w.vm(), thing, args).ok());
  EXPECT_EQ(std::get<AudioEvent::Play>(s.events().back().command).who, "Thing0 (Thing, state Humming)");

  // Nothing is queued without a package sound or without an actor.
  s.events().clear();
  const ObjId made = w.add_object("Thing", "MadeAtRunTime");
  // No argument, an object without an export, a number and None: the calls succeed and simply
  // queue nothing.
  for (std::vector<Value> bad : {std::vector<Value>{}, std::vector<Value>{Value::of_object(made)},
                                 std::vector<Value>{Value::of_int(1)}, std::vector<Value>{Value::none_object()}}) {
    EXPECT_TRUE(native_play_sound(w.vm(), thing, bad).ok());
  }
  // Here args holds the good sound, so the missing actor alone keeps the queue empty.
  EXPECT_TRUE(native_play_sound(w.vm(), std::nullopt, args).ok());
  EXPECT_TRUE(s.events().empty());
}

TEST(SoundNatives, DampeningThroughTheInstigator) {
  SoundWorld s = sound_world();
  KitWorld& w = s.w;
  const Value beep = Value::of_object(s.sound(0));
  const ObjId pawn = w.add_actor("Pawn", "Pawn0");
  w.set(pawn, "SoundDampening", Value::of_float(0.5f));
  const ObjId gun = w.add_actor("Thing", "Gun");
  w.set(gun, "TransientSoundVolume", Value::of_float(1.0f));
  const ObjId stranger = w.add_actor("Thing", "Stranger");
  // Plays the sound from the actor and reads the volume of the newest event, so the earlier ones
  // need no clearing.
  const auto volume = [&](ObjId actor) {
    std::vector<Value> args{beep};
    EXPECT_TRUE(native_play_sound(w.vm(), actor, args).ok());
    return std::get<AudioEvent::Play>(s.events().back().command).volume;
  };
  // The instigator's own sounds and those of what it owns are dampened.
  w.set(pawn, "TransientSoundVolume", Value::of_float(1.0f));
  w.set(pawn, "Instigator", Value::of_object(pawn));
  // 1.0 is halved to 0.5 as for any sound, then multiplied by the pawn's dampening of 0.5, giving
  // 0.25.
  EXPECT_EQ(volume(pawn), 0.25f);
  w.set(gun, "Instigator", Value::of_object(pawn));
  // The gun has an instigator but no owner yet, so only the halving applies.
  EXPECT_EQ(volume(gun), 0.5f);
  w.set(gun, "Owner", Value::of_object(pawn));
  EXPECT_EQ(volume(gun), 0.25f);
  // Not when it instigated something it does not own, nor for dampening <= 0.
  w.set(gun, "Owner", Value::of_object(stranger));
  EXPECT_EQ(volume(gun), 0.5f);
  w.set(gun, "Owner", Value::of_object(pawn));
  w.set(pawn, "SoundDampening", Value::of_float(0.0f));
  // A dampening of 0 is ignored rather than silencing the sound: the result is 0.5, not 0.
  EXPECT_EQ(volume(gun), 0.5f);
}

TEST(SoundNatives, SoundsOfTheListenerOrWhatItOwnsAreNot3d) {
  SoundWorld s = sound_world();
  KitWorld& w = s.w;
  const Value beep = Value::of_object(s.sound(0));
  const ObjId pc = w.add_actor("PlayerController", "Player0");
  const ObjId pawn = w.add_actor("Pawn", "Pawn0");
  const ObjId camera = w.add_actor("Thing", "Camera");
  w.world().player_controller = pc;
  w.set(pc, "Pawn", Value::of_object(pawn));
  // A chain of eight things each owned by the one before, owned by the pawn.
  std::vector<ObjId> chain;
  for (int i = 0; i < 8; ++i) {
    chain.push_back(w.add_actor("Thing", fmt::format("Owned{}", i)));
    // The new thing is already in the list, so size - 2 is the one before it. Owned6 climbs six
    // steps to Owned0 and a seventh to the pawn; Owned7 needs eight.
    w.set(chain.back(), "Owner", Value::of_object(i == 0 ? pawn : chain[chain.size() - 2]));
  }
  // The owned variant queues an unattenuated sound and the plain one an attenuated sound, which is
  // how the flag picks the case.
  const auto no_3d = [&](ObjId actor, bool owned) {
    std::vector<Value> args{beep};
    EXPECT_TRUE((owned ? native_play_owned_sound : native_play_sound)(w.vm(), actor, args).ok());
    return std::get<AudioEvent::Play>(s.events().back().command).no_3d;
  };
  EXPECT_TRUE(no_3d(pawn, true));   // the pawn, when there is no view target
  EXPECT_FALSE(no_3d(pawn, false)); // attenuated sounds stay 3D
  EXPECT_FALSE(no_3d(camera, true));
  EXPECT_TRUE(no_3d(chain[6], true));   // seven owners up
  EXPECT_FALSE(no_3d(chain[7], true));  // eight is too far
  // A view target takes the pawn's place as listener, so the two answers swap.
  w.set(pc, "ViewTarget", Value::of_object(camera));
  EXPECT_TRUE(no_3d(camera, true));
  EXPECT_FALSE(no_3d(pawn, true));
  // Without a player controller there is no listener to compare with, and the camera's sound is 3D
  // again.
  w.world().player_controller.reset();
  EXPECT_FALSE(no_3d(camera, true));
}

TEST(SoundNatives, StopSoundAndMusic) {
  SoundWorld s = sound_world();
  KitWorld& w = s.w;
  const ObjId thing = w.add_actor("Thing", "Thing0");
  // Shows the result followed by the first argument as the call left it, since finding the current
  // music answers by writing into that argument.
  const auto run = [&](script::NativeFn fn, std::vector<Value> args) {
    const std::string r = show_result(w.vm(), fn(w.vm(), thing, args));
    return args.empty() ? r : r + " " + testing::show_value(w.vm(), args[0]);
  };
  std::vector<Value> beep{Value::of_object(s.sound(1))};
  ASSERT_TRUE(native_stop_sound(w.vm(), thing, beep).ok());
  ASSERT_TRUE(native_stop_sound(w.vm(), std::nullopt, beep).ok());
  EXPECT_EQ(run(native_play_music, {Value::of_str("Intro"), Value::of_float(2.0f)}), "Int(1) Str(\"Intro\")");
  // The integer 0 is accepted as the time and the two Bools fill the last two fields. Handles
  // count up from 1, so this song gets 2.
  EXPECT_EQ(run(native_play_music, {Value::of_str("Battle"), Value::of_int(0), Value::of_bool(false), Value::of_bool(true)}),
            "Int(2) Str(\"Battle\")");
  EXPECT_EQ(run(native_find_current_music, {Value::of_str("old")}), "Empty Str(\"Battle\")");
  EXPECT_EQ(run(native_stop_music, {Value::of_int(2), Value::of_float(1.5f)}), "Empty Int(2)");
  // Stopping song 2 by its handle leaves its name as the current music; stopping all music is what
  // clears it.
  EXPECT_EQ(run(native_find_current_music, {Value()}), "Empty Str(\"Battle\")");
  EXPECT_EQ(run(native_stop_all_music, {Value::of_float(3.0f)}), "Empty Float(3.0)");
  EXPECT_EQ(run(native_find_current_music, {Value()}), "Empty Str(\"\")");
  // A call without arguments still uses up a handle and queues a song with an empty name, time 0
  // and the default flags true and false.
  EXPECT_EQ(run(native_play_music, {}), "Int(3)");
  EXPECT_EQ(run(native_stop_music, {}), "Empty");
  EXPECT_EQ(run(native_stop_all_music, {}), "Empty");
  EXPECT_EQ(run(native_find_current_music, {}), "Empty");

  // Nine commands in call order. The four searches for the current music add none.
  const std::vector<AudioEvent> expected = {
      {AudioEvent::Stop{{"kitsounds", 1}, thing}},
      {AudioEvent::Stop{{"kitsounds", 1}, std::nullopt}},
      {AudioEvent::Music{"Intro", 1, 2.0f, true, false}},
      {AudioEvent::Music{"Battle", 2, 0.0f, false, true}},
      {AudioEvent::StopMusic{2, 1.5f}},
      {AudioEvent::StopAllMusic{3.0f}},
      {AudioEvent::Music{"", 3, 0.0f, true, false}},
      {AudioEvent::StopMusic{0, 0.0f}},
      {AudioEvent::StopAllMusic{0.0f}},
  };
  EXPECT_EQ(s.events(), expected);
}

// Nothing drains the queue while a level runs: it keeps its first
// kMaxAudioEvents commands, and music named by a text that would pass the
// script memory budget fails its call with nothing queued.
TEST(SoundNatives, TheQueueIsBoundedInCommandsAndInBytes) {
  SoundWorld s = sound_world();
  KitWorld& w = s.w;
  const std::int64_t start = script::script_memory_used();
  // One call more than the queue holds. That last call succeeds too, but its command is dropped,
  // so the newest one kept carries kMaxAudioEvents - 1.
  for (std::size_t i = 0; i <= kMaxAudioEvents; ++i) {
    std::vector<Value> args{Value::of_int(static_cast<std::int32_t>(i))};
    ASSERT_TRUE(native_stop_music(w.vm(), std::nullopt, args).ok());
  }
  ASSERT_EQ(s.events().size(), kMaxAudioEvents);
  EXPECT_EQ(s.events().back(), (AudioEvent{AudioEvent::StopMusic{kMaxAudioEvents - 1, 0.0f}}));
  // Queued commands count as script memory, and taking them gives it all back, down to the
  // starting figure.
  EXPECT_GT(script::script_memory_used(), start);
  EXPECT_EQ(take_audio_events(w.world().audio).size(), kMaxAudioEvents);
  EXPECT_EQ(script::script_memory_used(), start);

  const std::string song(100000, 's');
  // Leaves 1000 bytes above the starting use, far less than the 100000 characters of the song
  // name. The error names the whole limit, not this margin.
  const testing::ScopedMemoryBudget budget(start + 1000);
  std::vector<Value> args{Value::of_str(song)};
  const script::NativeResult r = native_play_music(w.vm(), std::nullopt, args);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().text(), fmt::format("script memory limit of {} bytes reached in Actor.PlayMusic", start + 1000));
  EXPECT_TRUE(s.events().empty());
}

TEST(SoundNatives, DurationsByFormatAndFromTheCache) {
  SoundWorld s = sound_world();
  KitWorld& w = s.w;
  const ObjId thing = w.add_actor("Thing", "Thing0");
  const auto duration = [&](Value sound) {
    std::vector<Value> args{std::move(sound)};
    return show_result(w.vm(), native_get_sound_duration(w.vm(), thing, args));
  };
  // The objects are gathered up front because s.sound() would load the package again after its
  // cache is cleared below.
  const std::vector<Value> sounds = {Value::of_object(s.sound(0)), Value::of_object(s.sound(1)),
                                     Value::of_object(s.sound(2)), Value::of_object(s.sound(3)),
                                     Value::of_object(s.sound(4))};
  EXPECT_EQ(duration(sounds[0]), "Float(0.5)");
  // Bink rounds up to whole frames: its own probe says how long.
  const std::optional<float> drum = audio::bink_duration(kit_drum_file());
  ASSERT_TRUE(drum);
  EXPECT_GT(*drum, 0.2f);
  EXPECT_EQ(duration(sounds[1]), show_result(w.vm(), Value::of_float(*drum)));
  EXPECT_EQ(duration(sounds[2]), "Float(0.0)");  // neither wav nor bik
  EXPECT_EQ(duration(sounds[3]), "Float(0.0)");  // a wav that does not measure
  EXPECT_EQ(duration(sounds[4]), "Float(0.0)");  // the format's case counts
  EXPECT_EQ(duration(Value::of_int(3)), "Float(0.0)");
  // Five sounds give five entries, the three that measured 0 included; the number passed as a
  // sound adds none.
  EXPECT_EQ(w.world().audio.duration_cache.size(), 5u);
  EXPECT_EQ(w.world().audio.duration_cache.at({"kitsounds", 2}), 0.0f);

  // With the package gone from the set, the answers come from the cache.
  package::package_set_clear_cache(w.packages());
  EXPECT_EQ(duration(sounds[0]), "Float(0.5)");
  EXPECT_EQ(duration(sounds[2]), "Float(0.0)");
  // The new world starts with an empty cache and the package is gone, so even the sound that
  // measured 0.5 now answers 0.
  w.attach_fresh_world();
  EXPECT_EQ(duration(sounds[0]), "Float(0.0)");
}

TEST(SoundNatives, LoadedSoundsAreBoundByThePackageFile) {
  SoundWorld s = sound_world();
  const std::optional<LoadedSound> beep = load_sound_export(s.w.vm(), {"KitSounds", 0});
  ASSERT_TRUE(beep);
  EXPECT_EQ(beep->format, "wav");
  // The header plus kRate bytes of samples: at two bytes a sample and kRate samples a second, that
  // is the 0.5 the duration test expects.
  EXPECT_EQ(beep->bytes.size(), audio::kWavHeaderSize + kRate);
  // An index past the exports, an unknown package and an export of another kind all give an empty
  // result.
  EXPECT_FALSE(load_sound_export(s.w.vm(), {"KitSounds", 99}));
  EXPECT_FALSE(load_sound_export(s.w.vm(), {"NoSuchPackage", 0}));
  EXPECT_FALSE(load_sound_export(s.w.vm(), {"Engine", 0}));  // not a sound
}

TEST(SoundNatives, RegisteredByTheLevelLoadOverTheTablesNoOp) {
  SoundWorld s = sound_world();
  KitWorld& w = s.w;
  register_level_natives(w.vm());
  // The table is keyed by class and function name in lower case. Comparing function pointers shows
  // which native is bound, not merely that the key exists.
  const auto& natives = w.vm().plain_natives;
  EXPECT_EQ(natives.at("actor.stopallmusic"), &native_stop_all_music);
  EXPECT_EQ(natives.at("actor.playsound"), &native_play_sound);
  EXPECT_EQ(natives.at("actor.playownedsound"), &native_play_owned_sound);
  EXPECT_EQ(natives.at("actor.findcurrentmusic"), &native_find_current_music);

  const ObjId thing = w.add_actor("Thing", "Thing0");
  // The actor is made first, while there is still a world to hold it. After this the eight natives
  // must report the missing world as an error, even those that otherwise let bad arguments pass.
  w.detach_world();
  for (script::NativeFn fn : {native_play_sound, native_play_owned_sound, native_stop_sound, native_get_sound_duration,
                              native_play_music, native_stop_music, native_stop_all_music, native_find_current_music}) {
    std::vector<Value> args{Value::of_object(s.sound(0))};
    EXPECT_EQ(show_result(w.vm(), fn(w.vm(), thing, args)), "error: no world loaded");
  }
}

}  // namespace
}  // namespace qv7::world
