// The demo's walking, end to end: DemoWalker's controller walks it east
// over the step, up the ramp, across the platform and off its far edge,
// then back west into the platform's wall, refusing every climb; the
// player's pawn, driven by its Acceleration as input would drive it, drops
// from its start spot to the floor and walks onto the touch pad.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/vec3.h"
#include "demo_level_fixture.h"
#include "script/value_readers.h"
#include "support/demo_game_parts.h"
#include "support/demo_game_walk.h"
#include "world/level/tick_world.h"
#include "world/lib/property_access.h"
#include "world/physics/wall_mount.h"

namespace qv7::world {
namespace {

using core::Vec3;
using script::ObjId;
using Lines = std::vector<std::string>;

constexpr float kWalkerRadius = 25.0f;
constexpr float kWalkerHeight = 44.0f;
// The walker's schedule (1.1 s east, 0.6 s west) is over by then.
constexpr int kCourseTicks = 120;
// Solid collision models keep a sweep 1/16 off their faces.
constexpr float kModelSkin = 1.0f / 16;
// DemoPawn's AccelRate: the most its acceleration counts for.
constexpr float kPlayerAccelRate = 2048.0f;

Vec3 location_of(script::Vm& vm, ObjId actor) { return script::arg_vector(get_property(vm, actor, "Location")); }

// The script log's lines from `from` that contain `text`, with runs of a
// repeated pair of lines (a pawn pushing into a wall tick after tick) kept
// once.
Lines lines_with(const std::vector<std::string>& log, std::size_t from, std::string_view text) {
  Lines out;
  for (std::size_t i = from; i < log.size(); ++i) {
    if (log[i].find(text) == std::string::npos) continue;
    const std::size_t n = out.size();
    if (n >= 2 && out[n - 2] == log[i]) {
      const std::size_t next = i + 1;
      if (next < log.size() && out[n - 1] == log[next]) {
        i = next;
        continue;
      }
    }
    out.push_back(log[i]);
  }
  return out;
}

class DemoWalk : public DemoLevelTest {
 protected:
  ObjId walker() {
    const std::optional<ObjId> w = find_actor("DemoWalker0");
    if (!w) ADD_FAILURE() << "no DemoWalker0";
    return w.value_or(ObjId{});
  }
  ObjId player_pawn() { return *script::arg_object(get_property(vm(), *world().player_controller, "Pawn")); }
};

TEST_F(DemoWalk, TheWalkerWalksTheCourseAndLogsItsEvents) {
  const ObjId w = walker();
  const std::size_t log_start = vm().script_log.size();
  const float floor_z = kWalkerHeight;
  // Where the walker stands at chosen ticks: its centre's X range and Z.
  const struct {
    int tick;
    const char* where;
    float x_min, x_max, z;
  } stops[] = {
      {15, "on the step", testing::demo::kWalkStepX - testing::demo::kWalkStepHalfLength - kWalkerRadius,
       testing::demo::kWalkStepX + testing::demo::kWalkStepHalfLength + kWalkerRadius,
       testing::demo::kWalkStepHeight + floor_z + kModelSkin},
      {45, "on the platform", testing::demo::kWalkPlatformX - testing::demo::kWalkPlatformHalfLength,
       testing::demo::kWalkPlatformX + testing::demo::kWalkPlatformHalfLength,
       testing::demo::kWalkPlatformHeight + floor_z + kModelSkin},
      {80, "back on the floor", testing::demo::kWalkPlatformX + testing::demo::kWalkPlatformHalfLength + kWalkerRadius,
       -kWalkerRadius, floor_z},
  };
  int tick = 0;
  for (const auto& stop : stops) {
    for (; tick < stop.tick; ++tick) tick_world(vm(), kDemoLevelFrame);
    const Vec3 at = location_of(vm(), w);
    EXPECT_GE(at.x, stop.x_min) << stop.where;
    EXPECT_LE(at.x, stop.x_max) << stop.where;
    EXPECT_NEAR(at.z, stop.z, 0.1f) << stop.where;
    EXPECT_EQ(at.y, testing::demo::kWalkerStart[1]) << stop.where;
    EXPECT_EQ(script::arg_byte(get_property(vm(), w, "Physics")), 1) << stop.where;
  }
  for (; tick < kCourseTicks; ++tick) tick_world(vm(), kDemoLevelFrame);
  // Against the platform's east wall, the walker's west side a skin away.
  const Vec3 at = location_of(vm(), w);
  EXPECT_EQ(at.x, testing::demo::kWalkPlatformX + testing::demo::kWalkPlatformHalfLength + kWalkerRadius + kModelSkin);
  EXPECT_NEAR(at.z, floor_z, 0.1f);

  // The step is offered as a climb too (it is a wall to the walking step);
  // the platform's edge makes the walker fall and land, and its movement
  // animations follow; its wall is offered and refused, then hit, for as
  // long as the walker pushes into it.
  const std::string walker_name = "Demo.TheLevel.DemoWalker0";
  EXPECT_EQ(lines_with(vm().script_log, log_start, "DemoWalker"),
            (Lines{"ScriptLog: " + walker_name + " refuses to climb Demo.TheLevel.StaticMeshActor7",
                   "ScriptLog: Demo.TheLevel.DemoWalkerController0 may fall",
                   "ScriptLog: " + walker_name + " falls",
                   "ScriptLog: " + walker_name + " plays its fall",
                   "ScriptLog: " + walker_name + " lands",
                   "ScriptLog: " + walker_name + " plays its landing",
                   "ScriptLog: " + walker_name + " changes its animation",
                   "ScriptLog: " + walker_name + " refuses to climb Demo.TheLevel.StaticMeshActor9",
                   "ScriptLog: " + walker_name + " hits the wall of Demo.TheLevel.StaticMeshActor9",
                   // Stopped by the wall: standing, until it ends its walk.
                   "ScriptLog: " + walker_name + " changes its animation",
                   "ScriptLog: " + walker_name + " refuses to climb Demo.TheLevel.StaticMeshActor9",
                   "ScriptLog: " + walker_name + " hits the wall of Demo.TheLevel.StaticMeshActor9",
                   "ScriptLog: Demo.TheLevel.DemoWalkerController0 ends its walk"}));
}

// The player's pawn at its start spot, 46 above the floor: pushed toward
// the touch pad, it walks off the spot, falls, lands and walks on until it
// touches the pad.
TEST_F(DemoWalk, ThePlayersPawnWalksOntoTheTouchPad) {
  const ObjId pawn = player_pawn();
  const std::size_t log_start = vm().script_log.size();
  const Vec3 pad{testing::demo::kPadLocation[0], testing::demo::kPadLocation[1], 0};
  bool touched = false;
  bool landed = false;
  for (int tick = 0; tick < 60 && !touched; ++tick) {
    const Vec3 at = location_of(vm(), pawn);
    const Vec3 toward{pad.x - at.x, pad.y - at.y, 0};
    const float length = std::sqrt(toward.x * toward.x + toward.y * toward.y);
    set_property(vm(), pawn, "Acceleration",
                 script::Value::vector(toward.x / length * kPlayerAccelRate, toward.y / length * kPlayerAccelRate, 0));
    tick_world(vm(), kDemoLevelFrame);
    touched = !lines_with(vm().script_log, log_start, "DemoTrigger0 touched by DemoPawn").empty();
    landed = landed || script::arg_byte(get_property(vm(), pawn, "Physics")) == 1;
  }
  EXPECT_TRUE(touched);
  EXPECT_TRUE(landed);
  EXPECT_NEAR(location_of(vm(), pawn).z, kWalkerHeight, 0.1f);
}

// Everything a run of the course leaves behind, tick by tick.
struct CourseRecord {
  std::vector<Vec3> walker, pawn;
  std::vector<std::string> log;
  bool operator==(const CourseRecord&) const = default;
};

CourseRecord run_course(testing::MemoryVm& built, ObjId walker, ObjId pawn) {
  CourseRecord r;
  for (int tick = 0; tick < kCourseTicks; ++tick) {
    set_property(*built.vm, pawn, "Acceleration", script::Value::vector(1000, 500, 0));
    tick_world(*built.vm, kDemoLevelFrame);
    r.walker.push_back(location_of(*built.vm, walker));
    r.pawn.push_back(location_of(*built.vm, pawn));
  }
  r.log = built.vm->script_log;
  return r;
}

// The player's pawn pushes into the fence on its way, which logs a climb
// line the run remembers; the second run starts with a fresh memory, as a
// new run of the program would.
TEST_F(DemoWalk, TwoRunsGiveTheSameResult) {
  reset_mount_records();
  const CourseRecord first = run_course(built_, walker(), player_pawn());
  reset_mount_records();
  const std::vector<testing::DemoFile>& files = testing::shared_demo_game_files();
  built_ = testing::memory_vm(files);
  ASSERT_TRUE(testing::load_demo_level(built_, files).ok());
  const CourseRecord second = run_course(built_, walker(), player_pawn());
  EXPECT_TRUE(first == second);
  EXPECT_EQ(first.log, second.log);
}

}  // namespace
}  // namespace qv7::world
