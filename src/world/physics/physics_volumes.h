#pragma once
// Which physics volume each pawn is in. A pawn's PhysicsVolume property
// names the PhysicsVolume actor that contains its Location (the one of
// highest Priority; among equals the later in the actor list), else the
// level's DefaultPhysicsVolume; moving between them sends the volume
// events. Volumes are convex, shaped by their brush, and taken once per
// level, the first time a pawn is updated.

#include <optional>
#include <span>
#include <vector>

#include "core/mat4.h"
#include "core/vec3.h"
#include "script/ids.h"
#include "world/collision/actor_readings.h"

namespace qv7::script {
class Vm;
}

namespace qv7::world {

// A point this far outside every plane of a volume still counts as inside.
inline constexpr float kVolumePlaneTolerance = 0.5f;

// Brings the pawn's PhysicsVolume up to date. On a change: PawnLeavingVolume
// on the old volume (unless destroyed), the write, "physics volume: the
// player entered <volume>" to the script log for the player's pawn, then
// PawnEnteredVolume on the new volume, PhysicsVolumeChange on the pawn and
// NotifyPhysicsVolumeChange on its controller. A pawn that has neither moved
// nor had its PhysicsVolume changed since its last update costs one lookup.
// Needs an attached World.
void update_physics_volume(script::Vm& vm, script::ObjId pawn);

// The first live DefaultPhysicsVolume of the actor list; when there is none,
// one is spawned. None when the class does not exist or the spawn gives
// nothing. Needs an attached World.
std::optional<script::ObjId> default_physics_volume(script::Vm& vm);

// Every corner q of every triangle taken to translation + q.x*R0 + q.y*R1 +
// q.z*R2, with R0..R2 the rows of `rotation` (a frame's axes in the world).
std::vector<Triangle> transform_triangles(std::span<const Triangle> triangles, const core::Mat3& rotation,
                                          core::Vec3 translation);

}  // namespace qv7::world
