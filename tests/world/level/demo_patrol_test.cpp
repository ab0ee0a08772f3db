// The demo level's patrol: a flying pawn whose controller takes the node the
// closest-navigation-point native finds as its first, then flies its four
// path nodes in order with FindPathToward and MoveToward, round and round,
// and says when it first sees the player, checking the line with
// FastTrace. Sight comes only on ticks that are multiples of 5.

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "core/env.h"
#include "core/vec3.h"
#include "demo_level_fixture.h"
#include "script/value_readers.h"
#include "support/demo_game_nav.h"
#include "support/scoped_env.h"
#include "world/level/tick_world.h"
#include "world/lib/property_access.h"
#include "world/nav/sight.h"
#include "world/physics/flying_rotating.h"

namespace qv7::world {
namespace {

using script::ObjId;

constexpr std::string_view kPatrolLogPrefix = "ScriptLog: Demo.TheLevel.DemoPatrolController0 ";
constexpr std::uint64_t kSightEvery = 5;
// The patrol's arrival reach (half its radius of 20, as no node has a
// radius) and how far it coasts at its top speed once it stops steering.
constexpr float kArrivalReach = 10.0f;
constexpr float kPatrolTopSpeed = 200.0f;

class DemoPatrol : public DemoLevelTest {
 protected:
  void SetUp() override {
    DemoLevelTest::SetUp();
    const std::optional<ObjId> pawn = find_actor("DemoPatrol0");
    const std::optional<ObjId> controller = find_actor("DemoPatrolController0");
    ASSERT_TRUE(pawn && controller);
    pawn_ = *pawn;
    controller_ = *controller;
  }

  // Ticks once; the patrol's log lines of that tick, without their prefix.
  std::vector<std::string> tick_patrol() {
    const std::size_t before = vm().script_log.size();
    tick_world(vm(), kDemoLevelFrame);
    std::vector<std::string> lines;
    for (std::size_t i = before; i < vm().script_log.size(); ++i) {
      const std::string& line = vm().script_log[i];
      if (line.starts_with(kPatrolLogPrefix)) lines.push_back(line.substr(kPatrolLogPrefix.size()));
    }
    return lines;
  }

  core::Vec3 location(ObjId actor) { return get_float_vector_property(vm(), actor, "Location"); }

  ObjId pawn_{};
  ObjId controller_{};
};

core::Vec3 node_at(std::size_t i) {
  const auto& p = testing::demo::kPathNodes[i % testing::demo::kPathNodes.size()];
  return {p[0], p[1], p[2]};
}

TEST_F(DemoPatrol, VisitsTheFourNodesInOrderAndComesRound) {
  constexpr int kTicks = 60 * 60;
  std::vector<std::string> reached;
  std::vector<std::string> first;
  for (int tick = 1; tick <= kTicks; ++tick) {
    for (const std::string& line : tick_patrol()) {
      if (line.starts_with("first node ")) first.push_back(line);
      if (!line.starts_with("reached ")) continue;
      reached.push_back(line);
      // The move that ended succeeded, near the node: within the reach
      // when it ended, and a coast at most since.
      const std::size_t node = (reached.size() - 1) % 4;
      EXPECT_TRUE(script::arg_bool(get_property(vm(), controller_, "bMoveToSuccess"))) << line;
      EXPECT_LE(core::vec_length(location(pawn_) - node_at(node)), kArrivalReach + kPatrolTopSpeed / kFlyingDamping)
          << line << " at tick " << tick;
    }
  }
  // The native override's answer: the path node nearest the patrol.
  EXPECT_EQ(first, std::vector<std::string>{"first node Demo.TheLevel.PathNode0"});
  ASSERT_GE(reached.size(), 6u);
  for (std::size_t i = 0; i < reached.size(); ++i) {
    EXPECT_EQ(reached[i], "reached Demo.TheLevel.PathNode" + std::to_string(i % 4)) << i;
  }
  EXPECT_EQ(world().error_log, std::vector<std::string>{});
}

// The sight pass runs before the actors move, on the tick's advanced frame
// count, so the patrol sees the player on a tick exactly when that tick's
// frame is a multiple of 5 and the pawns, as the previous tick left them,
// pass can_see.
TEST_F(DemoPatrol, SeesThePlayerOnTicksThatAreMultiplesOfFive) {
  const ObjId player_pawn = *script::arg_object(get_property(vm(), *world().player_controller, "Pawn"));
  constexpr int kTicks = 30 * 60;
  std::optional<std::uint64_t> expected_first;
  std::optional<std::uint64_t> logged_first;
  std::int32_t sightings = 0;
  std::vector<std::string> sight_lines;
  for (int tick = 1; tick <= kTicks; ++tick) {
    const std::uint64_t frame = world().frame_count + 1;
    if (frame % kSightEvery == 0) {
      const core::Vec3 at = location(player_pawn);
      const float eye = script::arg_float(get_property(vm(), player_pawn, "CollisionHeight")) * 0.8f;
      const std::array<core::Vec3, 2> points = {at, at + core::Vec3{0, 0, eye}};
      if (can_see(vm(), points, pawn_)) {
        ++sightings;
        if (!expected_first) expected_first = frame;
      }
    }
    for (const std::string& line : tick_patrol()) {
      if (line.starts_with("first sees ") || line.starts_with("FastTrace ")) {
        sight_lines.push_back(line);
        if (!logged_first) logged_first = world().frame_count;
      }
    }
  }
  ASSERT_TRUE(expected_first) << "the patrol never has the player in view";
  EXPECT_EQ(logged_first, expected_first);
  EXPECT_EQ(sight_lines, (std::vector<std::string>{"first sees DemoPawn1005",
                                                   "FastTrace to the player True"}));
  EXPECT_EQ(script::arg_int(get_property(vm(), controller_, "SeenCount")), sightings);
  EXPECT_GT(sightings, 1);
  // It starts out facing away from the player.
  EXPECT_GT(*expected_first, kSightEvery);
}

// With the closest-navigation-point native switched off, the script's own
// FindClosestNavPoint answers None, and the patrol starts at its route's
// first node anyway.
TEST_F(DemoPatrol, WithoutTheOverrideTheScriptKnowsNoFirstNode) {
  testing::ScopedEnv off("QV7_NO_NAV_OVERRIDE", "");
  core::reset_env_cache();
  const std::vector<testing::DemoFile>& files = testing::shared_demo_game_files();
  testing::MemoryVm plain = testing::memory_vm(files);
  ASSERT_TRUE(testing::load_demo_level(plain, files).ok());
  std::vector<std::string> lines;
  for (int tick = 0; tick < 10 * 60; ++tick) {
    const std::size_t before = plain.vm->script_log.size();
    tick_world(*plain.vm, kDemoLevelFrame);
    for (std::size_t i = before; i < plain.vm->script_log.size(); ++i) {
      const std::string& line = plain.vm->script_log[i];
      if (!line.starts_with(kPatrolLogPrefix)) continue;
      const std::string said = line.substr(kPatrolLogPrefix.size());
      if (said.starts_with("first node ") || said.starts_with("reached ")) lines.push_back(said);
    }
  }
  core::reset_env_cache();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0], "first node None");
  EXPECT_EQ(lines[1], "reached Demo.TheLevel.PathNode0");
}

// Two loads of the level, ticked alike, end alike: the same script log and
// the patrol and the floating prop in the same places.
TEST_F(DemoPatrol, TwoRunsAgree) {
  constexpr int kTicks = 20 * 60;
  const std::vector<testing::DemoFile>& files = testing::shared_demo_game_files();
  testing::MemoryVm other = testing::memory_vm(files);
  ASSERT_TRUE(testing::load_demo_level(other, files).ok());
  for (int tick = 0; tick < kTicks; ++tick) {
    tick_world(vm(), kDemoLevelFrame);
    tick_world(*other.vm, kDemoLevelFrame);
  }
  EXPECT_EQ(vm().script_log, other.vm->script_log);
  for (const char* actor : {"DemoPatrol0", "DemoFloater0"}) {
    const std::optional<ObjId> here = find_actor(actor);
    ASSERT_TRUE(here) << actor;
    // Both loads number their objects alike.
    EXPECT_EQ(location(*here), get_float_vector_property(*other.vm, *here, "Location")) << actor;
  }
}

}  // namespace
}  // namespace qv7::world
