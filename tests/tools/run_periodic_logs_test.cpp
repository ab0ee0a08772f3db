// The periodic logs (state hash, pawn lines, status line) and the class
// listing, over the report kit world.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "report_world.h"
#include "run/level_steps.h"
#include "run/periodic_logs.h"
#include "script/value.h"
#include "world/lib/world.h"

namespace qv7::run {
namespace {

using script::ObjId;
using script::Value;

// Pins the hash to fixed numbers, so a change to the byte layout, entry order or algorithm shows
// up even if the other tests, which compare the hash with itself, still pass. The 48 bytes are 16
// per entry: the index and three floats. The -0.0f entry matters because it equals 0 in a
// comparison but has different bits. An empty list has its own value, not 0.
TEST(StateHash, KnownValueOfPositions) {
  // Computed independently: SipHash-1-3, zero keys, over the 48 bytes.
  const ActorPosition positions[] = {
      {7, {1, 2, 3}}, {12, {-0.5f, 0, 1000000}}, {300, {0, -0.0f, 16.25f}}};
  EXPECT_EQ(position_hash(positions), 0x38e05d7b619dcfe7ULL);
  EXPECT_EQ(position_hash({}), 0xd1fba762150c532cULL);
}

// Ties the world walk to position_hash: the hash of the world must equal the hash of a list built
// by hand. Destroyed actors drop out, while an actor with an unusable Location stays in as the
// origin.
TEST(StateHash, LiveActorsInListOrder) {
  ReportWorld r;
  const ObjId a = r.w().add_actor("Thing", "A");
  const ObjId gone = r.w().add_actor("Thing", "Gone");
  const ObjId b = r.w().add_actor("Thing", "B");
  r.set_vector(a, "Location", {1, 2, 3});
  r.set_vector(gone, "Location", {9, 9, 9});
  r.w().set(b, "Location", Value::of_int(5));  // not a vector: (0, 0, 0)
  // Only the flag is set and the object stays in the table, so the walk has to test the flag
  // itself to leave this actor out.
  r.vm().db.objects.at(gone).destroyed = true;
  const ActorPosition expected[] = {{a.index, {1, 2, 3}}, {b.index, {0, 0, 0}}};
  EXPECT_EQ(actor_state_hash(r.vm()), position_hash(expected));
  std::ostringstream first, second;
  print_state_hash(r.vm(), 4, first);
  print_state_hash(r.vm(), 4, second);
  // The hash is padded to 16 hex digits, which keeps lines comparable when the top digits are
  // zero. Printing twice also shows that the log leaves the hashed state alone.
  EXPECT_EQ(first.str(), fmt::format("statehash 4: {:016x}\n", position_hash(expected)));
  EXPECT_EQ(first.str(), second.str());
}

// The periods through the driver's tick steps: 0, text and unset skip.
TEST(PeriodicLogs, PeriodsPickTheTicks) {
  ReportWorld r;
  LevelSteps steps;
  add_periodic_log_steps(steps);
  // A tick is logged when it is a multiple of the period, so tick 0 counts for every valid one:
  // "+3" reads as 3 and gives 0 and 3 out of five ticks. A leading blank makes the text invalid,
  // although a leading plus does not.
  const struct {
    std::optional<std::string> period;
    std::vector<std::uint32_t> ticks;
  } cases[] = {{"1", {0, 1, 2, 3, 4}}, {"2", {0, 2, 4}}, {"+3", {0, 3}}, {"0", {}}, {"x", {}},
               {" 1", {}}, {std::nullopt, {}}};
  for (const auto& c : cases) {
    ReportSwitches switches;
    // Set after the switches and, since locals are destroyed in reverse order, released before
    // them at the end of each case.
    testing::ScopedEnv period("QV7_STATE_HASH", c.period);
    std::ostringstream out;
    LevelRun run{.vm = r.vm(), .out = out, .map = "Kit", .ticks = 5};
    // Periods that cannot be used are no error: the steps run through and simply print nothing.
    EXPECT_EQ(run_level_steps(run, steps), std::nullopt);
    std::string expected;
    for (const std::uint32_t t : c.ticks) {
      // The hash is taken after the run and expected on every logged line, so this also requires
      // that the ticks move no actor.
      expected += fmt::format("statehash {}: {:016x}\n", t, actor_state_hash(r.vm()));
    }
    EXPECT_EQ(out.str(), expected) << c.period.value_or("unset");
  }
}

// Angles are reduced to 0..65535 and the physics byte to 0..255: yaw -16384 prints as 49152, 70000
// as 4464 and physics 257 as 1. Acceleration is measured in three dimensions, (3, 0, 4) giving 5,
// whereas speed uses x and y only.
TEST(PeriodicLogs, PawnLines) {
  ReportWorld r;
  r.add_player(true);
  const ObjId camera = r.w().add_actor("Camera", "Camera0");
  r.set_vector(r.pawn(), "Location", {10.25f, -3, 44});
  r.set_vector(r.pawn(), "Acceleration", {3, 0, 4});
  r.w().set(r.pawn(), "Rotation", Value::rotator(0, -16384, 0));
  r.w().set(r.player(), "Rotation", Value::rotator(0, 70000, 0));
  r.w().set(r.pawn(), "Physics", Value::of_int(257));
  r.w().set(r.pawn(), "AnimSequence", Value::of_name(r.vm().db.intern_name("Walk")));
  r.w().set(camera, "rCurrRotation", Value::rotator(0, 1000, 0));
  r.set_vector(camera, "Location", {1, 2, 3});
  // The velocity yaw comes from the direction in the x-y plane: (0, -10) points at -90 degrees,
  // which is 49152, and (-3, 4) at about 126.87 degrees, which rounds to 23096. Its speed is 5
  // because z = 7 is ignored. A zero velocity gives yaw 0.
  const struct {
    core::Vec3 velocity;
    bool camera;
    std::string pawnlog;
  } cases[] = {
      {{0, -10, 0}, false, "phys 1 pawn yaw 49152 vel yaw 49152 speed 10 view yaw 4464 camera yaw 0 anim Walk"},
      {{0, 0, 0}, false, "phys 1 pawn yaw 49152 vel yaw 0 speed 0 view yaw 4464 camera yaw 0 anim Walk"},
      {{-3, 4, 7}, true, "phys 1 pawn yaw 49152 vel yaw 23096 speed 5 view yaw 4464 camera yaw 1000 anim Walk"},
  };
  for (const auto& c : cases) {
    r.set_vector(r.pawn(), "Velocity", c.velocity);
    // The camera actor exists in every case, but it counts only while the player's Camera refers
    // to it. Otherwise its yaw and position print as zeros.
    r.w().set(r.player(), "Camera", c.camera ? Value::of_object(camera) : Value::none_object());
    std::ostringstream out;
    print_pawn_log(r.vm(), 6, out);
    // 10.25 prints as 10.2 because the value is an exact tie and formatting rounds it to the even
    // digit.
    EXPECT_EQ(out.str(), fmt::format("pawnpos 6: at (10.2, -3.0, 44.0) accel 5 camera ({})\n"
                                     "pawnlog 6: {}\n",
                                     c.camera ? "1.0, 2.0, 3.0" : "0.0, 0.0, 0.0", c.pawnlog));
  }
  // Without a pawn neither of the two lines is printed, not even with zeros.
  r.w().set(r.player(), "Pawn", Value::none_object());
  std::ostringstream none;
  print_pawn_log(r.vm(), 6, none);
  EXPECT_EQ(none.str(), "");
}

// Optional values print as None or Some(...), so the line separates "nothing to ask" from "asked,
// and the answer is no". With no player it is still printed, unlike the pawn lines.
TEST(PeriodicLogs, StatusLine) {
  ReportWorld r;
  std::ostringstream alone;
  print_status_log(r.vm(), 0, alone);
  EXPECT_EQ(alone.str(),
            "status 0: None controlled by the player None; pawn false controller state None menu false "
            "bInCutScene None ignore(move,look) None\n");

  r.add_player(true);
  r.set_vector(r.pawn(), "Location", {1.5f, -2.4f, 44.06f});
  r.w().set(r.player(), "bIgnoreLookInput", Value::of_bool(true));
  // A flag stored as an integer is read as a boolean, hence Some(false) and not None.
  r.w().set(r.player(), "bInCutScene", Value::of_int(0));
  std::ostringstream player;
  print_status_log(r.vm(), 60, player);
  // The position is rounded to whole units, (1.5, -2.4, 44.06) to (2,-2,44), while the drawn z
  // keeps one decimal as 44.1.
  EXPECT_EQ(player.str(),
            "status 60: Some(\"Pawn0 at (2,-2,44) drawn z 44.1\") controlled by the player Some(true); pawn true "
            "controller state None menu false bInCutScene Some(false) ignore(move,look) Some((false, true))\n");

  // Only the pawn's link back is cleared; the player still refers to the pawn. The answer turns to
  // Some(false), so control is judged by the pawn's Controller.
  r.w().set(r.pawn(), "Controller", Value::none_object());
  std::ostringstream unowned;
  print_status_log(r.vm(), 1, unowned);
  EXPECT_NE(unowned.str().find("controlled by the player Some(false)"), std::string::npos);
}

// The listing picks live actors by class name, in any letter case and including derived classes:
// "Actor" finds both the Emitter and the Thing. A class with no actors, an unknown class and an
// unset switch all give empty output.
TEST(ClassListing, PropertiesStatesAndEmitters) {
  ReportWorld r;
  const ObjId torch = r.w().add_actor("Emitter", "Torch");
  const ObjId other = r.w().add_actor("Thing", "Other");
  r.w().set(torch, "Tag", Value::of_name(r.vm().db.intern_name("Fire")));
  r.set_vector(torch, "Location", {1, 2, 3});
  r.w().set(torch, "CollisionRadius", Value::of_float(20));
  r.w().set(torch, "Owner", Value::of_object(other));
  // The two emitters are plain objects, not actors, so they appear only beneath the torch that
  // holds them.
  const ObjId flame = r.w().add_object("ParticleEmitter", "Flame");
  const ObjId smoke = r.w().add_object("ParticleEmitter", "Smoke");
  const ObjId picture = r.w().add_object("Picture", "Glow");
  r.w().set(flame, "Texture", Value::of_object(picture));
  r.w().set(flame, "MaxParticles", Value::of_int(12));
  // The none reference and the integer are skipped, but the numbers printed are array positions,
  // so the smoke is emitter 2 and not 1.
  r.w().set(torch, "Emitters",
            Value::of_array({Value::of_object(flame), Value::none_object(), Value::of_object(smoke), Value::of_int(3)}));

  // Without a property list a default set is printed; with one, the named properties appear in the
  // order given. An object reference prints as the object's name (Owner=Other), an unset one as
  // Object(None).
  const struct {
    std::vector<std::pair<std::string, std::string>> switches;
    std::string expected;
  } cases[] = {
      {{{"QV7_LIST_CLASS", "Emitter"}},
       "  Torch state None Tag=Fire Event=None Location=Struct([Float(1.0), Float(2.0), Float(3.0)]) "
       "CollisionRadius=Float(20.0) CollisionHeight=Float(0.0)\n"
       "      emitter 0: texture Some(\"Glow (Picture)\") blend Struct([Float(0.0), Float(0.0), Float(0.0)])\n"
       "      emitter 2: texture None blend Struct([Float(0.0), Float(0.0), Float(0.0)])\n"},
      // The second piece keeps its blank, names no property and is left out.
      {{{"QV7_LIST_CLASS", "emitter"}, {"QV7_LIST_PROPS", "Tag, Location"}, {"QV7_LIST_OFFSET", ""}},
       "  Torch state None Tag=Fire mesh_offset_z=0.00\n"
       "      emitter 0: texture Some(\"Glow (Picture)\") blend Struct([Float(0.0), Float(0.0), Float(0.0)])\n"
       "      emitter 2: texture None blend Struct([Float(0.0), Float(0.0), Float(0.0)])\n"},
      {{{"QV7_LIST_CLASS", "Actor"}, {"QV7_LIST_PROPS", "Owner,Mesh,Tag"}, {"QV7_LIST_EMITTER_PROPS", "1"}},
       "  Torch state None Owner=Other Mesh=Object(None) Tag=Fire\n"
       "      emitter 0: texture Some(\"Glow (Picture)\") blend Struct([Float(0.0), Float(0.0), Float(0.0)])\n"
       "         MaxParticles=Int(12) InitialParticlesPerSecond=Empty ParticlesPerSecond=Empty "
       "AutomaticInitialSpawning=Empty StartLocationShape=Empty SphereRadiusRange=Empty StartLocationRange=Empty "
       "LifetimeRange=Empty StartLocationPolarRange=Empty ColorScale=Empty ColorMultiplierRange=Struct([Float(0.0), "
       "Float(0.0), Float(0.0)]) FadeOutStartTime=Empty FadeInEndTime=Empty StartSizeRange=Empty Opacity=Empty "
       "RespawnDeadParticles=Empty Disabled=Empty UseCollision=Empty SecondsBeforeInactive=Empty "
       "ParticleLifeTime=Empty\n"
       "      emitter 2: texture None blend Struct([Float(0.0), Float(0.0), Float(0.0)])\n"
       "         MaxParticles=Int(0) InitialParticlesPerSecond=Empty ParticlesPerSecond=Empty "
       "AutomaticInitialSpawning=Empty StartLocationShape=Empty SphereRadiusRange=Empty StartLocationRange=Empty "
       "LifetimeRange=Empty StartLocationPolarRange=Empty ColorScale=Empty ColorMultiplierRange=Struct([Float(0.0), "
       "Float(0.0), Float(0.0)]) FadeOutStartTime=Empty FadeInEndTime=Empty StartSizeRange=Empty Opacity=Empty "
       "RespawnDeadParticles=Empty Disabled=Empty UseCollision=Empty SecondsBeforeInactive=Empty "
       "ParticleLifeTime=Empty\n"
       "  Other state None Owner=Object(None) Mesh=Object(None) Tag=None\n"},
      {{{"QV7_LIST_CLASS", "Pawn"}}, ""},
      {{{"QV7_LIST_CLASS", "NoSuchClass"}}, ""},
      {{}, ""},
  };
  for (const auto& c : cases) {
    ReportSwitches switches(c.switches);
    std::ostringstream out;
    list_class_actors(r.vm(), out);
    // The failure message uses the first switch's value, the class name, and the case without
    // switches needs the check because indexing an empty vector is undefined.
    EXPECT_EQ(out.str(), c.expected) << (c.switches.empty() ? "unset" : c.switches[0].second);
  }
}

}  // namespace
}  // namespace qv7::run
