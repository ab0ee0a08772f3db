#pragma once
// The physics volumes of the running level, collected on first use into
// World::volumes, what the World remembers of each pawn's last volume
// update (World::pawn_volume_cache), and the memo of which classes are
// volume classes (World::volume_class_cache).

#include <cstdint>
#include <optional>
#include <vector>

#include "core/vec3.h"
#include "script/ids.h"

namespace qv7::world {

// A bounding plane: points p with normal·p − distance ≤ 0 lie inside.
struct VolumePlane {
  core::Vec3 normal;
  float distance = 0.0f;
};

// One PhysicsVolume actor's shape, as it stood when the list was built.
struct PhysicsVolumeShape {
  std::vector<VolumePlane> planes;  // none: the whole box is inside
  script::ObjId actor;
  std::int32_t priority = 0;
  core::Vec3 bounds_min;
  core::Vec3 bounds_max;
};

// The Location a pawn's last update read and the PhysicsVolume it left
// behind: while both stay as they are, the pawn's volume is known.
struct PawnVolumeRecord {
  core::Vec3 location;
  std::optional<script::ObjId> volume;
};

// What a class is as a volume.
struct VolumeClassRecord {
  bool physics_volume = false;  // PhysicsVolume or below
  bool default_volume = false;  // DefaultPhysicsVolume or below
};

}  // namespace qv7::world
