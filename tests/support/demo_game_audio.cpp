// The demo game's use of the sound natives. Engine gains the Sound class
// (the sound package's objects are of it), every actor's sound volume and
// radius with their defaults, and the natives its actors call: PlaySound,
// GetSoundDuration and PlayMusic, each declared with the arguments the demo
// passes. DemoGameInfo starts its song when it begins play.

#include "support/demo_game_audio.h"

#include "support/demo_game.h"
#include "support/demo_game_parts.h"
#include "support/demo_game_play.h"

namespace qv7::testing::demo {
namespace {

using P = PropertyType;

}  // namespace

ObjRef sound_import(ScriptPackageWriter& w, std::string_view name) {
  return w.import_object(kDemoSoundPackage, kDemoEnginePackage, "Sound", name);
}

void add_engine_audio(ScriptPackageWriter& w, const EngineAudioRefs& r) {
  const ObjRef sound = w.add_class({.name = "Sound", .super = r.object, .class_flags = kClassFlags});
  w.add_property(r.actor, {.name = "TransientSoundVolume", .type = P::Float});
  w.add_property(r.actor, {.name = "TransientSoundRadius", .type = P::Float});
  w.add_function(r.actor, {.name = "PlaySound", .flags = func_flag::kNative, .params = {param("Sound", P::Object, sound)}});
  w.add_function(r.actor, {.name = "GetSoundDuration",
                           .flags = func_flag::kNative,
                           .params = {param("Sound", P::Object, sound)},
                           .return_type = ret(P::Float)});
  w.add_function(r.actor, {.name = "PlayMusic",
                           .flags = func_flag::kNative,
                           .params = {param("Song", P::Str), param("FadeInTime", P::Float)},
                           .return_type = ret(P::Int)});
}

void add_game_audio(ScriptPackageWriter& w, const GameAudioRefs& r) {
  const ObjRef begin = w.add_function(r.game, {.name = "BeginPlay"});
  BytecodeAssembler a = w.assembler();
  a.virtual_call("PlayMusic").params({[](BytecodeAssembler& b) { b.string_const(kDemoSong); },
                                      [](BytecodeAssembler& b) { b.float_const(0.0f); }});
  a.return_nothing();
  w.set_script(begin, a.finish());
}

}  // namespace qv7::testing::demo
