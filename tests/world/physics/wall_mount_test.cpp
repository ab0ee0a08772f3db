// Wall mounting: which hits count as walls, the downward sweeps in front of
// the pawn and the choice among their tops, the Mount event with its answer,
// the player's pending climb and the mount lines with their memo.

#include "world/physics/wall_mount.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/env.h"
#include "support/scoped_env.h"
#include "world/collision/collision_trace.h"
#include "world/physics/physics_world.h"

namespace qv7::world {
namespace {

using script::ObjId;
using script::Value;
using Lines = std::vector<std::string>;

// The wall's face, facing -x.
constexpr float kFaceX = 256.0f;
// The pawn stands against the face, 0.5 short of it.
constexpr float kPawnX = kFaceX - kPawnRadius - 0.5f;
constexpr float kPawnZ = kPawnHeight;  // standing on z = 0
constexpr float kReach = 100.0f;
const Vec3 kFaceNormal{-1, 0, 0};

// A solid block beyond the face: x from x0 to x1, the whole width, z from
// 0 up to `height`.
testing::Triangles block(float x0, float x1, float height) {
  return testing::box_triangles({x0, -200, 0}, {x1, 200, height});
}

// The pawn's ledge sweeps over triangles alone, with a LevelInfo for the
// level's geometry to belong to.
struct MountWorld : PhysicsWorld {
  ObjId level_info = w.add_actor("LevelInfo", "LevelInfo0");
  ObjId pawn;

  MountWorld() {
    reset_mount_records();
    collision() = new_collision_world(nullptr);
    w.world().level_info = level_info;
    pawn = PhysicsWorld::pawn("Climber", {kPawnX, 0, kPawnZ});
    w.set(pawn, "MaxMountHeight", Value::of_float(kReach));
    w.set(pawn, "Physics", Value::of_byte(1));
  }
  void add(const testing::Triangles& triangles) { testing::add_triangles(collision(), triangles); }
  // The wall hit of a move straight into the face.
  TraceHit wall_hit(Vec3 normal = kFaceNormal) const {
    TraceHit hit;
    hit.kind = kHitLevel;
    hit.normal = normal;
    return hit;
  }
  MountProbe probe(Vec3 normal = kFaceNormal) { return probe_mount_wall(vm(), pawn, wall_hit(normal)); }
  const Lines& log() { return vm().script_log; }
  // Where the pawn's cylinder, swept down from `top` to `bottom`, stops on
  // the triangles.
  Vec3 drop(Vec3 top, Vec3 bottom) {
    return collision_trace(collision(), top, bottom, {kPawnRadius, kPawnRadius, kPawnHeight}, std::nullopt, false)
        .location;
  }
  // The ledge top the sweep at offset i (in radii) finds.
  Vec3 top_at(int i) {
    const float x = kPawnX + (2 * kPawnRadius + static_cast<float>(i) * kPawnRadius);
    const Vec3 stop = drop({x, 0, kPawnZ + kReach}, {x, 0, kPawnZ});
    return {stop.x, stop.y, stop.z + 2};
  }
};

TEST(WallMount, OnlyUprightWallsWithinReachAreSearched) {
  const struct {
    const char* what;
    Vec3 normal;
    float reach;
    bool player;
    std::optional<std::string> line;
  } cases[] = {
      {"a floor", {0, 0, 1}, kReach, true, std::nullopt},
      {"a ceiling", {0, 0, -1}, kReach, true, std::nullopt},
      {"a steep slope", {-0.866f, 0, 0.5f}, kReach, true,
       "mount: not an upright wall (normal -0.87,0.00,0.50, MaxMountHeight 100)"},
      {"a steep slope, not the player's pawn", {-0.866f, 0, 0.5f}, kReach, false, std::nullopt},
      {"a wall leaning over at the window's edge", {-0.99f, 0, -0.1f}, kReach, true,
       "mount: not an upright wall (normal -0.99,0.00,-0.10, MaxMountHeight 100)"},
      {"a wall out of reach", kFaceNormal, 0, true,
       "mount: not an upright wall (normal -1.00,0.00,0.00, MaxMountHeight 0)"},
      {"a wall, but a negative reach", kFaceNormal, -5, true,
       "mount: not an upright wall (normal -1.00,0.00,0.00, MaxMountHeight -5)"},
  };
  for (const auto& c : cases) {
    MountWorld m;
    m.add(block(kFaceX, 400, 30));
    if (c.player) m.possess(m.pawn);
    m.w.set(m.pawn, "MaxMountHeight", Value::of_float(c.reach));
    EXPECT_EQ(m.probe(c.normal).found, 0u) << c.what;
    EXPECT_EQ(m.log(), c.line ? Lines{*c.line} : Lines{}) << c.what;
    EXPECT_EQ(last_ledge_probe().kind, kHitNothing) << c.what;
  }
}

// The first sweep in front of the pawn finds the low block's top and the
// search stops, although the next sweep would find the high block's top
// 30 units further up.
TEST(WallMount, AWalkableTopAtTheFirstOffsetEndsTheSearch) {
  MountWorld m;
  m.add(block(kFaceX, 320, 30));
  m.add(block(320, 500, 60));
  const MountProbe p = m.probe();
  ASSERT_EQ(p.found, 1u);
  EXPECT_EQ(p.location, m.top_at(0));
  EXPECT_NEAR(p.location.z, 30 + kPawnHeight + 2, 0.1f);
  EXPECT_GT(m.top_at(1).z, p.location.z + 20);
  EXPECT_EQ(last_ledge_probe().pass, 0u);
  EXPECT_EQ(last_ledge_probe().start, (Vec3{kPawnX + 2 * kPawnRadius, 0, kPawnZ + kReach}));
}

// Too low a first step for a walking pawn, then a middle block and a far
// block: the far top wins only when more than 1 unit higher; the first
// candidate stays the one described.
TEST(WallMount, TheHighestWalkableTopWinsByMoreThanOneUnit) {
  const struct {
    float far_height;
    int winner;  // the offset whose top is chosen
  } cases[] = {{60, 3}, {41.5f, 3}, {40.5f, 1}, {40, 1}};
  for (const auto& c : cases) {
    MountWorld m;
    m.add(block(kFaceX, 306, 10));
    m.add(block(306, 356, 40));
    m.add(block(360, 600, c.far_height));
    const MountProbe p = m.probe();
    ASSERT_EQ(p.found, 1u) << c.far_height;
    EXPECT_EQ(p.location, m.top_at(c.winner)) << c.far_height;
    EXPECT_EQ(last_ledge_probe().start, (Vec3{kPawnX + 3 * kPawnRadius, 0, kPawnZ + kReach})) << c.far_height;
    EXPECT_EQ(last_ledge_probe().location, m.drop(last_ledge_probe().start, {kPawnX + 3 * kPawnRadius, 0, kPawnZ}))
        << c.far_height;
  }
}

// A top too steep to stand on is still a place to climb to when nothing
// walkable is found: the first one found.
TEST(WallMount, WithoutAWalkableTopTheFirstCandidateIsTheAnswer) {
  MountWorld m;
  // Beyond the face, a top falling away along +y with normal z 0.5, 60 high
  // under the near rim of the pawn's cylinder.
  const auto z_at = [](float y) { return 60 - 1.7320508f * (y + kPawnRadius); };
  m.add({{{kFaceX, -200, z_at(-200)}, {600, -200, z_at(-200)}, {600, 200, z_at(200)}},
         {{kFaceX, -200, z_at(-200)}, {600, 200, z_at(200)}, {kFaceX, 200, z_at(200)}}});
  const MountProbe p = m.probe();
  ASSERT_EQ(p.found, 1u);
  EXPECT_EQ(p.location, m.top_at(0));
  EXPECT_NEAR(p.location.z, 60 + kPawnHeight + 2, 0.1f);
  EXPECT_NEAR(last_ledge_probe().normal.z, 0.5f, 1e-4f);
}

// The rise a top needs: none while falling (a top just above the feet
// will do), MaxStepHeight while walking, 24 when that is not above 0.
TEST(WallMount, TheMinimumRiseDependsOnThePawnsPhysics) {
  const struct {
    std::uint8_t physics;
    float step_height;
    float rise;  // of the block's top above the pawn's feet
    bool found;
  } cases[] = {
      {2, 0, 0.5f, true},  {2, 30, 10, true}, {1, 0, 0.5f, false},  {1, 0, 10, false}, {1, 0, 23, false},
      {1, 0, 25, true}, {1, -4, 23, false}, {1, 8, 10, true}, {1, 12, 10, false},
  };
  for (const auto& c : cases) {
    MountWorld m;
    m.add(block(kFaceX, 400, c.rise));
    m.w.set(m.pawn, "Physics", Value::of_byte(c.physics));
    m.w.set(m.pawn, "MaxStepHeight", Value::of_float(c.step_height));
    const MountProbe p = m.probe();
    EXPECT_EQ(p.found == 1, c.found) << int(c.physics) << " " << c.step_height << " " << c.rise;
    if (c.found) {
      EXPECT_EQ(p.location, m.top_at(0));
    }
  }
}

// Facing away from the wall, the pawn never searches: the record of the
// last search is left as it was.
TEST(WallMount, APawnFacingAwayNeverSearches) {
  MountWorld m;
  m.add(block(kFaceX, 400, 30));
  m.possess(m.pawn);
  ASSERT_EQ(m.probe().found, 1u);
  const LedgeProbe before = last_ledge_probe();
  ASSERT_EQ(before.kind, kHitLevel);
  for (const int yaw : {16384, 32768, -16384}) {
    m.w.set(m.pawn, "Rotation", Value::of_struct({Value::of_int(0), Value::of_int(yaw), Value::of_int(0)}));
    EXPECT_EQ(m.probe().found, 0u) << yaw;
    EXPECT_EQ(last_ledge_probe().start, before.start) << yaw;
  }
  EXPECT_EQ(m.log(), Lines{"mount: wall (-1.00,0.00,0.00) does not face the pawn"});
}

TEST(WallMount, NoLedgeWithinReachIsLoggedForThePlayer) {
  MountWorld m;
  m.add(block(kFaceX, 400, 300));
  m.possess(m.pawn);
  EXPECT_EQ(m.probe().found, 0u);
  EXPECT_EQ(last_ledge_probe().kind, kHitNothing);
  EXPECT_EQ(m.log(), Lines{"mount: no ledge found on the level (reach 100, min rise 24)"});
}

}  // namespace
}  // namespace qv7::world
