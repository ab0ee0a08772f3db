// AI sight: which controllers the pass sends SeePlayer, and what a pawn sees.

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "core/env.h"
#include "script/state.h"
#include "support/collision_geometry.h"
#include "support/scoped_env.h"
#include "support/world_kit/ai_kit.h"
#include "world/actors/actor_shapes.h"
#include "world/lib/world.h"
#include "world/nav/sight.h"

namespace qv7 {
namespace {

using core::Vec3;
using script::ObjId;
using script::Value;
using testing::AiActors;
using testing::KitWorld;
using Lines = std::vector<std::string>;

// A player at the origin and a watcher 200 units along +x.
struct SightScene {
  // Declared before `player` and `guard` because their initializers use it: members are
  // initialized in declaration order, so moving it below them would hand them a world that is not
  // built yet.
  KitWorld w = testing::ai_kit();
  AiActors player = testing::add_player(w, {0.0f, 0.0f, 0.0f});
  AiActors guard = testing::add_watcher(w, "Guard", {200.0f, 0.0f, 0.0f});

  // Clears the log first, so the returned lines come from this one pass. The frame number is set
  // outright, and the pass acts on multiples of five: a test that expects silence must use such a
  // number, or the empty result says nothing about the scene.
  Lines pass_on_frame(std::uint64_t frame) {
    w.clear_events();
    w.world().frame_count = frame;
    world::see_player_pass(w.vm());
    return w.event_lines();
  }
  // A failed assertion leaves this helper, not the calling test, which then carries on in the old
  // state.
  void enter_state(ObjId actor, std::string_view state) {
    ASSERT_TRUE(script::goto_state(w.vm(), actor, w.vm().db.intern_name(state), script::kNoneName).ok());
  }
};

// Receiver, event, argument: the controller is told and the pawn is what it saw. Tests compare the
// whole list, so a duplicate or an event to another controller fails them too.
const Lines kGuardSees = {"Guard.SeePlayer(PlayerPawn)"};

TEST(SeePlayerPass, RunsOnFramesThatAreMultiplesOfFive) {
  SightScene s;
  std::vector<std::uint64_t> seen_on;
  for (std::uint64_t frame = 1; frame <= 16; ++frame) {
    if (!s.pass_on_frame(frame).empty()) seen_on.push_back(frame);
  }
  EXPECT_EQ(seen_on, (std::vector<std::uint64_t>{5, 10, 15}));
  // This is the 17th call on the same world, yet the pass runs: the frame number decides, not the
  // count of calls.
  EXPECT_EQ(s.pass_on_frame(20), kGuardSees);
}

TEST(SeePlayerPass, OnlyALivingVisiblePlayerIsSeen) {
  // Health is read as an integer and must be above 0: 2.5 becomes 2 and passes, 0.5 becomes 0 and
  // fails. An empty value or a string, even "100", counts as no health. The hidden row keeps
  // health 100 so that the flag alone decides.
  const struct {
    const char* label;
    Value health;
    bool hidden;
    bool seen;
  } cases[] = {
      {"Int 100", Value::of_int(100), false, true},
      {"Int 0", Value::of_int(0), false, false},
      {"Int -5", Value::of_int(-5), false, false},
      {"Byte 1", Value::of_byte(1), false, true},
      {"Bool true", Value::of_bool(true), false, true},
      {"Float 2.5", Value::of_float(2.5f), false, true},
      {"Float 0.5 truncates to 0", Value::of_float(0.5f), false, false},
      {"Empty", Value(), false, false},
      {"Str", Value::of_str("100"), false, false},
      {"hidden", Value::of_int(100), true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    SightScene s;
    s.w.set(s.player.pawn, "Health", c.health);
    s.w.set(s.player.pawn, "bHidden", Value::of_bool(c.hidden));
    EXPECT_EQ(s.pass_on_frame(5), c.seen ? kGuardSees : Lines{});
  }
}

TEST(SeePlayerPass, NoPlayerOrNoPlayerPawnSeesNothing) {
  SightScene s;
  s.w.set(s.player.controller, "Pawn", Value::none_object());
  EXPECT_EQ(s.pass_on_frame(5), Lines{});
  // The Int holds the pawn's own object index, so the number matches, but a value that is not an
  // object reference must not be taken for a pawn.
  s.w.set(s.player.controller, "Pawn", Value::of_int(static_cast<std::int32_t>(s.player.pawn.index)));
  EXPECT_EQ(s.pass_on_frame(5), Lines{});
  s.w.world().player_controller.reset();
  EXPECT_EQ(s.pass_on_frame(5), Lines{});
}

// Bit 40 is 0x10000000000, the mask the debug test below prints for Watching. The stateless check
// has to come first, since the scene does not leave a state once it has entered one.
TEST(SeePlayerPass, StateMaskBit40DecidesAndNoStateIsNotMasked) {
  SightScene s;
  EXPECT_EQ(s.pass_on_frame(5), kGuardSees);  // no state
  s.enter_state(s.guard.controller, "Watching");
  EXPECT_EQ(s.pass_on_frame(5), kGuardSees);
  s.enter_state(s.guard.controller, "Dozing");  // probe bit without the ignore bit
  EXPECT_EQ(s.pass_on_frame(5), Lines{});
}

TEST(SeePlayerPass, SkipsWhatIsNoSeeingController) {
  SightScene s;
  // A controller without SeePlayer, an actor that has it but is no
  // controller, a pawnless sentry, a sentry sharing the player's pawn and a
  // destroyed one: none of them is sent anything, and the guard still is.
  const AiActors plain = testing::add_controlled_pawn(s.w, "Controller", "Plain", {150.0f, 0.0f, 0.0f});
  const AiActors lookout = testing::add_controlled_pawn(s.w, "Lookout", "Lookout", {150.0f, 50.0f, 0.0f});
  const AiActors pawnless = testing::add_watcher(s.w, "Pawnless", {150.0f, -50.0f, 0.0f});
  s.w.set(pawnless.controller, "Pawn", Value::none_object());
  // Built by hand, not with add_watcher, because it must share the player's pawn instead of
  // getting its own.
  const ObjId twin = s.w.add_actor("Sentry", "Twin");
  s.w.set(twin, "Pawn", Value::of_object(s.player.pawn));
  const AiActors gone = testing::add_watcher(s.w, "Gone", {100.0f, 0.0f, 0.0f});
  // Just the flag is set, so the object keeps its place in the database, its pawn and a position
  // nearer to the player than the guard's.
  s.w.vm().db.objects.at(gone.controller).destroyed = true;
  // Gives both pawns range to spare (the player is about 150 away), so that silence comes from the
  // kind of controller and not from poor sight.
  for (const AiActors& ai : {plain, lookout}) {
    s.w.set(ai.pawn, "SightRadius", Value::of_float(1000.0f));
    s.w.set(ai.pawn, "PeripheralVision", Value::of_float(1.0f));
  }
  // Twin looks out of the player's own pawn, so that pawn needs working sight as well for the skip
  // to mean anything.
  s.w.set(s.player.pawn, "SightRadius", Value::of_float(1000.0f));
  s.w.set(s.player.pawn, "PeripheralVision", Value::of_float(1.0f));
  EXPECT_EQ(s.pass_on_frame(5), kGuardSees);
}

TEST(SeePlayerPass, ThePlayerControllerIsNeverSentSeePlayer) {
  KitWorld w = testing::ai_kit();
  // A player controller of a class that handles SeePlayer.
  const AiActors player = testing::add_watcher(w, "Player", {0.0f, 0.0f, 0.0f});
  w.set(player.pawn, "Health", Value::of_int(10));
  w.world().player_controller = player.controller;
  // The guard's event proves that the pass ran and found a living player, so the missing line for
  // the player's controller is a real result.
  testing::add_watcher(w, "Guard", {-300.0f, 0.0f, 0.0f});
  w.world().frame_count = 5;
  world::see_player_pass(w.vm());
  EXPECT_EQ(w.event_lines(), (Lines{"Guard.SeePlayer(PlayerPawn)"}));
}

TEST(SeePlayerPass, PawnsDoNotBlockSightAndWallsDo) {
  SightScene s;
  const ObjId bystander = s.w.add_actor("Thing", "Bystander");
  testing::place_cylinder(s.w, bystander, {100.0f, 0.0f, 20.0f}, 40.0f, 60.0f);
  s.w.set(bystander, "bBlockActors", Value::of_bool(true));
  // Comes after the position and the blocking flag are set, so that the shapes reflect both.
  world::rebuild_actor_shapes(s.w.vm());
  EXPECT_EQ(s.pass_on_frame(5), kGuardSees);

  // A wall hiding the player's feet still leaves the head in view...
  world::CollisionWorld& collision = s.w.world().collision;
  testing::add_triangles(collision, testing::box_triangles({90.0f, -100.0f, -50.0f}, {110.0f, 100.0f, 20.0f}));
  EXPECT_EQ(s.pass_on_frame(10), kGuardSees);
  // ...and a wall up to the ceiling hides both.
  testing::add_triangles(collision, testing::box_triangles({90.0f, -100.0f, 20.0f}, {110.0f, 100.0f, 200.0f}));
  EXPECT_EQ(s.pass_on_frame(15), Lines{});
}

TEST(SeePlayerPass, DebugSwitchReportsTheStopAndEachMask) {
  testing::ScopedEnv debug("QV7_SEE_DEBUG", "");
  // The switch is cached, so the cache is dropped once the variable is set, and again at the end
  // so that later tests do not inherit it.
  core::reset_env_cache();
  SightScene s;
  s.enter_state(s.guard.controller, "Watching");
  ::testing::internal::CaptureStderr();
  s.pass_on_frame(5);
  s.w.set(s.player.pawn, "Health", Value::of_int(0));
  s.w.set(s.player.pawn, "bHidden", Value::of_bool(true));
  s.pass_on_frame(10);
  const std::string err = ::testing::internal::GetCapturedStderr();
  core::reset_env_cache();
  // Frame 10 adds one line with both health and hidden, and no state line: the pass stops at the
  // player before it looks at any controller.
  EXPECT_EQ(err, "see: state Watching mask 0x10000000000\nsee: player pawn health 0 hidden true\n");
}

// One point as the viewer at the origin (CollisionHeight 44, so its eye is
// at z 30) sees it.
struct ViewCase {
  const char* label;
  Vec3 point;
  // The smallest accepted cosine between facing and point, except that 0.99 switches the cone off.
  // For a point 100 ahead and 100 up, the horizontal 100 over the 3-D distance 141.4 gives 0.707,
  // which passes 0.7 and fails 0.71.
  float vision;
  // Inclusive and measured from the eye: {300, 0, 30} is exactly 300 from the eye but about 301.5
  // from the pawn's location, and radius 300 still sees it.
  float radius;
  // A full turn is 65536, so 16384 is a quarter turn and -49152 + 65536 is the same heading.
  std::int32_t yaw;
  bool seen;
};

TEST(CanSee, DistanceAndHorizontalCone) {
  const ViewCase cases[] = {
      {"ahead", {300, 0, 30}, 0.5f, 1000, 0, true},
      {"behind, 0.99 sees all round", {-300, 0, 30}, 0.99f, 1000, 0, true},
      {"behind, -1 never rejects", {-300, 0, 30}, -1.0f, 1000, 0, true},
      {"behind, 0.98 rejects", {-300, 0, 30}, 0.98f, 1000, 0, false},
      {"behind, 0.5", {-300, 0, 30}, 0.5f, 1000, 0, false},
      {"straight above fails a 0.5 cone", {0, 0, 500}, 0.5f, 1000, 0, false},
      {"cone ignores pitch but divides by 3-D distance", {100, 0, 30 + 100}, 0.7f, 1000, 0, true},
      {"the same point against a 0.71 cone", {100, 0, 30 + 100}, 0.71f, 1000, 0, false},
      {"yaw 16384 faces +y", {0, 300, 30}, 0.5f, 1000, 16384, true},
      {"yaw 16384, point on +x", {300, 0, 30}, 0.5f, 1000, 16384, false},
      {"yaw wraps: -49152 faces +y", {0, 300, 30}, 0.5f, 1000, -49152, true},
      {"closer than 1 unit to the eye", {0.5f, 0, 30}, 1.0f, 1000, 0, false},
      {"1 unit from the eye", {1, 0, 30}, 1.0f, 1000, 0, true},
      {"SightRadius 0", {300, 0, 30}, 1.0f, 0, 0, false},
      {"at the radius", {300, 0, 30}, 1.0f, 300, 0, true},
      {"past the radius", {300.5f, 0, 30}, 1.0f, 300, 0, false},
  };
  for (const ViewCase& c : cases) {
    SCOPED_TRACE(c.label);
    KitWorld w = testing::ai_kit();
    const AiActors viewer = testing::add_controlled_pawn(w, "Sentry", "V", {0, 0, 0});
    w.set(viewer.pawn, "PeripheralVision", Value::of_float(c.vision));
    w.set(viewer.pawn, "SightRadius", Value::of_float(c.radius));
    w.set(viewer.pawn, "Rotation", Value::of_struct({Value::of_int(0), Value::of_int(c.yaw), Value::of_int(0)}));
    const Vec3 points[] = {c.point};
    EXPECT_EQ(world::can_see(w.vm(), points, viewer.pawn), c.seen);
  }
}

TEST(CanSee, EyeHeightIsClampedAndAnyPointWillDo) {
  // Heights 2 and 0 both end at the lower bound of 4, while 20 gives 16.
  const struct {
    float height;
    float eye_z;
  } cases[] = {{44.0f, 30.0f}, {20.0f, 16.0f}, {2.0f, 4.0f}, {0.0f, 4.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.height);
    KitWorld w = testing::ai_kit();
    const AiActors viewer = testing::add_watcher(w, "V", {0, 0, 0});
    w.set(viewer.pawn, "CollisionHeight", Value::of_float(c.height));
    // Half a unit from the eye is too near; 1.5 units is not.
    const Vec3 too_near[] = {{0, 0, c.eye_z + 0.5f}};
    // For height 20 the points are z 16.5 and 14.5. The first is rejected as too near, so a true
    // result shows that the search goes on to the next point.
    const Vec3 near_then_far[] = {{0, 0, c.eye_z + 0.5f}, {0, 0, c.eye_z - 1.5f}};
    EXPECT_FALSE(world::can_see(w.vm(), too_near, viewer.pawn));
    EXPECT_TRUE(world::can_see(w.vm(), near_then_far, viewer.pawn));
  }
}

TEST(CanSee, ANonFiniteLocationIsNeverSeen) {
  KitWorld w = testing::ai_kit();
  const AiActors viewer = testing::add_watcher(w, "V", {0, 0, 0});
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Comparisons with NaN are false, so a check that merely rejects distances above the radius
  // would let the first point through. One seen point is enough for true, so a single false covers
  // both.
  const Vec3 points[] = {{nan, 0, 0}, {0, std::numeric_limits<float>::infinity(), 30}};
  EXPECT_FALSE(world::can_see(w.vm(), points, viewer.pawn));
}

}  // namespace
}  // namespace qv7
