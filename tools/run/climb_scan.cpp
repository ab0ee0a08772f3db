/*
 * Searches the surroundings of a point for places to stand, each with a yaw, from which a climb
 * can be tried. The thorough search goes over a square grid: each column yields floors, each floor
 * is checked for walls in eight directions, and each wall is tested with the pawn really standing
 * there, so the pawn is moved about and its location put back at the end. The cheaper search takes
 * ground on two rings round the point, facing inwards, and moves nothing. Traces and the mount
 * test come in through ClimbProbes, so both searches can run against other answers than the
 * level's.
 */
#include "run/climb_scan.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "core/env.h"
#include "core/numeric.h"
#include "run/probe_traces.h"
#include "script/value.h"
#include "script/value_readers.h"
#include "world/collision/actor_readings.h"
#include "world/lib/property_access.h"
#include "world/lib/world.h"
#include "world/lib/world_access.h"
#include "world/physics/movement_primitives.h"
#include "world/physics/wall_mount.h"

namespace qv7::run {
namespace {

using core::Vec3;
using script::ObjId;
using script::Value;
using world::TraceHit;

constexpr float kTwoPi = 6.2831855f;  // the f32 nearest 2 pi
constexpr float kRotatorTurn = 65536.0f;

constexpr std::int32_t kDefaultRange = 48;
constexpr std::int32_t kDefaultZRange = 80;
constexpr float kDefaultRingZ = 150.0f;
// A range this wide or more steps a quarter of it, so the grid stays 9 × 9.
constexpr std::int64_t kGridParts = 4;
constexpr std::int64_t kSmallestStep = 13;
constexpr std::int64_t kNarrowStep = 12;
constexpr std::int64_t kZStep = 8;

// The clearance trace is this short drop onto the probe point; it asks whether the pawn's box fits
// there at all.
constexpr float kClearanceRise = 0.1f;
constexpr float kFloorDepth = 40.0f;
// A normal with z of 0.7 belongs to a slope of about 45 degrees; steeper ground is not taken as a
// floor.
constexpr float kStandingNormalZ = 0.7f;
constexpr float kSameFloor = 4.0f;
constexpr float kSpotRise = 3.0f;
constexpr int kDirections = 8;
constexpr std::int32_t kDirectionYawStep = 8192;  // 45 degrees
constexpr float kWallReach = 45.0f;
// Lets through walls within about 10 degrees of upright, leaning either way.
constexpr float kWallNormalZ = 0.17f;

constexpr float kRingRadii[] = {60.0f, 90.0f};
constexpr float kRingDepth = 400.0f;
constexpr float kRingRise = 2.0f;

void set_pawn_location(script::Vm& vm, ObjId pawn, Vec3 at) {
  (void)world::call_event(vm, pawn, "SetLocation", {script::vector_value(at)});
}

// Reads the pawn's Touching list as it stands, so the pawn must have been moved to the spot first.
// A property that is not an array counts as touching nothing.
bool touches_volume(script::Vm& vm, ObjId pawn, ObjId volume) {
  const Value touching = world::get_property(vm, pawn, "Touching");
  if (!touching.is(script::ValueTag::Array)) return false;
  const std::vector<Value>& list = touching.as_array();
  return std::any_of(list.begin(), list.end(),
                     [&](const Value& v) { return script::arg_object(v) == std::optional<ObjId>(volume); });
}

// The grid offsets -R, -R + S, ... up to R.
std::vector<std::int64_t> grid_offsets(std::int64_t range) {
  std::vector<std::int64_t> offsets;
  if (range < 0) return offsets;
  // Range 48: 48 / 4 = 12 is below 13, so the step is 12 and the offsets run -48 to 48, nine of
  // them. Range 100 steps 25, again nine. A small range gives fewer and may miss the centre: 20
  // gives -20, -8, 4, 16. The 64-bit type keeps the last addition from overflowing at very large
  // ranges.
  const std::int64_t step = range / kGridParts >= kSmallestStep ? range / kGridParts : kNarrowStep;
  for (std::int64_t d = -range; d <= range; d += step) offsets.push_back(d);
  return offsets;
}

// The cosine and sine of each of the eight directions a spot looks for a
// wall in, from yaw 0 on in 45-degree steps.
struct WallDirections {
  std::array<float, kDirections> cos{};
  std::array<float, kDirections> sin{};
};

WallDirections wall_directions() {
  WallDirections d;
  for (int i = 0; i < kDirections; ++i) {
    const float angle = yaw_radians(i * kDirectionYawStep);
    d.cos[static_cast<std::size_t>(i)] = std::cos(angle);
    d.sin[static_cast<std::size_t>(i)] = std::sin(angle);
  }
  return d;
}

// What every column of one grid search shares: read or computed once.
struct ColumnScan {
  std::optional<ObjId> volume;
  Vec3 extent;
  std::int64_t z_range = 0;
  WallDirections directions;
};

// The places one spot adds: each direction in which a wall the pawn can
// mount stands within reach.
void add_wall_places(script::Vm& vm, ObjId pawn, const ColumnScan& scan, Vec3 spot, const ClimbProbes& probes,
                     std::vector<ClimbPlace>& places) {
  const std::optional<ObjId> volume = scan.volume;
  const Vec3 extent = scan.extent;
  for (std::size_t i = 0; i < scan.directions.cos.size(); ++i) {
    const Vec3 end{spot.x + kWallReach * scan.directions.cos[i], spot.y + kWallReach * scan.directions.sin[i], spot.z};
    const TraceHit wall = probes.trace(spot, end, extent);
    // A time of 0 means the box was already against something at the start. Written as a negated
    // comparison, the test also turns away a NaN.
    if (!wall.hit() || !(wall.time > 0)) continue;
    if (!(std::fabs(wall.normal.z) < kWallNormalZ)) continue;
    // The yaw points against the wall's normal, so the pawn faces the wall: a normal of (0, -1)
    // gives the direction (0, 1) and yaw 16384.
    const std::int32_t yaw = direction_yaw(-wall.normal.x, -wall.normal.y);
    // Placed and turned before the two tests below, which both examine the pawn itself. This is
    // done again for each direction, so each test starts from the same spot whatever the one
    // before did.
    set_pawn_location(vm, pawn, spot);
    world::set_property(vm, pawn, "Rotation", Value::rotator(0, yaw, 0));
    // Without a volume this check is skipped and the mount test alone decides.
    if (volume && !touches_volume(vm, pawn, *volume)) continue;
    if (!probes.mounts(vm, pawn, wall)) continue;
    places.push_back({spot.x, spot.y, spot.z, yaw});
  }
}

// Climbs one column from the lowest probe to the highest in steps of 8. Each probe that fits looks
// 40 down for a floor, so neighbouring probes often find the same one.
void scan_column(script::Vm& vm, ObjId pawn, const ColumnScan& scan, Vec3 centre, float x, float y,
                 const ClimbProbes& probes, std::vector<ClimbPlace>& places) {
  const Vec3 extent = scan.extent;
  const std::int64_t z_range = scan.z_range;
  // Far below any real height, so the first floor found always counts as new.
  float last_floor = std::numeric_limits<float>::lowest();
  for (std::int64_t dz = -z_range; dz <= z_range; dz += kZStep) {
    const Vec3 probe{x, y, centre.z + static_cast<float>(dz)};
    const TraceHit clear = probes.trace({x, y, probe.z + kClearanceRise}, probe, extent);
    if (clear.hit() && clear.time <= 0) continue;
    const TraceHit floor = probes.trace(probe, {x, y, probe.z - kFloorDepth}, extent);
    if (!floor.hit() || floor.normal.z < kStandingNormalZ) continue;
    const float floor_z = floor.location.z;
    // Comparing with the last floor alone is enough to drop repeats, because the probes rise: a
    // floor at 100 seen from 108 and again from 116 differs by 0 and is skipped the second time.
    if (std::fabs(floor_z - last_floor) < kSameFloor) continue;
    add_wall_places(vm, pawn, scan, {floor.location.x, floor.location.y, floor_z + kSpotRise}, probes, places);
    // Recorded even when the floor gave no places, so its walls are not traced again from the next
    // probe.
    last_floor = floor_z;
  }
}

}  // namespace

// The trace function keeps a reference to vm, so the probes must not outlive it. It fetches the
// collision world anew for each trace.
ClimbProbes level_climb_probes(script::Vm& vm) {
  return {[&vm](Vec3 start, Vec3 end, Vec3 extent) {
            return trace_line(world::world_of(vm).collision, start, end, extent);
          },
          [](script::Vm& on, ObjId pawn, const TraceHit& wall) { return world::probe_mount_wall(on, pawn, wall).found == 1; }};
}

// The result is not wrapped to a positive turn: (0, 1) gives 16384 and (0, -1) gives -16384. A
// zero vector gives 0.
std::int32_t direction_yaw(float dx, float dy) {
  return core::float_round_to_int_saturating(std::atan2(dy, dx) * kRotatorTurn / kTwoPi);
}

float yaw_radians(std::int32_t yaw) { return static_cast<float>(yaw) * kTwoPi / kRotatorTurn; }

// With the default ranges this is 9 × 9 columns of 21 heights each, from -80 to 80 round the
// centre. A negative range in either switch leaves its loop with nothing to do, and the result is
// empty.
std::vector<ClimbPlace> scan_climb_places(script::Vm& vm, ObjId pawn, std::optional<ObjId> volume, Vec3 centre,
                                          const ClimbProbes& probes) {
  const ColumnScan scan{
      .volume = volume,
      .extent = world::collision_size(vm, pawn),
      .z_range = std::min<std::int64_t>(core::env_i32(kMountZRangeSwitch).value_or(kDefaultZRange), kMaxMountZRange),
      .directions = wall_directions(),
  };
  // Taken before the first column, as the wall tests move the pawn.
  const Vec3 stood = world::actor_vector(vm, pawn, "Location");
  std::vector<ClimbPlace> places;
  const std::vector<std::int64_t> offsets = grid_offsets(core::env_i32(kMountRangeSwitch).value_or(kDefaultRange));
  for (const std::int64_t dx : offsets) {
    for (const std::int64_t dy : offsets) {
      scan_column(vm, pawn, scan, centre, centre.x + static_cast<float>(dx), centre.y + static_cast<float>(dy), probes,
                  places);
    }
  }
  set_pawn_location(vm, pawn, stood);
  return places;
}

// Returns up to 16 places, the inner ring first. They are candidates only: neither a wall nor the
// mount is checked here.
std::vector<ClimbPlace> probe_climb_place(script::Vm& vm, ObjId pawn, Vec3 centre, const ClimbProbes& probes) {
  const Vec3 extent = world::collision_size(vm, pawn);
  const float height = core::env_f32(kMountRingZSwitch).value_or(kDefaultRingZ);
  std::vector<ClimbPlace> places;
  for (const float radius : kRingRadii) {
    for (int i = 0; i < kDirections; ++i) {
      const float angle = static_cast<float>(i) * kTwoPi / static_cast<float>(kDirections);
      // The spot lies backwards along the angle and the yaw looks forwards along it, towards the
      // centre: at i = 2 and radius 60 the spot is 60 below the centre in y, with yaw 16384.
      const float x = centre.x - radius * std::cos(angle);
      const float y = centre.y - radius * std::sin(angle);
      // With the default height of 150 the trace runs from 150 above the centre to 250 below it. A
      // greater height moves both ends up, since the length stays 400.
      const TraceHit ground = probes.trace({x, y, centre.z + height}, {x, y, centre.z + height - kRingDepth}, extent);
      if (!ground.hit() || ground.normal.z < kStandingNormalZ) continue;
      places.push_back({ground.location.x, ground.location.y, ground.location.z + kRingRise,
                        direction_yaw(std::cos(angle), std::sin(angle))});
    }
  }
  return places;
}

}  // namespace qv7::run
