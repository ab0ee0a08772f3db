// Controllers turning their pawns toward their focus, and the rotation and
// landing waits.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "script/state.h"
#include "script/value_readers.h"
#include "script/vm.h"
#include "support/world_kit/ai_kit.h"
#include "world/lib/world.h"
#include "world/nav/controller_moves.h"

namespace qv7 {
namespace {

using core::Vec3;
using script::ObjId;
using script::Value;
using testing::AiActors;
using testing::KitWorld;

// Builds the struct form in which the tests store rotations: three ints in pitch, yaw, roll order.
// The order matters, because the expectations written as text read the fields by position. Nothing
// is wrapped here, so a yaw of -100 is stored as -100.
Value rotator(std::int32_t pitch, std::int32_t yaw, std::int32_t roll) {
  return Value::of_struct({Value::of_int(pitch), Value::of_int(yaw), Value::of_int(roll)});
}

// Rendering the value as text lets one comparison check the type tags as well as the numbers: an
// Int that turned into a Float would fail too.
std::string shown(KitWorld& w, ObjId object, std::string_view property) {
  return testing::show_value(w.vm(), w.get(object, property));
}

// Units the Parts' way: f32 atan2 scaled, halves away from zero, low 16 bits.
std::int32_t expected_units(float y, float x) {
  // The factor is 65536 / (2 * pi), so a full turn is 65536 units. For (40, 30) the angle is
  // 0.9273 rad, which gives 9672.
  const float units = std::round(std::atan2(y, x) * 10430.378f);
  // The float goes through a signed int first, because converting a negative float straight to
  // unsigned is undefined. The mask then wraps it: atan2(-100, 100) gives -8192, which becomes
  // 57344.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::int32_t>(units)) & 0xFFFFu);
}

TEST(ControllerRotation, AimsThePawnAtItsFocusOrFocalPoint) {
  const struct {
    const char* label;
    Vec3 focal;
    bool focus_actor;  // a Thing at `focal` as Focus instead
    // With 1 the wanted pitch is 0 although the focal point lies higher; the rows with 2 and 4
    // keep the computed pitch.
    std::uint8_t physics;
    // Pitch is measured against the horizontal distance: {30, 40, 50} is 50 away on the ground and
    // 50 up, so expected_units(50, 50) gives 8192.
    std::int32_t pitch;
    std::int32_t yaw;
  } cases[] = {
      {"ahead", {100, 0, 0}, false, 2, 0, 0},
      {"behind wraps to 32768", {-100, 0, 0}, false, 2, 0, 32768},
      {"to -y reads 49152", {0, -100, 0}, false, 2, 0, 49152},
      {"up and to the side", {30, 40, 50}, false, 2, expected_units(50, 50), expected_units(40, 30)},
      {"walking pawns keep pitch 0", {30, 40, 50}, false, 1, 0, expected_units(40, 30)},
      {"looking down", {100, 0, -100}, false, 4, expected_units(-100, 100), 0},
      {"a Focus actor wins over FocalPoint", {0, 100, 0}, true, 2, 0, 16384},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    KitWorld w = testing::ai_kit();
    const AiActors ai = testing::add_controlled_pawn(w, "Sentry", "Bot", {0, 0, 0});
    w.set(ai.pawn, "Physics", Value::of_byte(c.physics));
    // Three different non-zero values, so the copy that ends up on the controller can't be
    // mistaken for the computed aim.
    w.set(ai.pawn, "Rotation", rotator(1, 2, 3));
    if (c.focus_actor) {
      const ObjId thing = w.add_actor("Thing", "Target");
      w.set(thing, "Location", testing::vector_value(c.focal));
      w.set(ai.controller, "Focus", Value::of_object(thing));
      // This point lies behind the pawn and would give yaw 32768, so the expected 16384 can only
      // come from the Focus actor.
      w.set(ai.controller, "FocalPoint", testing::vector_value({-100, 0, 0}));
    } else {
      w.set(ai.controller, "FocalPoint", testing::vector_value(c.focal));
    }
    world::tick_controller_rotation(w.vm(), ai.controller);
    const script::Rotator want = script::arg_rotator(w.get(ai.pawn, "DesiredRotation"));
    EXPECT_EQ(want, (script::Rotator{c.pitch, c.yaw, 0}));
    // The controller takes the pawn's current Rotation, not the DesiredRotation worked out in the
    // same call.
    EXPECT_EQ(shown(w, ai.controller, "Rotation"), "Struct(Int(1), Int(2), Int(3))");
  }
}

TEST(ControllerRotation, NoFocalPointTooCloseAPlayerOrNoPawnLeaveTheHeading) {
  KitWorld w = testing::ai_kit();
  const AiActors ai = testing::add_controlled_pawn(w, "Sentry", "Bot", {10, 20, 30});
  // The pawn's yaw changes again before the second step, so each copy to the controller can be
  // told from the one before.
  w.set(ai.pawn, "Rotation", rotator(0, 500, 0));
  w.set(ai.pawn, "DesiredRotation", rotator(7, 7, 7));
  const std::string untouched = "Struct(Int(7), Int(7), Int(7))";

  // An all-zero FocalPoint: only the controller's Rotation follows the pawn.
  world::tick_controller_rotation(w.vm(), ai.controller);
  EXPECT_EQ(shown(w, ai.pawn, "DesiredRotation"), untouched);
  EXPECT_EQ(shown(w, ai.controller, "Rotation"), "Struct(Int(0), Int(500), Int(0))");

  // An aim within 0.01 of the pawn.
  w.set(ai.pawn, "Rotation", rotator(0, 600, 0));
  // Only 0.005 away on x, yet not all zero, so this reaches the distance check and not the
  // unset-point case above.
  w.set(ai.controller, "FocalPoint", testing::vector_value({10.005f, 20, 30}));
  world::tick_controller_rotation(w.vm(), ai.controller);
  EXPECT_EQ(shown(w, ai.pawn, "DesiredRotation"), untouched);
  EXPECT_EQ(shown(w, ai.controller, "Rotation"), "Struct(Int(0), Int(600), Int(0))");

  // The player's controller is never turned.
  w.set(ai.controller, "FocalPoint", testing::vector_value({100, 100, 0}));
  // The focal point is now far enough away to give an aim, which leaves the player check as the
  // only reason for no turn.
  w.world().player_controller = ai.controller;
  world::tick_controller_rotation(w.vm(), ai.controller);
  EXPECT_EQ(shown(w, ai.pawn, "DesiredRotation"), untouched);

  // Without a pawn nothing is written.
  w.world().player_controller.reset();
  w.set(ai.controller, "Pawn", Value::none_object());
  // The pawn still has yaw 600, so a copy made in spite of the missing pawn would show up against
  // these zeros.
  w.set(ai.controller, "Rotation", rotator(0, 0, 0));
  world::tick_controller_rotation(w.vm(), ai.controller);
  EXPECT_EQ(shown(w, ai.controller, "Rotation"), "Struct(Int(0), Int(0), Int(0))");
}

// The limit is inclusive and measured the short way round. In the last two rows a rotation lacks a
// yaw, and both results fit a yaw of 0: 40000 is 25536 away across the wrap, 1999 is within the
// limit.
TEST(RotationReached, YawWithin2000UnitsEitherWay) {
  const struct {
    Value current;
    Value wanted;
    bool reached;
  } cases[] = {
      {rotator(0, 0, 0), rotator(0, 2000, 0), true},
      {rotator(0, 0, 0), rotator(0, 2001, 0), false},
      {rotator(0, 2001, 0), rotator(0, 0, 0), false},
      {rotator(0, 65000, 0), rotator(0, 100, 0), true},  // 636 across the wrap
      {rotator(0, -100, 0), rotator(0, 65436, 0), true},
      {rotator(9000, 0, 0), rotator(0, 0, 9000), true},  // yaw only
      {rotator(0, 40000, 0), Value::of_struct({Value::of_int(0)}), false},
      {Value::of_int(5), rotator(0, 1999, 0), true},
  };
  KitWorld w = testing::ai_kit();
  const AiActors ai = testing::add_controlled_pawn(w, "Sentry", "Bot", {0, 0, 0});
  for (const auto& c : cases) {
    SCOPED_TRACE(shown(w, ai.pawn, "Rotation") + " to " + shown(w, ai.pawn, "DesiredRotation"));
    w.set(ai.pawn, "Rotation", c.current);
    w.set(ai.pawn, "DesiredRotation", c.wanted);
    EXPECT_EQ(world::rotation_reached(w.vm(), ai.controller), c.reached);
  }
  // A missing pawn counts as reached, so nothing can be held up by a pawn that is gone.
  w.set(ai.controller, "Pawn", Value::none_object());
  EXPECT_TRUE(world::rotation_reached(w.vm(), ai.controller));
}

// The waits the controller step ends, set as the natives set them.
TEST(ControllerWaits, RotationAndLandingEndOnTheirConditionsOnly) {
  KitWorld w = testing::ai_kit();
  const AiActors ai = testing::add_controlled_pawn(w, "Sentry", "Bot", {0, 0, 0});
  // Replaces whatever wait the controller has, so each stage starts from its own wait.
  auto wait_for = [&](std::string_view event) {
    w.vm().latent_waits.insert_or_assign(ai.controller, script::LatentWait{script::LatentWait::Other{event}});
  };
  // A wait lasts as long as its entry is in the map; ending it means erasing the entry.
  auto waiting = [&] { return w.vm().latent_waits.contains(ai.controller); };

  wait_for("rotation");
  w.set(ai.pawn, "Rotation", rotator(0, 0, 0));
  w.set(ai.pawn, "DesiredRotation", rotator(0, 5000, 0));
  world::tick_controller_move(w.vm(), ai.controller, 0.1f);
  EXPECT_TRUE(waiting());
  // Leaves exactly 2000 of the 5000 units, the largest difference that still counts as reached.
  w.set(ai.pawn, "Rotation", rotator(0, 3000, 0));
  world::tick_controller_move(w.vm(), ai.controller, 0.1f);
  EXPECT_FALSE(waiting());

  wait_for("landing");
  w.set(ai.pawn, "Physics", Value::of_byte(2));
  world::tick_controller_move(w.vm(), ai.controller, 0.1f);
  EXPECT_TRUE(waiting());
  w.set(ai.pawn, "Physics", Value::of_byte(1));
  world::tick_controller_move(w.vm(), ai.controller, 0.1f);
  EXPECT_FALSE(waiting());

  // A falling pawn that is lost ends the landing wait too.
  wait_for("landing");
  // Physics stays at 2, which held the wait earlier, so only the lost pawn can end it here.
  w.set(ai.pawn, "Physics", Value::of_byte(2));
  w.set(ai.controller, "Pawn", Value::none_object());
  world::tick_controller_move(w.vm(), ai.controller, 0.1f);
  EXPECT_FALSE(waiting());

  // Other waits are left alone, whatever the pawn does.
  wait_for("move");
  world::tick_controller_move(w.vm(), ai.controller, 0.1f);
  EXPECT_TRUE(waiting());
  // A sleep of 1.0 stays in place too: this step neither ends it nor depends on the pawn, which is
  // still None.
  w.vm().latent_waits.insert_or_assign(ai.controller, script::LatentWait{script::LatentWait::Sleep{1.0f}});
  world::tick_controller_move(w.vm(), ai.controller, 0.1f);
  EXPECT_TRUE(waiting());
}

}  // namespace
}  // namespace qv7
