// The climb scenario: its plan grammar, the place searches over an
// injected collision answer, and its ticks over a builder level.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "core/numeric.h"
#include "run/climb_scan.h"
#include "run/level_steps.h"
#include "run/mount_scenario.h"
#include "runner_level.h"
#include "script/value_readers.h"
#include "support/scoped_env.h"
#include "support/world_kit/collision_map.h"
#include "support/world_kit/level_kit.h"
#include "support/world_kit/world_kit.h"
#include "world/level/level_load.h"
#include "world/lib/world.h"
#include "world/lib/world_access.h"

namespace qv7::run {
namespace {

using core::Vec3;
using script::ObjId;
using script::Value;
using world::TraceHit;
using T = testing::PropertyType;

// A number before the "@" picks a volume, while a leading "@" takes a name up to the next "@",
// even an empty one; both numbers may carry a plus sign. 18446744073709551616 is 2^64, one more
// than the volume field can hold, so it is refused rather than wrapped. In the "=" form, parts
// that are not numbers are dropped before counting: "=1,a,2" leaves two and fails, "=1,a,2,3"
// leaves three, and in "=0.1,1e3,-0,9" the fourth number is ignored.
TEST(MountPlan, TheSwitchGrammar) {
  const struct {
    const char* text;
    // Whether the text parses; the columns after it are compared only when it does.
    bool plan;
    // Unset for the volume form. The "=" form stores its point here as rewritten text, so "1e3"
    // comes back as "1000".
    std::optional<std::string> target;
    std::uint64_t volume;
    std::uint32_t tick;
  } cases[] = {
      {"+3@+7", true, std::nullopt, 3, 7},
      {"3@", false, {}, 0, 0},
      {"3", false, {}, 0, 0},
      {"-1@5", false, {}, 0, 0},
      {"3@1@2", false, {}, 0, 0},
      {"18446744073709551616@1", false, {}, 0, 0},
      {"@x", false, {}, 0, 0},
      {"@@7", true, "", 0, 7},
      {"@Door@+2", true, "Door", 0, 2},
      {"@Door@2@3", false, {}, 0, 0},
      {"=1,2@5", false, {}, 0, 0},
      {"=1,a,2@5", false, {}, 0, 0},
      {"=1,a,2,3@5", true, "=1,2,3", kMountPointForm, 5},
      {"=0.1,1e3,-0,9@0", true, "=0.1,1000,-0", kMountPointForm, 0},
      {"=1,2,3", false, {}, 0, 0},
      {"", false, {}, 0, 0},
  };
  for (const auto& c : cases) {
    const std::optional<MountTestPlan> plan = parse_mount_test(c.text);
    ASSERT_EQ(plan.has_value(), c.plan) << c.text;
    if (!plan) continue;
    EXPECT_EQ(plan->target, c.target) << c.text;
    EXPECT_EQ(plan->volume_number, c.volume) << c.text;
    EXPECT_EQ(plan->start_tick, c.tick) << c.text;
    EXPECT_EQ(plan->phase, 0u);
  }
  // Coordinates that are not numbers read back as themselves.
  const std::optional<MountTestPlan> odd = parse_mount_test("=nan,1,-inf@5");
  ASSERT_TRUE(odd);
  EXPECT_EQ(odd->target, "=NaN,1,-inf");
  // The rewritten text has to parse to itself, or a plan built from a stored target would drift
  // from the first one.
  const std::optional<MountTestPlan> again = parse_mount_test(*odd->target + "@0");
  ASSERT_TRUE(again);
  EXPECT_EQ(again->target, odd->target);
}

// Zero, a negative number and text that is not a number all fall back to the 60 ticks of an unset
// variable, so a trial lasts at least one tick.
TEST(MountPlan, TrialLength) {
  const struct {
    std::optional<std::string> value;
    std::uint32_t length;
  } cases[] = {{std::nullopt, 60}, {"0", 60}, {"+100", 100}, {"1", 1}, {"x", 60}, {"-5", 60}};
  for (const auto& c : cases) {
    testing::ScopedEnv trial("QV7_MOUNT_TRIAL", c.value);
    EXPECT_EQ(mount_trial(), c.length) << c.value.value_or("<unset>");
  }
}

}  // namespace
}  // namespace qv7::run

namespace qv7::run {
namespace {

// Ground for the searches: floor slabs (tops at the given heights, 8 thick,
// everywhere) and an answer for the walls. Every trace is kept.
struct FakeGround {
  // Heights of the slab tops. An empty list means no ground at all, which makes every downward
  // trace miss.
  std::vector<float> floors{0.0f};
  // The z part of the normal a floor hit reports; trace() derives the y part so that the normal
  // keeps unit length. Lowering it makes the ground look steeper without moving it.
  float floor_normal_z = 1.0f;
  // The answer to a level trace, from its start and end.
  std::function<TraceHit(Vec3, Vec3)> wall = [](Vec3, Vec3) { return TraceHit{}; };
  // Where the floors are; everywhere by default.
  std::function<bool(Vec3)> floor_at = [](Vec3) { return true; };
  // Start and end of each trace in call order, misses included, so tests can count the probes as
  // well as look at them.
  std::vector<std::pair<Vec3, Vec3>> traces;
  int mount_tests = 0;
  // The answer given to every mount test, whatever wall was hit.
  bool mounts = true;

  static constexpr float kSlab = 8.0f;

  // Answers a box trace by treating the box as a point and growing the slabs by its half height.
  // The trace is recorded before any early return, so the counts in the tests cover misses too. A
  // trace upwards can only report being stuck, since no top lies both below its start and above
  // its end.
  TraceHit trace(Vec3 s, Vec3 e, Vec3 extent) {
    traces.emplace_back(s, e);
    // Equal heights mark a wall probe. This also keeps the division for the hit time below away
    // from zero.
    if (s.z == e.z) return wall(s, e);
    if (!floor_at(s)) return {};
    const float h = extent.z;
    // Inside a slab: stuck at once.
    for (const float top : floors) {
      // Both bounds are strict, so a box resting exactly on a top is not stuck. With a top at 0
      // and a half height of 20, a start at z 10 lies between -28 and 20 and is stuck, while one
      // at 20 goes on to the search for a floor below.
      if (s.z < top + h && s.z > top - kSlab - h) return {.kind = world::kHitLevel, .actor = {}, .time = 0, .location = s, .normal = {}};
    }
    std::optional<float> best;
    for (const float top : floors) {
      // The highest top in reach wins, whatever the order of the list. The bounds are inclusive,
      // so a resting box hits its own floor at time 0.
      if (top + h <= s.z && top + h >= e.z && (!best || top > *best)) best = top;
    }
    if (!best) return {};
    // The time is the share of the drop covered before the box rests. From 60 down to -340 with a
    // half height of 20 and a top at 0, it is (60 - 20) / 400 = 0.1.
    return {.kind = world::kHitLevel,
            .actor = {},
            .time = (s.z - (*best + h)) / (s.z - e.z),
            .location = {s.x, s.y, *best + h},
            .normal = {0, std::sqrt(1 - floor_normal_z * floor_normal_z), floor_normal_z}};
  }

  // Both callbacks hold a pointer to this object, so it must outlive the probes and stay where it
  // is. Later changes to its fields show in probes already handed out.
  ClimbProbes probes() {
    return {[this](Vec3 s, Vec3 e, Vec3 extent) { return trace(s, e, extent); },
            [this](script::Vm&, ObjId, const TraceHit&) {
              ++mount_tests;
              return mounts;
            }};
  }

  // The distinct x offsets from `centre_x` of the clearance traces.
  std::set<float> column_xs(float centre_x) const {
    // A set, because the same x comes up again for each y and each height of the grid.
    std::set<float> xs;
    for (const auto& [s, e] : traces) {
      // A drop of less than one unit tells a clearance trace from a longer search for the floor;
      // level wall traces fail the first test.
      if (s.z > e.z && s.z - e.z < 1) xs.insert(s.x - centre_x);
    }
    return xs;
  }
};

// A wall north of every spot, hit half-way, facing back south.
TraceHit north_wall(Vec3 s, Vec3 e, float time = 0.5f, float normal_z = 0.0f) {
  // Only a trace reaching more than 44 units north meets the wall, so headings that do not point
  // that way find nothing. The reported location stays 20 units north of the start whatever time
  // is passed in.
  if (!(e.y - s.y > 44)) return {};
  return {.kind = world::kHitLevel, .actor = {}, .time = time, .location = {s.x, s.y + 20, s.z},
          .normal = {0, -1, normal_z}};
}

// A pawn (radius 10, height 20) whose SetLocation moves it; a volume that
// its Touching names when `touching`.
class ScanWorld {
 public:
  // The SetLocation event has to be added to the kit before the world is built from it; the
  // handler that answers it is attached afterwards. That handler captures this object, so a
  // ScanWorld must not be copied or moved.
  ScanWorld() {
    testing::ActorKit parts = testing::actor_kit_parts();
    parts.kit.add_event(parts.kit.actor, "SetLocation", {testing::param("NewLocation", T::Struct, parts.kit.vector)},
                        testing::ret(T::Bool));
    w_.emplace(parts.kit.build());
    pawn = w().add_actor("Pawn", "Pawn0");
    volume = w().add_actor("Volume", "Volume0");
    w().set(pawn, "CollisionRadius", Value::of_float(10));
    // Stored as an int here and as a float in ClimbLevel. The places expected at 20 plus a small
    // lift show that the search has to read both.
    w().set(pawn, "CollisionHeight", Value::of_int(20));
    w().set(pawn, "Location", Value::vector(1, 2, 3));
    // The move always succeeds, without any collision check, and its target is noted in the list
    // of moves.
    w().on("Actor.SetLocation", {.run = [this](script::Vm&, std::optional<ObjId> self, std::span<Value> args) {
                                   w().set(*self, "Location", args[0]);
                                   moves.push_back(script::arg_vector(args[0]));
                                   return script::NativeResult(Value::of_bool(true));
                                 }});
  }
  testing::KitWorld& w() { return *w_; }
  // Replaces the whole list, so passing false also clears an earlier touch.
  void touch_volume(bool touching) {
    std::vector<Value> list;
    if (touching) list.push_back(Value::of_object(volume));
    w().set(pawn, "Touching", Value::of_array(std::move(list)));
  }

  ObjId pawn, volume;
  // The target of each SetLocation call in order, including the one that puts the pawn back.
  std::vector<Vec3> moves;

 private:
  // Optional so that the constructor can finish the kit first and build the world in its body.
  std::optional<testing::KitWorld> w_;
};

// The expected columns step by a quarter of the range in whole numbers: 48 gives 12, 60 gives 15,
// and 50 gives 12 and stops at 46, because 58 would lie outside. A range of 0 leaves the centre
// alone and a negative one leaves no column.
TEST(ClimbScan, TheGridColumns) {
  const struct {
    const char* range;
    std::set<float> xs;
  } cases[] = {
      {"48", {-48, -36, -24, -12, 0, 12, 24, 36, 48}},
      {"50", {-50, -38, -26, -14, -2, 10, 22, 34, 46}},
      {"60", {-60, -45, -30, -15, 0, 15, 30, 45, 60}},
      {"0", {0}},
      {"-1", {}},
  };
  for (const auto& c : cases) {
    testing::ScopedEnv range("QV7_MOUNT_RANGE", c.range);
    // A height range of 0 keeps one probe height per column, which the trace counts below rely on.
    testing::ScopedEnv z_range("QV7_MOUNT_ZRANGE", "0");
    ScanWorld s;
    FakeGround ground;
    // Without a floor no spot can be stood on, so the search makes just its probes and returns
    // nothing.
    ground.floors = {};
    EXPECT_TRUE(scan_climb_places(s.w().vm(), s.pawn, std::nullopt, {0, 0, 100}, ground.probes()).empty());
    EXPECT_EQ(ground.column_xs(0), c.xs) << c.range;
    // The grid is square, and each column costs two traces when it finds no floor: nine x values
    // make 81 columns and 162 traces.
    EXPECT_EQ(ground.traces.size(), 2 * c.xs.size() * c.xs.size()) << c.range;
    // The pawn stands where it stood, whatever was searched.
    EXPECT_EQ(s.moves.back(), (Vec3{1, 2, 3})) << c.range;
  }
  // The widest range still makes 9 × 9 columns.
  testing::ScopedEnv range("QV7_MOUNT_RANGE", "+2147483647");
  testing::ScopedEnv z_range("QV7_MOUNT_ZRANGE", "0");
  ScanWorld s;
  FakeGround ground;
  (void)scan_climb_places(s.w().vm(), s.pawn, std::nullopt, {0, 0, 100}, ground.probes());
  EXPECT_EQ(ground.traces.size(), 2u * 9 * 9);
  // A quarter of 2147483647 is 536870911, and eight such steps from the low end reach 2147483641,
  // still inside the range. Counting this in 32 bits without care would overflow.
  EXPECT_EQ(*ground.column_xs(0).begin(), -2147483647.0f);
}

// Several probe heights of one column fall onto the same floor. Without merging them, the pawn
// would be moved and the wall tested again for each height, and the same place would be listed
// more than once.
TEST(ClimbScan, EachFloorOfAColumnIsSearchedOnce) {
  testing::ScopedEnv range("QV7_MOUNT_RANGE", "0");
  testing::ScopedEnv z_range("QV7_MOUNT_ZRANGE", std::nullopt);
  ScanWorld s;
  FakeGround ground;
  ground.floors = {0, 80};  // the floor and a ledge above it
  ground.wall = [](Vec3 a, Vec3 b) { return north_wall(a, b); };
  const std::vector<ClimbPlace> places =
      scan_climb_places(s.w().vm(), s.pawn, std::nullopt, {5, 6, 40}, ground.probes());
  // The floor's top holds the pawn's centre at 20, found from four probe
  // points; the ledge's at 100. Each is searched once.
  EXPECT_EQ(places, (std::vector<ClimbPlace>{{5, 6, 23, 16384}, {5, 6, 103, 16384}}));
  // One mount test per floor: north is the only heading in which this wall answers.
  EXPECT_EQ(ground.mount_tests, 2);
  // Every spot tried was a spot stood on; the last move is back home, the
  // rotation stays as the search left it.
  EXPECT_EQ(s.moves, (std::vector<Vec3>{{5, 6, 23}, {5, 6, 103}, {1, 2, 3}}));
  EXPECT_EQ(script::arg_rotator(s.w().get(s.pawn, "Rotation")), (script::Rotator{0, 16384, 0}));
}

// Range and height range are both 0, so one spot is tried and the size of the result says whether
// it was accepted. A normal z of 0.16 still counts as a wall and -0.17 does not, and a hit at time
// 0, where the trace already starts in contact, is refused.
TEST(ClimbScan, WallsAndVolumes) {
  const struct {
    const char* name;
    float time;
    float normal_z;
    // Three states: unset searches without a volume, while true and false both pass the volume and
    // differ in what the pawn's Touching lists.
    std::optional<bool> touching;  // with a volume: whether the pawn touches it
    bool mounts;
    std::size_t places;
  } cases[] = {
      {"a wall", 0.5f, 0.16f, std::nullopt, true, 1},
      {"a slope", 0.5f, -0.17f, std::nullopt, true, 0},
      {"touching at the start", 0.0f, 0.0f, std::nullopt, true, 0},
      {"not mountable", 0.5f, 0.0f, std::nullopt, false, 0},
      {"inside the volume", 0.5f, 0.0f, true, true, 1},
      {"outside the volume", 0.5f, 0.0f, false, true, 0},
  };
  for (const auto& c : cases) {
    testing::ScopedEnv range("QV7_MOUNT_RANGE", "0");
    testing::ScopedEnv z_range("QV7_MOUNT_ZRANGE", "0");
    ScanWorld s;
    FakeGround ground;
    ground.mounts = c.mounts;
    ground.wall = [&](Vec3 a, Vec3 b) { return north_wall(a, b, c.time, c.normal_z); };
    std::optional<ObjId> volume;
    if (c.touching) {
      volume = s.volume;
      s.touch_volume(*c.touching);
    }
    EXPECT_EQ(scan_climb_places(s.w().vm(), s.pawn, volume, {0, 0, 30}, ground.probes()).size(), c.places) << c.name;
  }
}

// The height range is cut to 16384 either way. In steps of 8 that is 32768 / 8 + 1 = 4097 heights,
// each with two traces, so 8194. Uncut, 2147483647 would ask for over 500 million heights. The
// negative range makes no trace at all.
TEST(ClimbScan, AnExtremeHeightRangeIsBounded) {
  testing::ScopedEnv range("QV7_MOUNT_RANGE", "0");
  for (const char* z : {"2147483647", "-2147483648"}) {
    testing::ScopedEnv z_range("QV7_MOUNT_ZRANGE", z);
    ScanWorld s;
    FakeGround ground;
    ground.floors = {};
    (void)scan_climb_places(s.w().vm(), s.pawn, std::nullopt, {0, 0, 0}, ground.probes());
    EXPECT_EQ(ground.traces.size(), z[0] == '-' ? 0u : 2u * (2 * 16384 / 8 + 1)) << z;
  }
}

// Eight spots on a ring of radius 60 come first, then eight at radius 90. The first spot has x 100
// - 60 = 40 and yaw 0, looking along +x at the centre. Places are given at z 22, two above where
// the pawn rests.
TEST(ClimbScan, TheRings) {
  testing::ScopedEnv ring_z("QV7_MOUNT_RING_Z", "10");
  ScanWorld s;
  FakeGround ground;
  std::vector<ClimbPlace> places = probe_climb_place(s.w().vm(), s.pawn, {100, 200, 50}, ground.probes());
  // Fatal on a mismatch, since the checks below index into the list.
  ASSERT_EQ(places.size(), 16u);
  // The first ring's east and north spots, and the outer ring's first;
  // each faces the centre. The ground's top holds the pawn at 20.
  EXPECT_EQ(places[0], (ClimbPlace{40, 200, 22, 0}));
  EXPECT_EQ(places[2].yaw, 16384);
  // West: the f32 sine of pi is a hair below zero, so the yaw turns -32768.
  EXPECT_EQ(places[4].yaw, -32768);
  EXPECT_EQ(places[8], (ClimbPlace{10, 200, 22, 0}));
  // The drop starts at the centre's height plus the ring offset, 50 + 10 = 60, and runs 400 units
  // down.
  EXPECT_EQ(ground.traces[0], (std::pair<Vec3, Vec3>{{40, 200, 60}, {40, 200, -340}}));
  // Unlike the grid search, this one never calls SetLocation; it judges the spots by traces alone.
  EXPECT_TRUE(s.moves.empty());

  // Ground steeper than a normal z of 0.7 gives no place.
  ground.floor_normal_z = 0.69f;
  EXPECT_TRUE(probe_climb_place(s.w().vm(), s.pawn, {100, 200, 50}, ground.probes()).empty());
}

}  // namespace
}  // namespace qv7::run

namespace qv7::run {
namespace {

constexpr float kPlaceYaw = 16384;

// Room, a builder level: a Thing named Target, a MountVolume (when the
// class exists), and the game's player controller Player0 with its pawn
// Pawn0 (radius 10, height 20), whose SetLocation moves it. The controller
// has a camera; the scenario's probes answer from a fake ground.
class ClimbLevel : public KitRoomLevel {
 public:
  explicit ClimbLevel(bool volume_class = true) : KitRoomLevel(climb_kit(volume_class)) {
    // Has to come before the room is loaded: the login during loading supplies the controller and
    // the pawn that the next lines read without a check.
    testing::answer_login_with_pawn(w());
    load_room();
    pc = *world().player_controller;
    pawn = *script::arg_object(w().get(pc, "Pawn"));
    // Gives the controller something to turn, as starting a trial also sets the camera's rotation.
    camera = w().add_actor("KitCamera", "Camera0");
    w().set(pc, "Camera", Value::of_object(camera));
    w().set(pawn, "CollisionRadius", Value::of_float(10));
    w().set(pawn, "CollisionHeight", Value::of_float(20));
    w().on("Actor.SetLocation", {.run = [this](script::Vm&, std::optional<ObjId> self, std::span<Value> args) {
                                   w().set(*self, "Location", args[0]);
                                   return script::NativeResult(Value::of_bool(true));
                                 }});
  }

  // Puts the object into a state of its class; none for no state.
  void enter(ObjId object, std::string_view class_name, std::optional<std::string_view> state) {
    testing::enter_state(w(), object, class_name, state);
  }
  // The state the scenario waits for; until the controller is in it, the start tick keeps moving
  // back.
  void walk() { enter(pc, "PlayerController", "PlayerWalking"); }

  // One tick of the scenario; its lines are added to `out`.
  std::optional<std::uint32_t> tick(MountTestPlan& plan, std::uint32_t t) {
    // A fresh stream per tick, appended afterwards, so the output grows over the run and a test
    // can note its size to find what one tick added.
    std::ostringstream lines;
    const std::optional<std::uint32_t> code = mount_test_tick(vm(), plan, t, lines, ground.probes());
    out += lines.str();
    return code;
  }

  ObjId pc, pawn, camera;
  FakeGround ground;
  std::string out;

 private:
  // Static because its result feeds the base class constructor, when no member of this class
  // exists yet.
  static testing::LevelKit climb_kit(bool volume_class) {
    testing::LevelKit level = testing::level_kit_parts();
    testing::WorldKit& kit = level.parts.kit;
    for (const char* name : {"Velocity", "Acceleration"}) {
      kit.add_property(kit.actor, testing::kit_field(name, T::Struct, kit.vector));
    }
    kit.add_event(kit.actor, "SetLocation", {testing::param("NewLocation", T::Struct, kit.vector)},
                  testing::ret(T::Bool));
    const testing::ObjRef camera = kit.add_class({.name = "KitCamera"});
    for (const char* name : {"rDestRotation", "rCurrRotation"}) {
      kit.add_property(camera, testing::kit_field(name, T::Struct, kit.rotator));
    }
    kit.add_state(level.parts.player_controller, {.name = "PlayerWalking"});
    kit.add_state(level.parts.pawn, {.name = "Mounting"});
    // The class and the map's actor of that class go together: the same flag guards both, so the
    // map never names a class the game lacks.
    if (volume_class) kit.add_class({.name = "MountVolume", .super = kit.class_ref("Volume")});
    testing::CollisionMapWriter map("Room");
    map.actor("LevelInfo", "LevelInfo0", {});
    map.actor("Thing", "Target", {map.vector_tag("Location", {100, 0, 50})});
    if (volume_class) map.actor("MountVolume", "MountVolume0", {map.vector_tag("Location", {0, 0, 0})});
    kit.add_file(map.file_path(), map.build());
    return level;
  }
};

// A plan that is already past the search, so the first tick starts a trial. Places lie 10 units
// apart in x, which lets the log tell them apart: place 10 stands at x 100.
MountTestPlan trials(std::size_t places) {
  MountTestPlan plan;
  plan.phase = 1;
  for (std::size_t i = 0; i < places; ++i) plan.places.push_back({10.0f * static_cast<float>(i), 5, 20, 16384});
  return plan;
}

// Ticks 0 and 1 lie before the start and change nothing; 2 and 3 each push the start back by one,
// since the player is not walking.
TEST(MountTick, WaitsForThePlayerToWalk) {
  ClimbLevel level;
  MountTestPlan plan = *parse_mount_test("=0,0,0@2");
  for (std::uint32_t t = 0; t < 4; ++t) EXPECT_EQ(level.tick(plan, t), std::nullopt);
  // Ticks 2 and 3 waited for the state.
  EXPECT_EQ(plan.start_tick, 4u);
  // Without a controller nothing moves on.
  level.world().player_controller.reset();
  EXPECT_EQ(level.tick(plan, 4), std::nullopt);
  EXPECT_EQ(plan.start_tick, 4u);
  level.world().player_controller = level.pc;
  level.walk();
  level.ground.floors = {};
  // With no ground to stand on, the search and the end of the run fall into the same tick.
  EXPECT_EQ(level.tick(plan, 5), 0u);
  EXPECT_EQ(plan.trial_start, 5u);
  EXPECT_EQ(level.out, "mount: scanning around [0, 0, 0]: 0 climbable places\nmount: no climb in 0 tries\n");
}

TEST(MountTick, SetUpOutcomes) {
  const struct {
    const char* test;
    bool volume_class;
    // Keeps one place by its index from 0. With "1" it is the spot straight out along +x, 100 + 60
    // = 160; "5" lies past the last place, so none is left.
    std::optional<std::string> only;
    std::string out;
    // The largest 32-bit value stands for no exit code, meaning the run goes on. Code 3 is for a
    // missing actor or volume, 2 for a missing class, and 0 for a finished run.
    std::uint32_t code;
  } cases[] = {
      {"@Target@0", true, "5",
       "mount: down through the middle: Some((0.0, None))\n"
       "mount: starting at tick 0: Target at [100, 0, 50], 0 places to try\n"
       "mount: no climb in 0 tries\n",
       0},
      {"@Target@0", true, "1",
       "mount: down through the middle: Some((0.0, None))\n"
       "mount: first standing place z 22\n"
       "mount: starting at tick 0: Target at [100, 0, 50], 1 places to try\n"
       // The f32 sine of pi is not quite zero.
       "mount: try 0: pawn to [160, 0.0000052453665, 22] facing yaw -32768\n",
       std::uint32_t(-1)},
      {"@Nobody@0", true, std::nullopt, "mount: no actor named Nobody\n", 3},
      {"@=1,2,3@0", true, std::nullopt, "mount: no actor named =1,2,3\n", 3},
      {"5@0", true, std::nullopt, "mount: no volume #5 (1 in the level)\n", 3},
      {"0@0", true, "0",
       "mount: starting at tick 0: volume at [0, 0, 0], 0 places to try\nmount: no climb in 0 tries\n", 0},
      {"0@0", false, std::nullopt, "mount: the game has no class MountVolume\n", 2},
  };
  for (const auto& c : cases) {
    testing::ScopedEnv only("QV7_MOUNT_ONLY", c.only);
    ClimbLevel level(c.volume_class);
    level.walk();
    // Ground under the actor and on the near ring's side towards +x:
    // three places.
    level.ground.floor_at = [](Vec3 at) { return (at.x > 101 && at.x < 170) || (at.x == 100 && at.y == 0); };
    MountTestPlan plan = *parse_mount_test(c.test);
    const std::optional<std::uint32_t> code = level.tick(plan, 0);
    EXPECT_EQ(level.out, c.out) << c.test;
    EXPECT_EQ(code.value_or(std::uint32_t(-1)), c.code) << c.test;
  }
}

// A trial of 60 ticks reports on every tenth tick from 9, while one of 100 starts at 49. Both
// include k=49, so the text check further down looks for that one. The walk key is held from tick
// 5 up to but not including tick 40 in both.
TEST(MountTick, PawnReportsAndTheWalk) {
  for (const std::uint32_t length : {60u, 100u}) {
    testing::ScopedEnv trial("QV7_MOUNT_TRIAL", std::to_string(length));
    testing::ScopedEnv walk("QV7_MOUNT_WALK", std::nullopt);
    ClimbLevel level;
    level.walk();
    MountTestPlan plan = trials(1);
    std::vector<std::uint32_t> reported;
    for (std::uint32_t t = 0; t < length; ++t) {
      // Marks where this tick's text begins, so a report from an earlier tick is not counted
      // again.
      const std::size_t before = level.out.size();
      ASSERT_EQ(level.tick(plan, t), std::nullopt);
      if (level.out.find("mount:   k=", before) != std::string::npos) reported.push_back(t);
      const bool held = level.world().input.held.contains("w");
      EXPECT_EQ(held, t >= 5 && t < 40) << t;
      if (t == 0) {
        EXPECT_EQ(level.out, "mount: try 0: pawn to [0, 5, 20] facing yaw 16384\n");
        EXPECT_EQ(script::arg_vector(level.w().get(level.pawn, "Location")), (Vec3{0, 5, 20}));
        // Controller and pawn both have to face the wall, not just the one that is moved.
        for (const ObjId turned : {level.pc, level.pawn}) {
          EXPECT_EQ(script::arg_rotator(level.w().get(turned, "Rotation")), (script::Rotator{0, 16384, 0}));
        }
        EXPECT_EQ(script::arg_rotator(level.w().get(level.camera, "rCurrRotation")), (script::Rotator{0, 16384, 0}));
      }
    }
    const std::vector<std::uint32_t> expected =
        length == 60 ? std::vector<std::uint32_t>{9, 19, 29, 39, 49, 59} : std::vector<std::uint32_t>{49, 59, 69, 79, 89, 99};
    EXPECT_EQ(reported, expected) << length;
    EXPECT_NE(level.out.find("mount:   floor below (distance, actor) Some((0.0, None)) cylinder [10, 10, 20]\n"
                             "mount:   k=49 at [0, 5, 20] rot 0,16384,0 accel [0, 0, 0] phys Byte(0)\n"),
              std::string::npos)
        << level.out;
    // The single trial fills ticks 0 to length - 1, so this is the first tick with no place left.
    EXPECT_EQ(level.tick(plan, length), 0u);
    EXPECT_TRUE(level.out.ends_with("mount: no climb in 1 tries\n"));
  }
}

// With trials one tick long, tick t starts trial t, and trials 0, 10 and 20 are the ones logged.
// The tick after the last trial prints the summary and ends the run.
TEST(MountTick, EveryTenthTrialSaysWhereItGoes) {
  testing::ScopedEnv trial("QV7_MOUNT_TRIAL", "1");
  ClimbLevel level;
  level.walk();
  MountTestPlan plan = trials(25);
  for (std::uint32_t t = 0; t < 25; ++t) ASSERT_EQ(level.tick(plan, t), std::nullopt);
  EXPECT_EQ(level.tick(plan, 25), 0u);
  EXPECT_EQ(level.out,
            "mount: try 0: pawn to [0, 5, 20] facing yaw 16384\n"
            "mount: try 10: pawn to [100, 5, 20] facing yaw 16384\n"
            "mount: try 20: pawn to [200, 5, 20] facing yaw 16384\n"
            "mount: no climb in 25 tries\n");
}

// Holding the climb to tick 59, the last of the first trial, ends the run with code 0, so the
// second place is never tried and no summary is printed.
TEST(MountTick, AClimbHeldToTheTrialsEndEndsTheRun) {
  testing::ScopedEnv trial("QV7_MOUNT_TRIAL", std::nullopt);
  ClimbLevel level;
  level.walk();
  // Seven errors, because the report stops at the newest five: 6 down to 2. The two warnings also
  // come out newest first.
  for (int i = 0; i < 7; ++i) level.world().error_log.push_back(fmt::format("error {}", i));
  level.vm().script_log = {"warning 0", "warning 1"};
  MountTestPlan plan = trials(2);
  for (std::uint32_t t = 0; t < 59; ++t) {
    // The state changes before the tick runs, so the same tick already reports k=30.
    if (t == 30) level.enter(level.pawn, "Pawn", "Mounting");
    ASSERT_EQ(level.tick(plan, t), std::nullopt) << t;
  }
  EXPECT_EQ(level.tick(plan, 59), 0u);
  // The errors and warnings follow the first climb line alone; the line for k=31 comes straight
  // after them.
  const std::string climb = "mount: try 0 k=30: CLIMB state Mounting, from [0, 5, 20] yaw 16384, now at [0, 5, 20]\n";
  EXPECT_NE(level.out.find(climb +
                           "mount: script error: error 6\nmount: script error: error 5\n"
                           "mount: script error: error 4\nmount: script error: error 3\n"
                           "mount: script error: error 2\n"
                           "mount: warning: warning 1\nmount: warning: warning 0\n"
                           "mount: try 0 k=31: CLIMB"),
            std::string::npos)
      << level.out;
  EXPECT_TRUE(level.out.ends_with("mount: try 0 k=59: CLIMB state Mounting, from [0, 5, 20] yaw 16384, now at [0, 5, 20]\n"));
}

// The level driver reads the plan once before the first tick and steps the
// scenario on every tick from then on; an exit code ends the run at once,
// before the after-loop reports.
TEST(MountTick, TheLevelDriverStepsTheScenario) {
  const LevelSteps all = driver_steps();
  LevelSteps kept;
  // Steps are numbered from one here, while the lists count from zero, so step 6 is entry 5 and
  // step 22 is entry 21. The rest stay empty, which keeps their output out of the comparison.
  kept.setup_step(6) = all.setup.at(5);
  kept.tick_step(22) = all.tick.at(21);
  // Leaves a mark in the output, so each case shows whether the run got past its tick loop.
  kept.after_loop_step(1) = [](LevelRun& run) {
    run.out << "after the loop\n";
    return LevelExitCode();
  };
  // "5" has no tick and does not parse, so it behaves like an unset variable and the loop runs out
  // at 4. The missing volume in "5@2" is noticed at tick 2, where the run stops.
  const struct {
    std::optional<std::string> test;
    std::string out;
    LevelExitCode code;
    std::uint32_t last_tick;
  } cases[] = {
      {"5@2", "mount: no volume #5 (1 in the level)\n", 3, 2},
      {std::nullopt, "after the loop\n", std::nullopt, 4},
      {"5", "after the loop\n", std::nullopt, 4},
  };
  for (const auto& c : cases) {
    ClimbLevel level;
    level.walk();
    testing::ScopedEnv test("QV7_MOUNT_TEST", c.test);
    std::ostringstream out;
    LevelRun run{.vm = level.vm(), .out = out, .map = "Room", .ticks = 4};
    EXPECT_EQ(run_level_steps(run, kept), c.code) << c.test.value_or("<unset>");
    EXPECT_EQ(out.str(), c.out) << c.test.value_or("<unset>");
    EXPECT_EQ(run.t, c.last_tick) << c.test.value_or("<unset>");
  }
}

}  // namespace
}  // namespace qv7::run
