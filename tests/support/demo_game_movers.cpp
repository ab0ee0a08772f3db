// The demo game's moving things. Engine's actors gain a spin rate, the
// latent FinishInterpolation and the event a mover sends to what it
// overlaps; its movers gain their keys, their progress and their events.
// The game has a lift that rests at each of its two keys and glides between
// them, playing its hum as it sets off and saying which key it reached and
// playing the hum there (it says once, when it begins play, how long that
// sound lasts); a pawn that rides on it; a prop that
// spins; and the player's pawn takes any climb it is offered, staying in a
// state named "Mounting" for a little over a second while it climbs.

#include "support/demo_game_movers.h"

#include "support/demo_game.h"
#include "support/demo_game_audio.h"
#include "support/demo_game_parts.h"
#include "support/demo_game_play.h"
#include "support/demo_game_tags.h"

namespace qv7::testing::demo {
namespace {

using P = PropertyType;

void sleep_for(BytecodeAssembler& a, float seconds) {
  a.native(kSleep).params({[=](BytecodeAssembler& b) { b.float_const(seconds); }});
}

// DemoLift: MoveToKey(K) sets a move to key K up, the auto state rests,
// moves up, waits for the key, rests and moves down again, for ever, and
// KeyFrameReached says which key the lift reached.
ObjRef add_lift(ScriptPackageWriter& w) {
  const ObjRef actor = w.import_class(kDemoEnginePackage, "Actor");
  const ObjRef mover = w.import_class(kDemoEnginePackage, "Mover");
  const auto member = [&](ObjRef owner, std::string_view kind, std::string_view name) {
    return member_import(w, owner, kind, name);
  };
  const ObjRef location = member(actor, "StructProperty", "Location");
  const ObjRef rotation = member(actor, "StructProperty", "Rotation");
  const ObjRef interpolating = member(actor, "BoolProperty", "bInterpolating");
  const ObjRef old_pos = member(mover, "StructProperty", "OldPos");
  const ObjRef old_rot = member(mover, "StructProperty", "OldRot");
  const ObjRef key_num = member(mover, "ByteProperty", "KeyNum");
  const ObjRef phys_alpha = member(mover, "FloatProperty", "PhysAlpha");
  const ObjRef phys_rate = member(mover, "FloatProperty", "PhysRate");

  const ObjRef lift = w.add_class({.name = "DemoLift", .super = mover, .class_flags = kClassFlags});
  const ObjRef move_to_key = w.add_function(lift, {.name = "MoveToKey", .params = {param("K", P::Byte)}});
  const ObjRef hum = sound_import(w, kLiftSound);
  write_body(w, move_to_key, [=](BytecodeAssembler& a) {
    a.virtual_call("PlaySound").params({[=](BytecodeAssembler& b) { b.object_const(hum); }});
    a.let().instance(old_pos).instance(location);
    a.let().instance(old_rot).instance(rotation);
    a.let().instance(key_num).local(move_to_key + 1);
    a.let().instance(phys_alpha).float_const(0.0f);
    a.let().instance(phys_rate).float_const(kLiftRate);
    a.let_bool().instance(interpolating).bool_true();
  });
  write_body(w, w.add_function(lift, {.name = "KeyFrameReached"}), [=](BytecodeAssembler& a) {
    log_joined(a, "lift at key ", [=](BytecodeAssembler& b) { b.primitive_cast(kByteToStr).instance(key_num); });
    a.virtual_call("PlaySound").params({[=](BytecodeAssembler& b) { b.object_const(hum); }});
  });
  write_body(w, w.add_function(lift, {.name = "PostBeginPlay"}), [=](BytecodeAssembler& a) {
    log_joined(a, "lift sound lasts ", [=](BytecodeAssembler& b) {
      b.primitive_cast(kFloatToStr).virtual_call("GetSoundDuration").params(
          {[=](BytecodeAssembler& c) { c.object_const(hum); }});
    });
  });

  const ObjRef running = w.add_state(lift, {.name = "Running", .auto_state = true});
  BytecodeAssembler a = w.assembler();
  const auto move_to = [&](std::uint8_t key) {
    a.virtual_call("MoveToKey").params({[=](BytecodeAssembler& b) { b.byte_const(key); }});
    a.virtual_call("FinishInterpolation").end_parms();
  };
  const auto begin = a.label();
  a.bind(begin).line_number(1);
  sleep_for(a, kLiftRest);
  move_to(1);
  sleep_for(a, kLiftRest);
  move_to(0);
  a.jump(begin);
  a.stop();
  a.label_table({{w.name("Begin"), begin}}, w.none());
  w.set_script(running, a.finish());

  w.set_defaults(lift, {byte_tag(w, "Physics", kLiftPhysics), byte_tag(w, "MoverGlideType", 1),
                        bool_tag(w, "bCollideActors", true), bool_tag(w, "bBlockActors", true),
                        bool_tag(w, "bBlockPlayers", true),
                        float_tag(w, "TransientSoundRadius", kLiftSoundRadius)});
  return lift;
}

// DemoRider: a pawn without a controller or physics of its own, carried by
// whatever it stands on.
void add_rider(ScriptPackageWriter& w) {
  const ObjRef rider = w.add_class(
      {.name = "DemoRider", .super = w.import_class(kDemoEnginePackage, "Pawn"), .class_flags = kClassFlags});
  w.set_defaults(rider, {byte_tag(w, "Physics", 0), float_tag(w, "CollisionRadius", kRiderRadius),
                         float_tag(w, "CollisionHeight", kRiderHeight), bool_tag(w, "bCollideActors", true),
                         bool_tag(w, "bBlockActors", true), bool_tag(w, "bCollideWorld", true)});
}

// DemoSpinner: a prop turning about its vertical axis.
void add_spinner(ScriptPackageWriter& w) {
  const ObjRef spinner = w.add_class(
      {.name = "DemoSpinner", .super = w.import_class(kDemoEnginePackage, "Actor"), .class_flags = kClassFlags});
  w.set_defaults(spinner, {byte_tag(w, "Physics", kSpinnerPhysics),
                           rotator_tag(w, "RotationRate", 0, kSpinnerYawRate, 0)});
}

// The player's pawn takes a climb and climbs for kMountingSeconds; while
// it climbs it takes no other.
void add_pawn_climb(ScriptPackageWriter& w, ObjRef pawn, ObjRef vector) {
  const ObjRef actor = w.import_class(kDemoEnginePackage, "Actor");
  const auto mount = [&](ObjRef owner, bool accept) {
    write_body(w,
               w.add_function(owner, {.name = "Mount",
                                      .params = {param("Delta", P::Struct, vector), param("Ledge", P::Object, actor)},
                                      .return_type = ret(P::Bool)}),
               [=](BytecodeAssembler& a) {
                 if (accept) {
                   a.virtual_call("GotoState").params({[](BytecodeAssembler& b) { b.name_const("Mounting"); }});
                   a.return_().bool_true();
                 } else {
                   a.return_().bool_false();
                 }
               });
  };
  mount(pawn, true);
  const ObjRef mounting = w.add_state(pawn, {.name = "Mounting"});
  mount(mounting, false);
  BytecodeAssembler a = w.assembler();
  const auto begin = a.label();
  a.bind(begin).line_number(1);
  sleep_for(a, kMountingSeconds);
  a.virtual_call("GotoState").params({[](BytecodeAssembler& b) { b.name_const("None"); }});
  a.stop();
  a.label_table({{w.name("Begin"), begin}}, w.none());
  w.set_script(mounting, a.finish());
}

}  // namespace

void add_engine_movers(ScriptPackageWriter& w, const EngineMoverRefs& r) {
  w.add_property(r.actor, {.name = "RotationRate", .type = P::Struct, .ref = r.rotator});
  w.add_property(r.actor, {.name = "bInterpolating", .type = P::Bool});
  w.add_function(r.actor, {.name = "FinishInterpolation", .flags = func_flag::kNative});
  empty_event(w, r.actor, "EncroachedBy", {param("Other", P::Object, r.actor)});

  w.add_property(r.mover, {.name = "bUseShortestRotation", .type = P::Bool});
  w.add_property(r.mover, {.name = "PhysAlpha", .type = P::Float});
  w.add_property(r.mover, {.name = "PhysRate", .type = P::Float});
  w.add_property(r.mover, {.name = "MoverGlideType", .type = P::Byte});
  w.add_property(r.mover, {.name = "KeyNum", .type = P::Byte});
  for (const char* name : {"OldPos", "BasePos"}) w.add_property(r.mover, {.name = name, .type = P::Struct, .ref = r.vector});
  for (const char* name : {"OldRot", "BaseRot"}) {
    w.add_property(r.mover, {.name = name, .type = P::Struct, .ref = r.rotator});
  }
  w.add_property(r.mover, {.name = "KeyPos", .type = P::Struct, .array_dim = kMoverKeyCount, .ref = r.vector});
  w.add_property(r.mover, {.name = "KeyRot", .type = P::Struct, .array_dim = kMoverKeyCount, .ref = r.rotator});
  empty_event(w, r.mover, "KeyFrameReached");
  const ObjRef encroaching = w.add_function(
      r.mover, {.name = "EncroachingOn", .params = {param("Other", P::Object, r.actor)}, .return_type = ret(P::Bool)});
  write_body(w, encroaching, [](BytecodeAssembler& a) { a.return_().bool_false(); });
}

GameMovers add_game_movers(ScriptPackageWriter& w, const GameMoverRefs& r) {
  const GameMovers movers{.lift = add_lift(w)};
  add_rider(w);
  add_spinner(w);
  add_pawn_climb(w, r.pawn, r.vector);
  return movers;
}

}  // namespace qv7::testing::demo
