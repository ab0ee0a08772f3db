#pragma once
// Places from which the player's pawn could climb: the grid search around
// a point (next to a wall the pawn can mount, and with a volume inside that
// volume) and the ring search around an actor. Their collision queries go
// through ClimbProbes, so a test can answer them.

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "core/vec3.h"
#include "script/ids.h"
#include "world/collision/collision_world.h"

namespace qv7::script {
class Vm;
}

namespace qv7::run {

// The grid's half-width, read once per grid search (signed; default 48).
inline constexpr std::string_view kMountRangeSwitch = "QV7_MOUNT_RANGE";
// The half-height of each column's search, read once per grid search
// (signed; default 80; at most kMaxMountZRange).
inline constexpr std::string_view kMountZRangeSwitch = "QV7_MOUNT_ZRANGE";
// How far above the centre each ring column starts, read once per ring
// search (f32; default 150).
inline constexpr std::string_view kMountRingZSwitch = "QV7_MOUNT_RING_Z";
// A larger half-height only repeats probes far from any floor the pawn
// could reach: 4,097 probe points a column at most.
inline constexpr std::int64_t kMaxMountZRange = 16384;

// One place to try: the pawn's location and the yaw it faces (rotator
// units, 65536 to a turn).
struct ClimbPlace {
  float x = 0;
  float y = 0;
  float z = 0;
  std::int32_t yaw = 0;
  bool operator==(const ClimbPlace&) const = default;
};

// A trace that only level geometry blocks, with an extent (zero for a
// line).
using ClimbTrace = std::function<world::TraceHit(core::Vec3 start, core::Vec3 end, core::Vec3 extent)>;
// Whether the pawn, where it stands, could mount the wall it hit.
using MountWallTest = std::function<bool(script::Vm& vm, script::ObjId pawn, const world::TraceHit& wall)>;
struct ClimbProbes {
  ClimbTrace trace;
  MountWallTest mounts;
};

// The running level's answers: the runner's trace_line (geometry only, no
// actor shapes), and the engine's own wall-mount test (a ledge found along
// +Z).
ClimbProbes level_climb_probes(script::Vm& vm);

// The yaw facing along (dx, dy), rounded to whole units (halves away from
// zero); -32768 to 32768.
std::int32_t direction_yaw(float dx, float dy);
// The other way, in f32: yaw × 2π / 65536.
float yaw_radians(std::int32_t yaw);

// The grid search around `centre`. The pawn is moved to every candidate
// spot (and turned to the wall) while it searches, and moved back to where
// it stood at the end; its rotation stays as the search left it.
std::vector<ClimbPlace> scan_climb_places(script::Vm& vm, script::ObjId pawn, std::optional<script::ObjId> volume,
                                          core::Vec3 centre, const ClimbProbes& probes);

// Up to sixteen standing places on the rings of radius 60 and 90 around
// `centre`, facing it; the pawn is not moved.
std::vector<ClimbPlace> probe_climb_place(script::Vm& vm, script::ObjId pawn, core::Vec3 centre,
                                          const ClimbProbes& probes);

}  // namespace qv7::run
