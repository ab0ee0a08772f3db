/*
 * Tests how an actor's properties reach the collision world and how tall its mesh stands.
 * sync_actor_collision copies the blocking flags into block_flags and adds the actor to
 * disabled_owners, or takes it out, which decides whether traces can meet its triangles.
 * static_mesh_collision gives half the height of the actor's mesh box after scale and rotation, or
 * nothing when the actor has no usable static mesh. The fixture writes a small map with one mesh
 * and one brush, loads it, and lets each test add its own actors.
 */
#include "world/collision/actor_collision.h"

#include <gtest/gtest.h>

#include <optional>

#include "script/value.h"
#include "support/collision_geometry.h"
#include "world/collision/collision_map_fixture.h"
#include "world/collision/collision_trace.h"
#include "world/lib/world.h"

namespace qv7::world {
namespace {

using core::Vec3;
using script::ObjId;
using script::Value;

class ActorCollisionTest : public ::testing::Test {
 protected:
  ActorCollisionTest() : world_(write_map(map_)) {}

  CollisionMapWriter& write_map(CollisionMapWriter& map) {
    // The box starts at the origin and is not centred on it, so half its height, 5, differs from
    // its top at 10.
    long_mesh_ = map.static_mesh("Long", testing::box_mesh({0, 0, 0}, {100, 10, 10}));
    brush_ = map.box_brush("Box", {0, 0, 0}, {10, 10, 10});
    return map;
  }

  // Whether a line along x meets the actor's wall across x = 50.
  bool line_meets(ObjId actor) {
    // The line runs through the middle of a box 10 wide and 10 high, clear of its edges.
    const TraceHit hit = collision_trace(world_.kit().world().collision, {0, 5, 5}, {100, 5, 5}, {}, std::nullopt, true);
    return hit.hit() && hit.actor == actor;
  }

  CollisionMapWriter map_;
  // Must be declared before world_: write_map fills these while world_ is being built, and if they
  // came later their `= 0` would wipe the values.
  ObjRef long_mesh_ = 0, brush_ = 0;
  CollisionMapWorld world_;
};

TEST_F(ActorCollisionTest, SyncFollowsTheActorsFlagsAtOnce) {
  testing::KitWorld& kit = world_.kit();
  const ObjId actor = kit.add_actor("StaticMeshActor", "Door");
  // The triangles are tagged with the actor as owner, so the test needs no mesh on it.
  testing::add_triangles(kit.world().collision, testing::box_triangles({50, 0, 0}, {60, 10, 10}), kHitActor, actor);
  struct Case {
    bool collide, block_actors, block_players, deleted, blocks;
  };
  // Blocking needs an actor that is not deleted, collides, and blocks actors or players. The rows
  // share one actor, so the third must also undo the disabling done by the second.
  const Case cases[] = {
      {true, true, false, false, true},
      {true, false, false, false, false},  // colliding but blocking nothing
      {true, false, true, false, true},
      {false, true, true, false, false},
      {true, true, true, true, false},  // deleted: never
  };
  for (const Case& c : cases) {
    kit.set(actor, "bCollideActors", Value::of_bool(c.collide));
    kit.set(actor, "bBlockActors", Value::of_bool(c.block_actors));
    kit.set(actor, "bBlockPlayers", Value::of_bool(c.block_players));
    world_.vm().db.objects.at(actor).destroyed = c.deleted;
    ASSERT_TRUE(sync_actor_collision(world_.vm(), actor).ok());
    EXPECT_EQ(!kit.world().collision.disabled_owners.contains(actor), c.blocks)
        << c.collide << c.block_actors << c.block_players << c.deleted;
    // A line trace counts the blocks-actors flag.
    EXPECT_EQ(line_meets(actor), c.blocks && c.block_actors)
        << c.collide << c.block_actors << c.block_players << c.deleted;
    // The two flags are recorded as set even when the actor is disabled: the fourth row does not
    // collide, but both stay true. at() throws if the sync made no entry.
    const BlockFlags& flags = kit.world().collision.block_flags.at(actor);
    EXPECT_EQ(flags.blocks_actors, c.block_actors);
    EXPECT_EQ(flags.blocks_players, c.block_players);
  }
}

TEST_F(ActorCollisionTest, SyncWithoutAWorldFailsTheCall) {
  // Made while the world is still attached; only the sync runs without one.
  const ObjId actor = world_.kit().add_actor("StaticMeshActor", "Door");
  const auto detached = world_.kit().detach_world();
  const script::SResult<void> result = sync_actor_collision(world_.vm(), actor);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), script::ScriptError::runtime("no world loaded"));
}

TEST_F(ActorCollisionTest, HalfHeightOfTheScaledTurnedMeshBox) {
  struct Case {
    const char* what;
    const char* cls;
    std::optional<ObjRef> mesh;
    float draw_scale;
    std::optional<Value> scale3d;
    std::int32_t pitch;
    std::optional<float> half_height;
  };
  // The mesh is 100 by 10 by 10, so upright it gives 10 / 2 = 5. Rotation counts 65536 units to a
  // turn, so pitch 16384 stands the length upright: 100 / 2 = 50. A z scale of 3 gives 30 / 2 =
  // 15. A zero DrawScale counts as 1, but a zero DrawScale3D really flattens the box, and 0 is
  // still an answer, unlike nullopt.
  const Case cases[] = {
      {"upright", "StaticMeshActor", long_mesh_, 1, std::nullopt, 0, 5},
      {"pitched a quarter turn: half its length", "StaticMeshActor", long_mesh_, 1, std::nullopt, 16384, 50},
      {"draw scale 0 reads 1", "StaticMeshActor", long_mesh_, 0, std::nullopt, 0, 5},
      {"draw scale 2", "StaticMeshActor", long_mesh_, 2, std::nullopt, 0, 10},
      {"scale taken as read", "StaticMeshActor", long_mesh_, 1, Value::vector(1, 1, 3), 0, 15},
      {"an all-zero scale stays zero", "StaticMeshActor", long_mesh_, 1, Value::vector(0, 0, 0), 0, 0},
      {"a malformed scale reads (1, 1, 1)", "StaticMeshActor", long_mesh_, 1, Value::of_float(3), 0, 5},
      {"not a static-mesh actor", "Brush", long_mesh_, 1, std::nullopt, 0, std::nullopt},
      {"a mesh that is a brush model", "StaticMeshActor", brush_, 1, std::nullopt, 0, std::nullopt},
      {"no mesh", "StaticMeshActor", std::nullopt, 1, std::nullopt, 0, std::nullopt},
  };
  for (const Case& c : cases) {
    testing::KitWorld& kit = world_.kit();
    const ObjId actor = kit.add_actor(c.cls, "Prop");
    if (c.mesh) kit.set(actor, "StaticMesh", Value::of_object(world_.object(*c.mesh)));
    kit.set(actor, "DrawScale", Value::of_float(c.draw_scale));
    if (c.scale3d) kit.set(actor, "DrawScale3D", *c.scale3d);
    kit.set(actor, "Rotation", Value::rotator(c.pitch, 0, 0));
    const std::optional<float> half = static_mesh_collision(world_.vm(), actor);
    // Stops the test on a mismatch, so *c.half_height below is read only when it holds a value.
    ASSERT_EQ(half.has_value(), c.half_height.has_value()) << c.what;
    if (half) {
      EXPECT_NEAR(*half, *c.half_height, 1e-4f) << c.what;
    }
  }
}

}  // namespace
}  // namespace qv7::world
