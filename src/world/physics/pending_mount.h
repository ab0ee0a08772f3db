#pragma once
// The climb of the player's pawn that its script accepted, held by the
// World until the physics step glides the pawn onto the ledge top once its
// climbing state ends. Held per level: actors of a level loaded again come
// back under the same ids, so a record that outlived its level could steer
// a pawn toward a ledge of the earlier visit.

#include <cstdint>

#include "core/vec3.h"
#include "script/ids.h"

namespace qv7::world {

// The record's states, as the physics step moves them on.
inline constexpr std::uint8_t kMountRecorded = 0;  // written by the mounting code
inline constexpr std::uint8_t kMountSeen = 1;      // the pawn has since been in a mount state
inline constexpr std::uint8_t kMountNone = 2;      // no record

struct PendingMount {
  script::ObjId actor;
  core::Vec3 top;  // the ledge top the climb leads to
  std::uint8_t state = kMountNone;
};

}  // namespace qv7::world
