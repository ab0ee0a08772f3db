// Wall mounting: which hits count as walls, the downward sweeps in front of
// the pawn and the choice among their tops, the Mount event with its answer,
// the player's pending climb and the mount lines with their memo.

#include "world/physics/wall_mount.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/env.h"
#include "package/set.h"
#include "script/vm_access.h"
#include "support/float_specials.h"
#include "support/scoped_env.h"
#include "support/world_kit/collision_map.h"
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
  ObjId level_info;
  ObjId pawn;

  MountWorld() { set_up(); }
  // Over a kit of the test's own.
  explicit MountWorld(testing::KitWorld kit) {
    w = std::move(kit);
    set_up();
  }
  void set_up() {
    reset_mount_records();
    level_info = w.add_actor("LevelInfo", "LevelInfo0");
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
  Vec3 top_at(int i, float reach = kReach) {
    const float x = kPawnX + (2 * kPawnRadius + static_cast<float>(i) * kPawnRadius);
    const Vec3 stop = drop({x, 0, kPawnZ + reach}, {x, 0, kPawnZ});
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
      {"a steep slope",
       {-0.866f, 0, 0.5f},
       kReach,
       true,
       "mount: not an upright wall (normal -0.87,0.00,0.50, MaxMountHeight 100)"},
      {"a steep slope, not the player's pawn", {-0.866f, 0, 0.5f}, kReach, false, std::nullopt},
      {"a wall leaning over at the window's edge",
       {-0.99f, 0, -0.1f},
       kReach,
       true,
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
      {2, 0, 0.5f, true}, {2, 30, 10, true},  {1, 0, 0.5f, false}, {1, 0, 10, false},  {1, 0, 23, false},
      {1, 0, 25, true},   {1, -4, 23, false}, {1, 8, 10, true},    {1, 12, 10, false},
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

// With bUseStaticMeshSizeForMount, a static-mesh wall sets the reach: the
// mesh's half height plus the pawn's own.
TEST(WallMount, AStaticMeshWallCanSetTheReach) {
  testing::ActorKit parts = testing::actor_kit_parts();
  testing::CollisionMapWriter map;
  const testing::ObjRef tall = map.static_mesh("Tall", testing::box_mesh({0, 0, 0}, {10, 10, 100}));
  parts.kit.add_file(map.file_path(), map.build());
  const struct {
    const char* what;
    float max_height;
    bool flag;
    std::uint32_t kind;
    const char* wall_class;
    std::optional<std::string> line;  // when nothing is found
  } cases[] = {
      {"without the flag", 20, false, kHitActor, "StaticMeshActor",
       "mount: no ledge found on Wall (reach 20, min rise 24)"},
      {"with it", 20, true, kHitActor, "StaticMeshActor", std::nullopt},
      {"level geometry", 20, true, kHitLevel, "StaticMeshActor",
       "mount: no ledge found on the level (reach 20, min rise 24)"},
      {"a wall without a mesh", 20, true, kHitActor, "Thing", "mount: no ledge found on Wall (reach 20, min rise 24)"},
      {"no reach of its own", 0, true, kHitActor, "StaticMeshActor",
       "mount: not an upright wall (normal -1.00,0.00,0.00, MaxMountHeight 0)"},
  };
  for (const auto& c : cases) {
    MountWorld m(parts.kit.build());
    m.add(block(kFaceX, 400, 30));
    m.possess(m.pawn);
    const auto package = package::package_set_load(m.w.packages(), testing::kCollisionMapPackage);
    ASSERT_TRUE(package.ok());
    const ObjId wall = m.w.add_actor(c.wall_class, "Wall");
    m.w.set(wall, "StaticMesh", Value::of_object(m.vm().db.object_for_export(**package, tall - 1)));
    m.w.set(m.pawn, "MaxMountHeight", Value::of_float(c.max_height));
    m.w.set(m.pawn, "bUseStaticMeshSizeForMount", Value::of_bool(c.flag));
    TraceHit hit = m.wall_hit();
    hit.kind = c.kind;
    hit.actor = wall;
    const MountProbe p = probe_mount_wall(m.vm(), m.pawn, hit);
    EXPECT_EQ(p.found, c.line ? 0u : 1u) << c.what;
    if (!c.line) {
      EXPECT_EQ(p.location, m.top_at(0, 50 + kPawnHeight)) << c.what;
    }
    EXPECT_EQ(m.log(), c.line ? Lines{*c.line} : Lines{}) << c.what;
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

// What the climb's line says for the level's geometry, in full. The
// record belongs to the level: a World of its own starts without one.
TEST(WallMount, ThePlayersClimbIsOfferedRecordedAndLogged) {
  MountWorld m;
  m.add(block(kFaceX, 400, 30));
  m.possess(m.pawn);
  m.w.on("Pawn.Mount", {.result = Value::of_bool(true)});
  EXPECT_TRUE(try_mount_ledge(m.vm(), m.pawn, m.wall_hit()));
  const Vec3 top = m.top_at(0);
  EXPECT_EQ(m.w.event_lines(),
            Lines{"Climber.Mount(" + testing::show_value(m.vm(), testing::vector_value(top - Vec3{kPawnX, 0, kPawnZ})) +
                  ", LevelInfo0)"});
  const PendingMount& record = m.w.world().pending_mount;
  EXPECT_EQ(record.actor, m.pawn);
  EXPECT_EQ(record.top, top);
  EXPECT_EQ(record.state, kMountRecorded);
  EXPECT_EQ(m.log(),
            Lines{"mount: ledge 32.03125 up on LevelInfo0 (bIsMountable false) from [230.5, 0, 44] -> script took it "
                  "[drop from [280.5, 0, 144] landed at [280.5, 0, 74.03125] time 0.700 normal (0.00,0.00,1.00) on None pass 0]"});
  EXPECT_EQ(m.w.attach_fresh_world().pending_mount.state, kMountNone);
}

// The answer of the script decides; only the player's pawn gets a record
// and a line, but every pawn's accepted climb ends its step.
TEST(WallMount, TheScriptsAnswerDecidesTheClimb) {
  const struct {
    const char* what;
    testing::EventAction answer;
    bool player;
    bool accepted;
  } cases[] = {
      {"true", {.result = Value::of_bool(true)}, true, true},
      {"a non-zero Int", {.result = Value::of_int(3)}, true, true},
      {"false", {.result = Value::of_bool(false)}, true, false},
      {"nothing", {}, true, false},
      {"a Float", {.result = Value::of_float(1)}, true, false},
      {"a script error", {.error = "boom"}, true, false},
      {"true, not the player", {.result = Value::of_bool(true)}, false, true},
      {"false, not the player", {.result = Value::of_bool(false)}, false, false},
  };
  for (const auto& c : cases) {
    MountWorld m;
    m.add(block(kFaceX, 400, 30));
    if (c.player) m.possess(m.pawn);
    m.w.on("Pawn.Mount", c.answer);
    EXPECT_EQ(try_mount_ledge(m.vm(), m.pawn, m.wall_hit()), c.accepted) << c.what;
    EXPECT_EQ(m.w.events().size(), 1u) << c.what;
    const bool recorded = c.player && c.accepted;
    EXPECT_EQ(m.w.world().pending_mount.state, recorded ? kMountRecorded : kMountNone) << c.what;
    if (!c.player) {
      EXPECT_EQ(m.log(), Lines{}) << c.what;
      continue;
    }
    ASSERT_EQ(m.log().size(), 1u) << c.what;
    EXPECT_NE(m.log()[0].find(c.accepted ? "-> script took it [" : "-> script refused ["), std::string::npos) << c.what;
  }
}

// No ledge, no offer.
TEST(WallMount, NothingToClimbSendsNoMount) {
  MountWorld m;
  m.add(block(kFaceX, 400, 300));
  m.w.on("Pawn.Mount", {.result = Value::of_bool(true)});
  EXPECT_FALSE(try_mount_ledge(m.vm(), m.pawn, m.wall_hit()));
  EXPECT_TRUE(m.w.events().empty());
}

// A ledge owned by an actor: the actor is the ledge in the event and in the
// line, with its bIsMountable.
TEST(WallMount, AnActorsLedgeIsNamedInTheOfferAndTheLine) {
  MountWorld m;
  const ObjId crate = m.w.add_actor("Thing", "Crate");
  m.w.set(crate, "bIsMountable", Value::of_bool(true));
  testing::add_triangles(m.collision(), block(kFaceX, 400, 30), kHitActor, crate);
  m.possess(m.pawn);
  TraceHit hit = m.wall_hit();
  hit.kind = kHitActor;
  hit.actor = crate;
  EXPECT_FALSE(try_mount_ledge(m.vm(), m.pawn, hit));
  ASSERT_EQ(m.w.events().size(), 1u);
  EXPECT_EQ(testing::show_value(m.vm(), m.w.events()[0].args.at(1)), "Crate");
  EXPECT_EQ(
      m.log(),
      Lines{"mount: ledge 32.03125 up on Crate (bIsMountable true) from [230.5, 0, 44] -> script refused [drop from "
            "[280.5, 0, 144] landed at [280.5, 0, 74.03125] time 0.700 normal (0.00,0.00,1.00) on Some(\"Crate\") "
            "pass 0]"});
}

// Another pawn in front of the wall is a ledge too, found by the pawn-shape
// pass since the trace pass does not see actor shapes.
TEST(WallMount, APawnInFrontIsFoundByTheShapePass) {
  MountWorld m;
  const ObjId other = m.w.add_actor("Pawn", "Other");
  ActorShape shape;
  shape.actor = other;
  shape.location = {kPawnX + 60, 0, 20};
  shape.half_extent = {30, 30, 20};
  shape.is_pawn = true;
  m.collision().actor_shapes.push_back(shape);
  m.possess(m.pawn);
  TraceHit hit = m.wall_hit();
  hit.kind = kHitActor;
  hit.actor = other;
  EXPECT_FALSE(try_mount_ledge(m.vm(), m.pawn, hit));
  EXPECT_EQ(last_ledge_probe().pass, 1u);
  EXPECT_EQ(last_ledge_probe().actor, other);
  EXPECT_EQ(
      m.log(),
      Lines{"mount: ledge 42.03125 up on Other (bIsMountable false) from [230.5, 0, 44] -> script refused [drop from "
            "[280.5, 0, 144] landed at [280.5, 0, 84.03125] time 0.600 normal (0.00,0.00,1.00) on Some(\"Other\") "
            "pass 1]"});
}

TEST(WallMount, TheBoxProbeSeesOnlyOtherPawnsShapes) {
  const auto cylinder = [](std::uint32_t id, float x, bool is_pawn) {
    ActorShape s;
    s.actor = ObjId{id};
    s.location = {x, 0, 0};
    s.half_extent = {10, 10, 10};
    s.is_pawn = is_pawn;
    return s;
  };
  const struct {
    const char* what;
    std::vector<ActorShape> shapes;
    std::optional<ObjId> skip;
    std::uint32_t kind;
    ObjId actor;
  } cases[] = {
      {"no shapes", {}, std::nullopt, kHitNothing, {}},
      {"a pawn", {cylinder(5, 50, true)}, std::nullopt, kHitActor, ObjId{5}},
      {"not a pawn", {cylinder(5, 50, false)}, std::nullopt, kHitNothing, {}},
      {"the skipped pawn", {cylinder(5, 50, true)}, ObjId{5}, kHitNothing, {}},
      {"the nearer of two", {cylinder(5, 80, true), cylinder(6, 50, true)}, std::nullopt, kHitActor, ObjId{6}},
      {"the first of two at once", {cylinder(7, 50, true), cylinder(6, 50, true)}, std::nullopt, kHitActor, ObjId{7}},
      {"past the skipped one", {cylinder(6, 50, true), cylinder(7, 80, true)}, ObjId{6}, kHitActor, ObjId{7}},
  };
  for (const auto& c : cases) {
    CollisionWorld world = new_collision_world(nullptr);
    world.actor_shapes = c.shapes;
    const TraceHit hit = mount_box_probe(world, {0, 0, 0}, {200, 0, 0}, {5, 5, 5}, c.skip);
    EXPECT_EQ(hit.kind, c.kind) << c.what;
    if (hit.hit()) {
      EXPECT_EQ(hit.actor, c.actor) << c.what;
    }
  }
}

// The memo keeps a line repeated frame after frame to one entry, until
// another mount line comes between.
TEST(WallMount, ARepeatedLineIsLoggedOnce) {
  MountWorld m;
  m.add(block(kFaceX, 400, 30));
  m.possess(m.pawn);
  for (int i = 0; i < 3; ++i) try_mount_ledge(m.vm(), m.pawn, m.wall_hit());
  ASSERT_EQ(m.log().size(), 1u);
  const std::string refused = m.log()[0];
  m.probe({0, 0, 0.5f});
  m.probe({0, 0, 0.5f});
  try_mount_ledge(m.vm(), m.pawn, m.wall_hit());
  EXPECT_EQ(m.log(),
            (Lines{refused, "mount: not an upright wall (normal 0.00,0.00,0.50, MaxMountHeight 100)", refused}));
  // The memo holds no matter what else reaches the log between.
  script::push_script_log(m.vm(), "something else");
  try_mount_ledge(m.vm(), m.pawn, m.wall_hit());
  EXPECT_EQ(m.log().back(), "something else");
}

// The two stderr lines, for the player's pawn only.
TEST(WallMount, TheDebugSwitchWritesTheWallTestsToStderr) {
  testing::ScopedEnv env("QV7_MOUNT_DEBUG", "");
  core::reset_env_cache();
  for (const bool player : {true, false}) {
    MountWorld m;
    if (player) m.possess(m.pawn);
    ::testing::internal::CaptureStderr();
    m.probe({0, 0, 1});
    m.w.set(m.pawn, "Rotation", Value::of_struct({Value::of_int(0), Value::of_int(32768), Value::of_int(0)}));
    m.probe();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, player ? "mount: not a wall (normal [0, 0, 1], max height 100)\n"
                            "mount: wall [-1, 0, 0] does not face the pawn\n"
                          : "")
        << player;
  }
  core::reset_env_cache();
}

// Numbers from the script that make no sense end the search cleanly.
TEST(WallMount, NonFiniteSizesEndTheSearch) {
  for (const char* property : {"MaxMountHeight", "CollisionRadius", "CollisionHeight", "Location"}) {
    for (const float v : {testing::kNaN, testing::kInf, -testing::kInf, 1e30f}) {
      MountWorld m;
      m.add(block(kFaceX, 400, 30));
      m.add(block(400, 600, 60));
      m.possess(m.pawn);
      m.w.set(m.pawn, property,
              std::string_view(property) == "Location" ? testing::vector_value({v, v, v}) : Value::of_float(v));
      const MountProbe p = probe_mount_wall(m.vm(), m.pawn, m.wall_hit());
      EXPECT_LE(p.found, 1u) << property << " " << v;
      EXPECT_LE(m.log().size(), 1u) << property << " " << v;
    }
  }
}

}  // namespace
}  // namespace qv7::world
