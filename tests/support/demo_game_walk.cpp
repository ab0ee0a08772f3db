// The demo game's walking: Engine's share (the properties the ground
// movement reads and writes, and the events it sends, each doing nothing
// until a game class answers it) and the game's (DemoPawn walks; DemoWalker
// and its controller walk the course and log every event).

#include "support/demo_game_walk.h"

#include <cstdint>
#include <string_view>
#include <vector>

#include "support/demo_game.h"
#include "support/demo_game_anim.h"
#include "support/demo_game_parts.h"
#include "support/demo_game_play.h"
#include "support/demo_game_tags.h"

namespace qv7::testing::demo {
namespace {

using P = PropertyType;

// The size of a vector or rotator a context expression yields.
constexpr std::uint8_t kWalkStructSize = 12;

// Yaw of the two headings of the course: along +x and along -x.
constexpr std::int32_t kHeadingEast = 0;
constexpr std::int32_t kHeadingWest = 32768;

// The walkers' movement numbers.
constexpr float kWalkerGroundSpeed = 400.0f;
constexpr float kWalkerAccelRate = 2000.0f;
constexpr float kPlayerGroundSpeed = 440.0f;
constexpr float kPlayerAccelRate = 2048.0f;
constexpr float kStepOffsetHeight = 20.0f;
constexpr float kStepOffsetWidth = 40.0f;
constexpr std::uint8_t kPhysWalkingMode = 1;

// The walker's schedule: each leg faces a heading, accelerates along it and
// sleeps; after the last leg it stands still.
struct WalkLeg {
  std::int32_t yaw;
  float accel_x;
  float seconds;
};
// East over the step, up the ramp, across the platform and off its far
// edge onto the floor; then back west into the platform's wall.
constexpr WalkLeg kWalkerLegs[] = {
    {kHeadingEast, kWalkerAccelRate, 1.1f},
    {kHeadingWest, -kWalkerAccelRate, 0.6f},
};

// The walker: one log line per event; every climb is refused. It wears the
// animated figure (add_walker_anim).
void add_walker(ScriptPackageWriter& w, ObjRef engine_pawn, ObjRef engine_actor, ObjRef vector) {
  const ObjRef walker = w.add_class({.name = "DemoWalker", .super = engine_pawn, .class_flags = kClassFlags});
  const ObjRef hit_wall = w.add_function(
      walker, {.name = "HitWall", .params = {param("HitNormal", P::Struct, vector), param("Wall", P::Object, engine_actor)}});
  {
    BytecodeAssembler a = w.assembler();
    log_self_and(a, " hits the wall of ", hit_wall + 2);
    a.return_nothing();
    w.set_script(hit_wall, a.finish());
  }
  const ObjRef landed = w.add_function(walker, {.name = "Landed", .params = {param("HitNormal", P::Struct, vector)}});
  {
    BytecodeAssembler a = w.assembler();
    log_self(a, " lands");
    a.return_nothing();
    w.set_script(landed, a.finish());
  }
  const ObjRef falling = w.add_function(walker, {.name = "Falling"});
  {
    BytecodeAssembler a = w.assembler();
    log_self(a, " falls");
    a.return_nothing();
    w.set_script(falling, a.finish());
  }
  const ObjRef mount = w.add_function(
      walker, {.name = "Mount",
               .params = {param("Delta", P::Struct, vector), param("Ledge", P::Object, engine_actor)},
               .return_type = ret(P::Bool)});
  {
    BytecodeAssembler a = w.assembler();
    log_self_and(a, " refuses to climb ", mount + 2);
    a.return_().bool_false();
    a.return_nothing();
    w.set_script(mount, a.finish());
  }
  w.set_defaults(walker,
                 {float_tag(w, "CollisionRadius", 25.0f), float_tag(w, "CollisionHeight", 44.0f),
                  bool_tag(w, "bCollideWorld", true), bool_tag(w, "bCollideActors", true),
                  bool_tag(w, "bBlockActors", true), bool_tag(w, "bBlockPlayers", true),
                  byte_tag(w, "Physics", kPhysWalkingMode), float_tag(w, "GroundSpeed", kWalkerGroundSpeed),
                  float_tag(w, "AccelRate", kWalkerAccelRate), bool_tag(w, "bCanJump", true),
                  bool_tag(w, "bCanWalkOffLedges", true), float_tag(w, "MaxMountHeight", kWalkerMaxMountHeight)});
  add_walker_anim(w, walker);
}

// The walker's controller: MayFall logs; its auto state walks the legs.
void add_walker_controller(ScriptPackageWriter& w) {
  const ObjRef engine_actor = w.import_class(kDemoEnginePackage, "Actor");
  const ObjRef engine_controller = w.import_class(kDemoEnginePackage, "Controller");
  const ObjRef pawn_of = member_import(w, engine_controller, "ObjectProperty", "Pawn");
  const ObjRef rotation = member_import(w, engine_actor, "StructProperty", "Rotation");
  const ObjRef desired_rotation = member_import(w, engine_actor, "StructProperty", "DesiredRotation");
  const ObjRef acceleration = member_import(w, engine_actor, "StructProperty", "Acceleration");

  const ObjRef controller =
      w.add_class({.name = "DemoWalkerController", .super = engine_controller, .class_flags = kClassFlags});
  const ObjRef may_fall = w.add_function(controller, {.name = "MayFall"});
  {
    BytecodeAssembler a = w.assembler();
    log_self(a, " may fall");
    a.return_nothing();
    w.set_script(may_fall, a.finish());
  }

  const ObjRef walking = w.add_state(controller, {.name = "WalkingTheCourse", .auto_state = true});
  BytecodeAssembler a = w.assembler();
  // Pawn.<member> = <value>
  const auto set_on_pawn = [&](ObjRef member, const BytecodeAssembler::Expr& value) {
    a.let();
    member_of(var(pawn_of), kWalkStructSize, member)(a);
    value(a);
  };
  auto begin = a.label();
  a.bind(begin).line_number(1);
  for (const WalkLeg& leg : kWalkerLegs) {
    for (const ObjRef turn : {rotation, desired_rotation}) {
      set_on_pawn(turn, [=](BytecodeAssembler& b) { b.rotator_const(0, leg.yaw, 0); });
    }
    set_on_pawn(acceleration, [=](BytecodeAssembler& b) { b.vector_const(leg.accel_x, 0, 0); });
    a.native(kSleep).params({[=](BytecodeAssembler& b) { b.float_const(leg.seconds); }});
  }
  set_on_pawn(acceleration, [](BytecodeAssembler& b) { b.vector_const(0, 0, 0); });
  log_self(a, " ends its walk");
  a.stop();
  a.label_table({{w.name("Begin"), begin}}, w.none());
  w.set_script(walking, a.finish());
}

}  // namespace

void add_engine_walk(ScriptPackageWriter& w, const EngineWalkRefs& r) {
  for (const char* vector : {"Velocity", "Acceleration"}) {
    w.add_property(r.actor, {.name = vector, .type = P::Struct, .ref = r.vector});
  }
  w.add_property(r.actor, {.name = "DesiredRotation", .type = P::Struct, .ref = r.rotator});
  empty_event(w, r.actor, "HitWall", {param("HitNormal", P::Struct, r.vector), param("Wall", P::Object, r.actor)});
  empty_event(w, r.actor, "Landed", {param("HitNormal", P::Struct, r.vector)});

  for (const char* flag : {"bIsWalking", "bIsCrouched", "bCanJump", "bCanWalkOffLedges"}) {
    w.add_property(r.pawn, {.name = flag, .type = P::Bool});
  }
  for (const char* number : {"WalkingPct", "CrouchedPct", "AccelRate", "GroundSpeed", "DesiredSpeed", "AirControl",
                             "StepHeight", "StepWidth", "MaxMountHeight"}) {
    w.add_property(r.pawn, {.name = number, .type = P::Float});
  }
  empty_event(w, r.pawn, "Falling");
  // Refused unless a game class accepts the climb.
  const ObjRef mount = w.add_function(
      r.pawn, {.name = "Mount",
               .params = {param("Delta", P::Struct, r.vector), param("Ledge", P::Object, r.actor)},
               .return_type = ret(P::Bool)});
  {
    BytecodeAssembler a = w.assembler();
    a.return_().bool_false();
    a.return_nothing();
    w.set_script(mount, a.finish());
  }

  w.add_property(r.controller, {.name = "MoveTimer", .type = P::Float});
  empty_event(w, r.controller, "MayFall");
}

void add_game_walk(ScriptPackageWriter& w, const GameWalkRefs& r) {
  const ObjRef engine_actor = w.import_class(kDemoEnginePackage, "Actor");
  const ObjRef engine_pawn = w.import_class(kDemoEnginePackage, "Pawn");
  add_walker(w, engine_pawn, engine_actor, r.vector);
  add_walker_controller(w);
  // The player's pawn walks, and may step off its start spot above the
  // floor (it falls the first time it moves).
  w.add_defaults(r.pawn,
                 {byte_tag(w, "Physics", kPhysWalkingMode), float_tag(w, "GroundSpeed", kPlayerGroundSpeed),
                  float_tag(w, "AccelRate", kPlayerAccelRate), float_tag(w, "StepHeight", kStepOffsetHeight),
                  float_tag(w, "StepWidth", kStepOffsetWidth), float_tag(w, "MaxMountHeight", kWalkerMaxMountHeight),
                  bool_tag(w, "bCanJump", true)});
}

}  // namespace qv7::testing::demo
