#pragma once
// The small movement operations the physics steps share: an actor's
// collision extent, a move that slides along what it meets, whether a box
// stands in solid geometry, the walkable ground near a hit, and the pawn's
// step offset (the Z of SavedPrePivot) that smooths steps up and down.
// None keeps state of its own. All but overlap_test need an attached World.

#include "core/vec3.h"
#include "script/ids.h"
#include "world/collision/collision_world.h"

namespace qv7::script {
class Vm;
}

namespace qv7::world {

// A surface whose unit normal has at least this Z can be walked on.
inline constexpr float kWalkableNormalZ = 0.7f;

// The vector's X and Y, with Z 0: what walking and falling steer by.
inline Vec3 horizontal_part(Vec3 v) { return {v.x, v.y, 0}; }

// (CollisionRadius, CollisionRadius, CollisionHeight), each read as a number.
Vec3 collision_size(script::Vm& vm, ObjId actor);

// Writes the actor's Location as a vector.
void set_actor_location(script::Vm& vm, ObjId actor, Vec3 location);

// Sweeps the actor by `delta`, then slides along up to two surfaces it
// meets. Answers the first sweep's hit (nothing: no slide was made) and
// leaves in `delta` the last slide vector computed.
TraceHit move_smooth(script::Vm& vm, ObjId actor, Vec3& delta);

// Whether a box of half sizes `extent` at `location` stands in solid level
// geometry or collision triangles. QV7_NO_OVERLAP_TRI (read once per
// process) leaves only the short probe trace.
bool overlap_test(const CollisionWorld& world, Vec3 location, Vec3 extent);

// The normal of the walkable surface near `hit`: the hit's own when it is
// walkable, else the first walkable one a thin probe finds under `point`
// (lifted a little at a time), else the hit's again.
Vec3 ground_probe(script::Vm& vm, ObjId actor, const TraceHit& hit, Vec3 point, float depth);

// Sets the Z of the pawn's SavedPrePivot, unless it is already within 1e-4.
void set_saved_prepivot_z(script::Vm& vm, ObjId pawn, float z);

// Zeroes a pawn's step offset before it falls or flies; only a numeric Z
// other than 0 (NaN included) is written.
void clear_step_offset(script::Vm& vm, ObjId actor);

}  // namespace qv7::world
