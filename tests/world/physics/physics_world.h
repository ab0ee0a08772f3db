#pragma once
// A world for the movement tests: the actor kit over a level of solid
// ground below z = 0 and a solid wall beyond x = kWallX, with pawns placed
// as colliding, blocking cylinders.

#include <utility>

#include "core/vec3.h"
#include "script/value_readers.h"
#include "support/collision_geometry.h"
#include "support/world_kit/actor_kit.h"
#include "world/collision/collision_world.h"
#include "world/collision/mover_model.h"
#include "world/lib/world.h"
#include "world/physics/model_placement.h"

namespace qv7::world {

inline constexpr float kWallX = 256.0f;
// The kit pawn's cylinder, as the game's pawns have it.
inline constexpr float kPawnRadius = 25.0f;
inline constexpr float kPawnHeight = 44.0f;
// How far short of a contact the level BSP stops a sweep.
inline constexpr float kBspSkin = 1.0f / 16;

// One tick at the game's 60 a second.
inline constexpr float kTick = 1.0f / 60;

inline script::Rotator rotation_of(testing::KitWorld& w, script::ObjId a) {
  return script::arg_rotator(w.get(a, "Rotation"));
}

struct PhysicsWorld {
  testing::KitWorld w;

  explicit PhysicsWorld(testing::KitWorld kit = testing::actor_kit()) : w(std::move(kit)) {
    w.world().collision =
        new_collision_world(testing::share(testing::bsp_block_grid(0, 0, kWallX, 2, 1, {false, true})));
  }
  script::Vm& vm() { return w.vm(); }
  CollisionWorld& collision() { return w.world().collision; }

  // A pawn that collides with the world and with actors and blocks them.
  script::ObjId pawn(const char* name, Vec3 at, const char* cls = "Pawn", float radius = kPawnRadius,
                     float height = kPawnHeight) {
    const script::ObjId a = w.add_actor(cls, name);
    testing::place_cylinder(w, a, at, radius, height);
    w.set(a, "bCollideWorld", script::Value::of_bool(true));
    w.set(a, "bBlockActors", script::Value::of_bool(true));
    w.set(a, "bBlockPlayers", script::Value::of_bool(true));
    return a;
  }
  // Makes the pawn the player's, under a new player controller.
  script::ObjId possess(script::ObjId pawn) {
    const script::ObjId pc = w.add_actor("PlayerController", "Player");
    w.set(pc, "Pawn", script::Value::of_object(pawn));
    w.set(pawn, "Controller", script::Value::of_object(pc));
    w.world().player_controller = pc;
    return pc;
  }
  // A Mover at `at` whose collision model is a box of half size `half`
  // about its location, as triangles and as a BSP for extent traces (only
  // a BSP answers a cylinder that starts inside); its BasePos and OldPos
  // are `at` too.
  script::ObjId mover(const char* name, Vec3 at, Vec3 half) {
    const script::ObjId m = w.add_actor("Mover", name);
    w.set(m, "Location", testing::vector_value(at));
    w.set(m, "BasePos", testing::vector_value(at));
    w.set(m, "OldPos", testing::vector_value(at));
    std::vector<Triangle> triangles;
    for (const testing::Triangle& t : testing::box_triangles(-half, half)) triangles.push_back({t.p0, t.p1, t.p2});
    MeshCollisionModel model = build_mesh_collision_model(m, triangles);
    set_model_bsp(model, testing::share(testing::bsp_box(-half, half)), true, false);
    collision().mesh_models.push_back(std::move(model));
    place_owned_mesh_model(vm(), m);
    return m;
  }
  Vec3 location(script::ObjId a) { return script::arg_vector(w.get(a, "Location")); }
};

}  // namespace qv7::world
