/*
 * Table and single tests for the natives that change an actor's placement, collision, physics,
 * timer, base and opacity. The tables feed run_cases, which builds a new world for each case, sets
 * properties, calls the native and compares the answer, the properties and the script log as
 * printed text. Tests that need a second actor, collision geometry or state kept in the World,
 * such as timers and opacity, build their worlds themselves. Natives are called directly with an
 * argument list, with no bytecode involved.
 */
#include "world/natives/actor_state_natives.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "script/state.h"
#include "script/value_readers.h"
#include "script/vm.h"
#include "support/collision_geometry.h"
#include "support/world_kit/natives_kit.h"
#include "world/lib/world.h"

namespace qv7::world {
namespace {

using script::ObjId;
using script::Value;
using testing::KitWorld;
using Lines = std::vector<std::string>;
using Props = std::vector<std::pair<std::string, Value>>;
using Shown = std::vector<std::pair<std::string, std::string>>;

Value vec(float x, float y, float z) { return Value::vector(x, y, z); }

// The script log's lines appended since `from`.
Lines log_since(KitWorld& w, std::size_t from) {
  const std::vector<std::string>& log = w.vm().script_log;
  return Lines(log.begin() + static_cast<std::ptrdiff_t>(from), log.end());
}

// One call of a native on a fresh Thing: the properties set before, the
// arguments, then the answer and the properties read after. Every case
// also runs without an object, which must change nothing and answer
// `without_object`.
struct StateCase {
  // Printed with each failed check, since all cases of a table share the same assertion lines.
  const char* what;
  script::NativeFn native;
  Props before;
  std::vector<Value> args;
  // Compared with the text of show_result, so the type counts as well as the value: "Bool(true)"
  // differs from "Int(1)", and "Empty" means that no value was returned.
  std::string answer;
  // Only the properties named here are read back; an empty list checks the answer and the log
  // alone.
  Shown after;
  std::string without_object;
  // Left out, this still demands something: the call must not log a line.
  Lines log = {};
};

void run_cases(const std::vector<StateCase>& cases) {
  for (const StateCase& c : cases) {
    KitWorld w = testing::natives_kit();
    const ObjId thing = w.add_actor("Thing", "Thing0");
    for (const auto& [name, value] : c.before) w.set(thing, name, value);
    // Taken after the setup, so only lines logged by the call itself are compared.
    const std::size_t log_start = w.vm().script_log.size();

    // A native takes its arguments as a mutable list, while the case is const. The second call
    // gets its own copy too, so it never sees changes made by the first.
    std::vector<Value> args = c.args;
    EXPECT_EQ(testing::show_result(w.vm(), c.native(w.vm(), thing, args)), c.answer) << c.what;
    for (const auto& [name, value] : c.after) {
      EXPECT_EQ(testing::show_value(w.vm(), w.get(thing, name)), value) << c.what << ": " << name;
    }
    EXPECT_EQ(log_since(w, log_start), c.log) << c.what;

    std::vector<Value> again = c.args;
    EXPECT_EQ(testing::show_result(w.vm(), c.native(w.vm(), std::nullopt, again)), c.without_object) << c.what;
  }
}

TEST(ActorStateNatives, PropertyWritesAndAnswers) {
  const Value none = Value::none_object();
  // Conversions worth knowing: SetDrawType gets 258, which is 0x102, and keeps the low byte 2; Int
  // 7 counts as true, yet a Float 1.0 given to SetCollision ends as false. SetCollision leaves a
  // property alone when its argument is missing or Empty. MoveSmooth answers true for a zero
  // delta, but false when a real delta has no effect: floats near 1e9 lie 64 apart, so adding
  // 0.001 rounds back to the same position. Without an object the moves still answer true, while
  // FarMoveActor and Destroy answer false.
  run_cases({
      {"SetRotation stores its argument as given", native_set_rotation, {},
       {Value::rotator(1, 2, 3)}, "Bool(true)", {{"Rotation", "Struct(Int(1), Int(2), Int(3))"}},
       "Bool(true)"},
      {"SetCollisionSize writes floats", native_set_collision_size, {},
       {Value::of_int(20), Value::of_byte(44)}, "Bool(true)",
       {{"CollisionRadius", "Float(20.0)"}, {"CollisionHeight", "Float(44.0)"}}, "Bool(true)"},
      {"SetDrawScale", native_set_draw_scale, {}, {Value::of_int(3)}, "Empty",
       {{"DrawScale", "Float(3.0)"}}, "Empty"},
      {"SetDrawType takes the low byte", native_set_draw_type, {}, {Value::of_int(258)}, "Empty",
       {{"DrawType", "Byte(2)"}}, "Empty"},
      {"SetOwner keeps an unset Object", native_set_owner, {{"Owner", Value::of_object(ObjId{1})}},
       {none}, "Empty", {{"Owner", "Object(None)"}}, "Empty"},
      {"SetOwner of a non-object clears", native_set_owner,
       {{"Owner", Value::of_object(ObjId{1})}}, {Value::of_int(5)}, "Empty", {{"Owner", "Object(None)"}},
       "Empty"},
      {"OnlyAffectPawns", native_only_affect_pawns, {}, {Value::of_int(7)}, "Empty",
       {{"bOnlyAffectPawns", "Bool(true)"}}, "Empty"},
      {"SetRelativeLocation", native_set_relative_location, {}, {vec(1, 2, 3)}, "Bool(true)",
       {{"RelativeLocation", "Struct(Float(1.0), Float(2.0), Float(3.0))"}}, "Bool(true)"},
      {"SetRelativeRotation", native_set_relative_rotation, {}, {Value::rotator(4, 5, 6)},
       "Bool(true)", {{"RelativeRotation", "Struct(Int(4), Int(5), Int(6))"}}, "Bool(true)"},
      {"SetDrawScale3D", native_set_draw_scale_3d, {}, {vec(2, 2, 2)}, "Empty",
       {{"DrawScale3D", "Struct(Float(2.0), Float(2.0), Float(2.0))"}}, "Empty"},
      {"SetCollision with one argument leaves the others", native_set_collision,
       {{"bBlockActors", Value::of_bool(true)}, {"bBlockPlayers", Value::of_bool(true)}},
       {Value::of_bool(true)}, "Empty",
       {{"bCollideActors", "Bool(true)"}, {"bBlockActors", "Bool(true)"},
        {"bBlockPlayers", "Bool(true)"}},
       "Empty"},
      {"SetCollision skips an Empty argument", native_set_collision,
       {{"bCollideActors", Value::of_bool(true)}, {"bBlockActors", Value::of_bool(true)}},
       {Value(), Value::of_int(0), Value::of_float(1.0f)}, "Empty",
       {{"bCollideActors", "Bool(true)"}, {"bBlockActors", "Bool(false)"},
        {"bBlockPlayers", "Bool(false)"}},
       "Empty"},
      {"GetRenderBoundingSphere adds the radius to a four-member Location",
       native_get_render_bounding_sphere,
       {{"Location", Value::of_struct({Value::of_float(1), Value::of_float(2),
                                       Value::of_float(3), Value::of_int(4)})},
        {"CollisionRadius", Value::of_float(9)}},
       {}, "Struct(Float(1.0), Float(2.0), Float(3.0), Int(4), Float(9.0))", {}, "Empty"},
      {"GetRenderBoundingSphere of a non-struct Location", native_get_render_bounding_sphere,
       {{"Location", Value::of_int(1)}, {"CollisionRadius", Value::of_float(9)}}, {},
       "Struct(Float(9.0))", {}, "Empty"},
      {"FarMoveActor without checks, testing only, changes nothing", native_far_move_actor,
       {{"Location", vec(1, 1, 1)}},
       {vec(50, 0, 0), Value::of_bool(true), Value::of_bool(true)}, "Bool(true)",
       {{"Location", "Struct(Float(1.0), Float(1.0), Float(1.0))"}}, "Bool(false)"},
      {"FarMoveActor without checks stores the destination unconverted", native_far_move_actor,
       {{"Location", vec(1, 1, 1)}},
       {Value::of_struct({Value::of_int(7)}), Value::of_bool(false), Value::of_bool(true)},
       "Bool(true)", {{"Location", "Struct(Int(7))"}}, "Bool(false)"},
      {"Move without world collision adds the delta", native_move, {{"Location", vec(1, 2, 3)}},
       {vec(10, 0, -3)}, "Bool(true)",
       {{"Location", "Struct(Float(11.0), Float(2.0), Float(0.0))"}}, "Bool(true)"},
      {"MoveSmooth with a zero delta is done", native_move_smooth, {{"Location", vec(1, 2, 3)}},
       {vec(0, 0, 0)}, "Bool(true)", {{"Location", "Struct(Float(1.0), Float(2.0), Float(3.0))"}},
       "Bool(true)"},
      {"MoveSmooth that got nowhere", native_move_smooth, {{"Location", vec(1e9f, 0, 0)}},
       {vec(0.001f, 0, 0)}, "Bool(false)", {}, "Bool(true)"},
      {"Destroy refuses a static actor", native_destroy, {{"bStatic", Value::of_bool(true)}}, {},
       "Bool(false)", {}, "Bool(false)"},
  });
}

TEST(ActorStateNatives, SetPhysics) {
  // AttachTag names the actors whose mode changes are logged.
  const Value tag = Value::of_name(script::Name{1});
  // The first case carries an AttachTag, so the missing log line also shows that setting the
  // current mode again ends early. The mode is cut to a byte: Float 258.0 becomes 2. Mode 5 clears
  // Velocity and Acceleration, mode 2 leaves Velocity as it was. The log line gives the old mode,
  // then the new one.
  run_cases({
      {"the same mode writes nothing", native_set_physics,
       {{"Physics", Value::of_byte(2)}, {"Velocity", vec(5, 0, 0)}, {"AttachTag", tag}},
       {Value::of_int(2)}, "Empty",
       {{"Physics", "Byte(2)"}, {"Velocity", "Struct(Float(5.0), Float(0.0), Float(0.0))"}},
       "Empty"},
      {"rotating zeroes the motion", native_set_physics,
       {{"Physics", Value::of_byte(1)}, {"Velocity", vec(5, 0, 0)},
        {"Acceleration", vec(0, 0, -1)}},
       {Value::of_byte(5)}, "Empty",
       {{"Physics", "Byte(5)"},
        {"Velocity", "Struct(Float(0.0), Float(0.0), Float(0.0))"},
        {"Acceleration", "Struct(Float(0.0), Float(0.0), Float(0.0))"}},
       "Empty"},
      {"Float 258.0 is falling, which keeps the velocity", native_set_physics,
       {{"Physics", Value::of_byte(1)}, {"Velocity", vec(5, 0, 0)}},
       {Value::of_float(258.0f)}, "Empty",
       {{"Physics", "Byte(2)"}, {"Velocity", "Struct(Float(5.0), Float(0.0), Float(0.0))"}},
       "Empty"},
      {"an attached actor logs its change", native_set_physics,
       {{"Physics", Value::of_byte(1)}, {"AttachTag", tag}}, {Value::of_byte(4)}, "Empty",
       {{"Physics", "Byte(4)"}}, "Empty", {"physics: Thing0 1 -> 4"}},
      {"an AttachTag of None logs nothing", native_set_physics,
       {{"Physics", Value::of_byte(1)}, {"AttachTag", Value::of_name(script::kNoneName)}},
       {Value::of_byte(4)}, "Empty", {{"Physics", "Byte(4)"}}, "Empty"},
  });
}

TEST(ActorStateNatives, SetPhysicsDetachesOnlyForSelfMovingModes) {
  // The detaching modes form no range: 10 and 14 let go of the base, while 9 and 15 beside them
  // keep it.
  const struct {
    std::uint8_t mode;
    bool detached;
  } cases[] = {{2, true}, {14, true}, {10, true}, {5, false}, {1, false}, {9, false}, {15, false}};
  for (const auto& c : cases) {
    KitWorld w = testing::natives_kit();
    const ObjId floor = w.add_actor("Thing", "Floor");
    const ObjId rider = w.add_actor("Thing", "Rider");
    // Written straight to the property, so the rider starts out based without a SetBase call.
    w.set(rider, "Base", Value::of_object(floor));
    std::vector<Value> args{Value::of_byte(c.mode)};
    ASSERT_TRUE(native_set_physics(w.vm(), rider, args).ok());
    // The braces turn the byte into an int; streamed as it is, it would print as a character.
    EXPECT_EQ(testing::show_value(w.vm(), w.get(rider, "Base")), c.detached ? "Object(None)" : "Floor")
        << int{c.mode};
  }
}

// A rate of zero or below removes the timer, running or not. Any other rate here replaces it
// whole, with the first two fields both set to the new rate, and a missing second argument means
// no looping. Whether a call is logged depends on the class name, not on the actor's:
// RirizavIdazTimer logs, while RirizavIda, the start of the same name, does not. A logged class
// also logs the call that stops its timer.
TEST(ActorStateNatives, SetTimer) {
  const struct {
    const char* class_name;
    std::optional<Timer> running;
    std::vector<Value> args;
    std::optional<Timer> after;
    Lines log;
  } cases[] = {
      {"Thing", std::nullopt, {Value::of_float(0.0f)}, std::nullopt, {}},
      {"Thing", Timer{2.0f, 0.5f, true}, {Value::of_float(-1.0f)}, std::nullopt, {}},
      // A running timer restarts from the new rate.
      {"Thing", Timer{2.0f, 0.5f, false}, {Value::of_float(1.5f), Value::of_bool(true)},
       Timer{1.5f, 1.5f, true}, {}},
      {"Thing", std::nullopt, {Value::of_int(2)}, Timer{2.0f, 2.0f, false}, {}},
      {"RirizavIdazTimer", std::nullopt, {Value::of_float(0.25f), Value::of_bool(true)},
       Timer{0.25f, 0.25f, true}, {"SetTimer 0.25 looping true on RirizavIdazTimer"}},
      {"RirizavIda", std::nullopt, {Value::of_float(1.0f)}, Timer{1.0f, 1.0f, false}, {}},
      {"TheCombatManagerX", std::nullopt, {Value::of_float(0.0f)}, std::nullopt,
       {"SetTimer 0 looping false on TheCombatManagerX"}},
  };
  for (const auto& c : cases) {
    testing::ActorKit parts = testing::natives_kit_parts();
    // The class has to be in the kit before the world is built from it, so the parts are fetched
    // here instead of a finished world.
    parts.kit.add_class({.name = c.class_name});
    KitWorld w = testing::build_natives_world(parts);
    const ObjId actor = w.add_actor(c.class_name, "Timed");
    // Put straight into the World's table, so the starting state does not depend on the native
    // under test.
    if (c.running) w.world().timers[actor] = *c.running;
    const std::size_t log_start = w.vm().script_log.size();
    std::vector<Value> args = c.args;
    ASSERT_TRUE(native_set_timer(w.vm(), actor, args).ok());
    const Timer* found = w.world().timers.find(actor);
    // Turns "no entry" into nullopt, so a removed timer and one that never started compare alike.
    const std::optional<Timer> after = found == nullptr ? std::nullopt : std::optional<Timer>(*found);
    EXPECT_EQ(after, c.after) << c.class_name;
    EXPECT_EQ(log_since(w, log_start), c.log) << c.class_name;
  }
}

TEST(ActorStateNatives, MovesStoppedByAWall) {
  // Solid ground below z = 0 and a solid wall beyond x = 256.
  constexpr float kWallX = 256.0f;
  KitWorld w = testing::natives_kit();
  w.world().collision = new_collision_world(
      testing::share(testing::bsp_block_grid(0, 0, kWallX, 2, 1, {false, true})));
  const ObjId pawn = w.add_actor("Pawn", "Pawn0");
  // With radius 25 the cylinder's side is at x = 225, 31 units short of the wall.
  testing::place_cylinder(w, pawn, {200, 64, 100}, 25, 44);
  // Needed for the wall to count: the Move case without world collision in the table above simply
  // adds its delta.
  w.set(pawn, "bCollideWorld", Value::of_bool(true));

  // The full step would put the centre at x = 300. Contact comes at 256 - 25 = 231, and the pawn
  // has to stop short of that.
  std::vector<Value> into_wall{vec(100, 0, 0)};
  // False does not mean that nothing moved: Move answers false for a step cut short, and the
  // checks below show that x did grow.
  EXPECT_EQ(testing::show_result(w.vm(), native_move(w.vm(), pawn, into_wall)), "Bool(false)");
  const float at_wall = script::arg_vector(w.get(pawn, "Location")).x;
  EXPECT_GT(at_wall, 200.0f);
  EXPECT_LT(at_wall, kWallX - 25.0f);

  // Pressed straight into the wall it gets nowhere; along it, it moves.
  std::vector<Value> again{vec(10, 0, 0)};
  EXPECT_EQ(testing::show_result(w.vm(), native_move_smooth(w.vm(), pawn, again)), "Bool(false)");
  // The wall takes the x part and the y part survives, from 64 to 74. Unlike Move, MoveSmooth
  // answers true here although part of the delta was lost.
  std::vector<Value> along{vec(10, 10, 0)};
  EXPECT_EQ(testing::show_result(w.vm(), native_move_smooth(w.vm(), pawn, along)), "Bool(true)");
  EXPECT_EQ(script::arg_vector(w.get(pawn, "Location")).y, 74.0f);
}

TEST(ActorStateNatives, SetTimerKeepsANanRate) {
  KitWorld w = testing::natives_kit();
  const ObjId thing = w.add_actor("Thing", "Thing0");
  // Comparisons of NaN with zero are all false, so it is neither a rate at or below zero nor one
  // above it. This pins down which way it falls: the timer is stored.
  std::vector<Value> args{Value::of_float(std::numeric_limits<float>::quiet_NaN())};
  ASSERT_TRUE(native_set_timer(w.vm(), thing, args).ok());
  ASSERT_TRUE(w.world().timers.contains(thing));
  // NaN is unequal even to itself, so an equality check could never pass.
  EXPECT_TRUE(std::isnan(w.world().timers.at(thing).rate));
}

TEST(ActorStateNatives, SetBaseNotifiesOnlyWithItsThirdArgument) {
  for (const bool notify : {false, true}) {
    KitWorld w = testing::natives_kit();
    const ObjId floor = w.add_actor("Thing", "Floor");
    const ObjId rider = w.add_actor("Thing", "Rider");
    // Argument 1 is never read, whatever it holds.
    std::vector<Value> args{Value::of_object(floor), Value::of_bool(true), Value::of_bool(notify)};
    ASSERT_TRUE(native_set_base(w.vm(), rider, args).ok());
    EXPECT_EQ(testing::show_value(w.vm(), w.get(rider, "Base")), "Floor");
    // Attach is sent to the new base, with the rider as its argument, whether or not notification
    // is asked for. BaseChange goes to the rider and has to come after it.
    Lines expected{"Floor.Attach(Rider)"};
    if (notify) expected.push_back("Rider.BaseChange()");
    EXPECT_EQ(w.event_lines(), expected);
  }
}

TEST(ActorStateNatives, SetOpacityDefaultsToOpaque) {
  KitWorld w = testing::natives_kit();
  const ObjId thing = w.add_actor("Thing", "Thing0");
  std::vector<Value> half{Value::of_float(0.5f)};
  ASSERT_TRUE(native_set_opacity(w.vm(), thing, half).ok());
  EXPECT_EQ(w.world().opacity.at(thing), 0.5f);
  std::vector<Value> none;
  // A missing argument is not skipped as in SetCollision: it writes 1.0 over the 0.5 from the call
  // before.
  ASSERT_TRUE(native_set_opacity(w.vm(), thing, none).ok());
  EXPECT_EQ(w.world().opacity.at(thing), 1.0f);
}

TEST(ActorStateNatives, FinishInterpolationWaitsForTheKeyOnlyWhileInterpolating) {
  for (const bool interpolating : {false, true}) {
    KitWorld w = testing::natives_kit();
    const ObjId mover = w.add_actor("Mover", "Mover0");
    w.set(mover, "bInterpolating", Value::of_bool(interpolating));
    // A wait of 5 seconds is already in place, so both outcomes show that the native replaces
    // whatever the actor was waiting for.
    w.vm().latent_waits.insert_or_assign(mover,
                                         script::LatentWait{script::LatentWait::Sleep{5.0f}});
    std::vector<Value> none;
    ASSERT_TRUE(native_finish_interpolation(w.vm(), mover, none).ok());
    const script::LatentWait& wait = w.vm().latent_waits.at(mover);
    if (interpolating) {
      // get_if answers null when the wait holds another alternative, so the assertion must come
      // before the pointer is used.
      const auto* named = std::get_if<script::LatentWait::Other>(&wait.wait);
      ASSERT_NE(named, nullptr);
      EXPECT_EQ(named->event, "interpolation");
    } else {
      const auto* sleep = std::get_if<script::LatentWait::Sleep>(&wait.wait);
      ASSERT_NE(sleep, nullptr);
      // Zero, not the 5 seconds set above: with no interpolation running, the old sleep is
      // replaced by one that has no time left.
      EXPECT_EQ(sleep->seconds, 0.0f);
    }
  }
}

}  // namespace
}  // namespace qv7::world
