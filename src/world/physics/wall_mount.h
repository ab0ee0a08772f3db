#pragma once
// Wall mounting: when a walking or falling pawn runs into a wall, look for
// a free standing place on a ledge above it within the pawn's reach, and
// offer the climb to the pawn's script through its Mount event.

#include <cstdint>
#include <optional>
#include <string>

#include "script/ids.h"
#include "world/collision/collision_world.h"

namespace qv7::script {
class Vm;
}

namespace qv7::world {

// The answer of a ledge search.
struct MountProbe {
  std::uint32_t found = 0;  // 1 = a ledge top was found
  Vec3 location;            // the ledge top; meaningful only when found
};

// The first candidate of the latest ledge search, kept for the climb's log
// line. Kind kHitNothing marks an empty record.
struct LedgeProbe {
  std::uint32_t kind = kHitNothing;  // of the downward sweep's hit
  ObjId actor;                       // the hit actor, for kHitActor
  Vec3 location;                     // where the downward sweep stopped
  Vec3 normal;                       // the surface normal there
  float time = 0;                    // the hit time of that sweep
  Vec3 start;                        // the start point of that sweep
  std::uint32_t pass = 0;            // 0 = the collision trace, 1 = the pawn-shape probe
};

// The ledge search in front of the pawn, along +Z, for a wall hit of the
// pawn's move. Found 0 when the hit is no wall, the wall does not face the
// pawn, or nothing within reach is free to stand on.
MountProbe probe_mount_wall(script::Vm& vm, ObjId actor, const TraceHit& hit);

// Searches for a ledge and offers it to the pawn's Mount event, with the
// rise to the top and the ledge's owner (the hit actor, or the LevelInfo
// for level geometry); true when the script accepted the climb, which ends
// the caller's movement step. An accepted climb of the player's pawn is
// recorded in the World's pending_mount.
bool try_mount_ledge(script::Vm& vm, ObjId actor, const TraceHit& hit);

// Sweeps `extent` from start to end against the pawn shapes of the
// collision world alone, leaving out `skip`'s shape: the earliest hit, the
// first in list order on a tie; nothing when no pawn shape is hit.
TraceHit mount_box_probe(const CollisionWorld& world, Vec3 start, Vec3 end, Vec3 extent, std::optional<ObjId> skip);

// Appends the line to the Vm log unless it equals the last line appended
// here, so a line repeated frame after frame is logged once.
void mount_debug_log(script::Vm& vm, std::string line);

// The first candidate of the latest search that got past the wall and
// facing tests; empty before any, and after a search that found none. It
// lives for the run, as does the line memo: neither drives a later action
// on a level's objects.
const LedgeProbe& last_ledge_probe();
// Forgets the latest search and the line memo, for tests.
void reset_mount_records();

}  // namespace qv7::world
