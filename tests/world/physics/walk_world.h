#pragma once
// A world for the ground movement tests: the walk kit over a floor of
// triangles at z = 0 (x and y from -kFloorHalf to kFloorHalf, or as given),
// with walking pawns that stand 0.5 above it under an AI controller. Steps,
// ramps and walls are level BSP solids (set_level): the triangle sweep
// meets a vertical face only within the mover's radius of its centre
// height, so a low riser of triangles would let a pawn walk through it.

#include <optional>
#include <vector>

#include "support/collision_geometry.h"
#include "world/collision/collision_world.h"
#include "support/world_kit/walk_kit.h"
#include "world/physics/physics_dispatch.h"
#include "world/physics/physics_world.h"

namespace qv7::world {

inline constexpr float kFloorHalf = 2000.0f;
inline constexpr float kFloorGap = 0.5f;
inline constexpr float kStandZ = kPawnHeight + kFloorGap;
// The kit pawn's movement numbers.
inline constexpr float kGroundSpeed = 440.0f;
inline constexpr float kAccelRate = 2048.0f;
// One tick at 60 per second.
inline constexpr float kFrame = 1.0f / 60.0f;

struct WalkWorld : PhysicsWorld {
  explicit WalkWorld(float floor_x1 = kFloorHalf) : PhysicsWorld(testing::build_natives_world(testing::walk_kit_parts())) {
    collision() = new_collision_world(nullptr);
    add(testing::floor_triangles(-kFloorHalf, -kFloorHalf, floor_x1, kFloorHalf, 0));
  }
  void add(const testing::Triangles& triangles, std::optional<script::ObjId> owner = std::nullopt) {
    if (owner) {
      // Geometry of a colliding actor that blocks everyone, as a lift's.
      testing::add_triangles(collision(), triangles, kHitActor, *owner);
      update_owner_collision(collision(), *owner, {.collide_actors = true, .block_actors = true, .block_players = true});
    } else {
      testing::add_triangles(collision(), triangles);
    }
  }
  // Level geometry: the ground below z = 0 and the given convex solids.
  void set_level(std::vector<std::vector<assets::Plane>> solids) {
    solids.insert(solids.begin(), {testing::plane({0, 0, 1}, 0)});
    collision() = new_collision_world(testing::share(testing::bsp_union(solids)));
  }
  // A walking pawn under a new AI controller ("<name>AI").
  script::ObjId walker(const char* name, Vec3 at = {0, 0, kStandZ}, const char* cls = "Pawn") {
    const script::ObjId p = pawn(name, at, cls);
    w.set(p, "Physics", script::Value::of_byte(kPhysWalking));
    w.set(p, "GroundSpeed", script::Value::of_float(kGroundSpeed));
    w.set(p, "AccelRate", script::Value::of_float(kAccelRate));
    const script::ObjId ai = w.add_actor("Controller", std::string(name) + "AI");
    w.set(ai, "Pawn", script::Value::of_object(p));
    w.set(p, "Controller", script::Value::of_object(ai));
    return p;
  }
  script::ObjId controller(script::ObjId p) { return *script::arg_object(w.get(p, "Controller")); }
  void set_vector(script::ObjId a, const char* name, Vec3 v) { w.set(a, name, testing::vector_value(v)); }
  Vec3 vector(script::ObjId a, const char* name) { return script::arg_vector(w.get(a, name)); }
  float number(script::ObjId a, const char* name) { return script::arg_float(w.get(a, name)); }
};

}  // namespace qv7::world
