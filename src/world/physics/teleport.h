#pragma once
// Placing an actor other than by a physics step: a teleport to a given spot
// (or the nearest free one) that carries the actors riding on it, and the
// repair of a walking pawn's placement when no floor can be found under it.

#include <optional>

#include "core/vec3.h"
#include "script/ids.h"
#include "world/collision/collision_world.h"

namespace qv7::script {
class Vm;
}

namespace qv7::world {

// Puts the actor at `destination`, or for an actor that collides with the
// world at the nearest free spot found there. False, with nothing changed,
// for a static actor or when no free spot exists. With `test_only` it only
// answers whether the move could be made. Unless `keep_base` the actor
// leaves its base; the actors standing on it move along first. Needs an
// attached World; QV7_FAR_DEBUG writes a line per call to standard error.
bool far_move_actor(script::Vm& vm, ObjId actor, Vec3 destination, bool test_only, bool keep_base);

// A place at or near `destination` where a box of half sizes `extent`
// stands clear of level geometry and collision triangles, or none.
std::optional<Vec3> find_free_spot(const CollisionWorld& world, Vec3 extent, Vec3 destination);

// For a walking pawn with a controller whose floor cannot be found close
// below: lifts it a little at a time until a floor shows up just under it
// and sets it there, or puts it back where it was.
void drop_to_floor(script::Vm& vm, ObjId pawn);

}  // namespace qv7::world
