/*
 * Computes where an actor is and how it is turned at a given progress between two path points.
 * evaluate_path_frame takes the position from a cubic Bezier curve and the axes from one of
 * several rules chosen by the destination's flags. The view rules go through resolve_view_target,
 * which finds an actor by tag and remembers it on the point, while the smoothed rule samples
 * neighbouring stops with rotation_along_path and joins them with a Hermite curve. Frames are kept
 * as three axes so that they can be blended and made perpendicular again, and are built from
 * rotators by set_frame_axes.
 */
#include "world/nav/interp_path.h"

#include <algorithm>
#include <cmath>

#include "core/mat4.h"
#include "core/numeric.h"
#include "script/vm.h"
#include "world/lib/property_access.h"
#include "world/lib/static_array.h"
#include "world/lib/world.h"
#include "world/lib/world_access.h"

namespace qv7::world {

using script::ObjId;
using script::Rotator;
using script::Value;

namespace {

// The highest index used for a point's view target and pause entries, which makes eight slots, 0
// to 7.
constexpr std::int64_t kLastPauseSlot = 7;
// Pause entries 0..6 count toward a point's last slot when stepping back.
constexpr std::int64_t kCountedPauseEntries = 7;
// rotation_along_path crosses at most this many points.
constexpr std::int64_t kMaxPathDepth = 64;
// Squared, so vectors shorter than 0.0001 are left unscaled.
constexpr float kMinNormSquared = 1e-8f;
// Facing the motion compares the position with the one this much earlier.
constexpr float kFacingLookBack = 0.001f;

std::int64_t clamp_slot(std::int64_t slot) { return std::clamp<std::int64_t>(slot, 0, kLastPauseSlot); }

std::optional<ObjId> object_property(script::Vm& vm, ObjId object, script::NameText name) {
  return script::arg_object(property_ref(vm, object, name));
}

bool flag_property(script::Vm& vm, ObjId object, script::NameText name) {
  return script::arg_bool(property_ref(vm, object, name));
}

// The Name of a Tag-like value; none for anything but a Name.
std::optional<script::Name> name_of(const Value& value) {
  if (!value.is(script::ValueTag::Name)) return std::nullopt;
  return value.as_name();
}

// An actor whose Tag is not a Name matches nothing.
bool carries_tag(script::Vm& vm, ObjId actor, script::Name tag) {
  const std::optional<script::Name> own = name_of(property_ref(vm, actor, "Tag"));
  return own && *own == tag;
}

// The curve starts at p0 and ends at p3, while p1 and p2 only pull it. Halfway, the weights are
// 1/8, 3/8, 3/8 and 1/8.
core::Vec3 bezier(core::Vec3 p0, core::Vec3 p1, core::Vec3 p2, core::Vec3 p3, float t) {
  const float u = 1.0f - t;
  return p0 * (u * u * u) + p1 * (3.0f * u * u * t) + p2 * (3.0f * u * t * t) + p3 * (t * t * t);
}

// One Hermite component: four terms, each rounded to nearest-even and
// saturated, the differences and the sum wrapping in 32 bits.
std::int32_t hermite_component(std::int32_t before_prev, std::int32_t prev, std::int32_t cur,
                               std::int32_t next, float t) {
  // The curve passes through prev at t = 0 and cur at t = 1, with half the distance between each
  // one's neighbours as its slope. For 0, 100, 200, 300 at t = 0.5 the terms are 100, -12, 12 and
  // 50, which add up to 150; the exact -12.5 and 12.5 each round to the even number.
  const float t2 = t * t;
  const float t3 = t2 * t;
  const float half = 0.5f;
  const std::int32_t a = core::float_round_even_to_int_saturating(static_cast<float>(cur) * (3.0f * t2 - 2.0f * t3));
  const std::int32_t b = core::float_round_even_to_int_saturating(
      static_cast<float>(core::wrapping_sub(next, prev)) * half * (t3 - t2));
  const std::int32_t c = core::float_round_even_to_int_saturating(
      static_cast<float>(core::wrapping_sub(cur, before_prev)) * half * (t - 2.0f * t2 + t3));
  const std::int32_t d = core::float_round_even_to_int_saturating(static_cast<float>(prev) * (2.0f * t3 - 3.0f * t2 + 1.0f));
  return core::wrapping_add(core::wrapping_add(core::wrapping_add(a, b), c), d);
}

// The number of leading positive Pause entries among entries 0..6: the
// slot a walk backwards arrives at on the previous point.
std::int64_t last_pause_slot(script::Vm& vm, ObjId point) {
  std::int64_t count = 0;
  while (count < kCountedPauseEntries && pause_duration(vm, point, count) > 0) ++count;
  return count;
}

}  // namespace

InterpFrame frame_of(Rotator rotation, core::Vec3 origin) {
  InterpFrame frame;
  frame.origin = origin;
  set_frame_axes(frame, rotation);
  return frame;
}

// Replaces the axes only; the origin stays, so a frame can be turned in place.
void set_frame_axes(InterpFrame& frame, Rotator rotation) {
  const core::Mat3 rows = core::rotator_to_matrix3(rotation.pitch, rotation.yaw, rotation.roll);
  frame.x_axis = {rows[0][0], rows[0][1], rows[0][2]};
  frame.y_axis = {rows[1][0], rows[1][1], rows[1][2]};
  frame.z_axis = {rows[2][0], rows[2][1], rows[2][2]};
}

// Roll is always 0. A zero vector has no direction and yields the zero rotation, as atan2(0, 0) is
// 0.
Rotator aim(core::Vec3 d) {
  const float yaw = std::atan2(d.y, d.x) * kRotatorUnitsPerRadian;
  const float pitch = std::atan2(d.z, std::sqrt(d.x * d.x + d.y * d.y)) * kRotatorUnitsPerRadian;
  return {core::float_to_int_saturating(pitch), core::float_to_int_saturating(yaw), 0};
}

core::Vec3 norm_or_keep(core::Vec3 v) {
  const float squared = core::vec_dot(v, v);
  // Guards the division, and the negated test lets a vector containing NaN through unchanged as
  // well.
  if (!(squared >= kMinNormSquared)) return v;
  const float length = std::sqrt(squared);
  return {v.x / length, v.y / length, v.z / length};
}

std::optional<ObjId> resolve_view_target(script::Vm& vm, ObjId point, std::int64_t slot) {
  const std::int64_t i = clamp_slot(slot);
  const std::optional<script::Name> tag =
      name_of(static_array_element(vm, point, find_static_array(vm, point, "ViewTargetTag"), i));
  if (!tag || *tag == script::kNoneName) return std::nullopt;
  const StaticArraySlot targets = find_static_array(vm, point, "ViewTarget");
  const std::optional<ObjId> cached = script::arg_object(static_array_element(vm, point, targets, i));
  // The remembered actor is used only while it still carries the tag, so changing either tag leads
  // to a new search.
  if (cached && carries_tag(vm, *cached, *tag)) return cached;
  for (const ObjId actor : world_of(vm).actors) {
    // The first match in the order of the world's actor list wins and is stored, which spares
    // later calls the scan.
    if (vm.db.objects.at(actor).destroyed || !carries_tag(vm, actor, *tag)) continue;
    set_static_array_element(vm, point, targets, i, Value::of_object(actor));
    return actor;
  }
  // With no match, the remembered actor, if there is one, serves although its tag differs.
  return cached;
}

Rotator point_view_rotation(script::Vm& vm, ObjId point, std::int64_t slot, core::Vec3 position) {
  if (const std::optional<ObjId> target = resolve_view_target(vm, point, slot)) {
    return aim(get_float_vector_property(vm, *target, "Location") - position);
  }
  return get_int_vector_property(vm, point, "Rotation");
}

Rotator rotation_along_path(script::Vm& vm, ObjId point, std::int64_t steps, std::int64_t slot,
                            core::Vec3 position, std::uint32_t start_depth) {
  ObjId p = point;
  std::int64_t s = steps;
  std::int64_t k = slot;
  std::int64_t depth = start_depth;
  // Each pass either answers or crosses to a neighbouring point one level
  // deeper, so the walk ends within 65 passes.
  while (true) {
    if (depth > kMaxPathDepth) return point_view_rotation(vm, p, k, position);
    std::int64_t i = 0;
    std::optional<ObjId> next_point;
    std::int64_t next_slot = 0;
    std::int64_t next_steps = 0;
    bool crossing = false;
    // Counts i down one slot at a time for a negative step count. From slot 1 with -2 steps, the
    // first step reaches slot 0 and the second crosses to the previous point.
    while (i > std::min<std::int64_t>(s, 0)) {
      const std::int64_t cur = k + i;
      if (cur <= 0) {
        const std::optional<ObjId> prev = object_property(vm, p, "Prev");
        // The path cannot be followed back past its first point or over a jump, so the walk stops
        // at the current one.
        if (!prev || flag_property(vm, p, "bInstantNextPath")) return point_view_rotation(vm, p, cur, position);
        next_point = prev;
        next_slot = last_pause_slot(vm, *prev);
        // One step is spent on the crossing itself. In the example above i is -1 by then, so -2 +
        // 1 + 1 = 0 steps remain and the next pass answers at the slot it arrived on.
        next_steps = s - i + 1;
        crossing = true;
        break;
      }
      --i;
      if (i == depth - (kMaxPathDepth + 1)) return point_view_rotation(vm, p, k + i, position);
    }
    if (!crossing) {
      if (s <= 0) return point_view_rotation(vm, p, k + i, position);
      // Going forward, a further slot on the same point is taken only if it has a pause to stop
      // at.
      if (k + 1 <= kLastPauseSlot && pause_duration(vm, p, k + 1) > 0) {
        return point_view_rotation(vm, p, k + 1, position);
      }
      const std::optional<ObjId> next = object_property(vm, p, "Next");
      if (!next || flag_property(vm, *next, "bInstantNextPath")) return point_view_rotation(vm, p, k, position);
      next_point = next;
      next_slot = 0;
      next_steps = 1;
    }
    if (depth - i > kMaxPathDepth - 1) return point_view_rotation(vm, *next_point, next_slot, position);
    // Slots stepped over count toward the depth as well as the crossing, so long runs of pauses
    // also use up the limit.
    depth = depth - i + 1;
    p = *next_point;
    k = next_slot;
    s = next_steps;
  }
}

// A negative k reads entry 0. There is no upper clamp, so callers keep k within the array.
float pause_duration(script::Vm& vm, ObjId point, std::int64_t k) {
  return script::arg_float(
      static_array_element(vm, point, find_static_array(vm, point, "Pause"), std::max<std::int64_t>(k, 0)));
}

InterpFrame evaluate_path_frame(script::Vm& vm, ObjId destination, InterpFrame& start, core::Vec3 ctrl, float t,
                                std::int64_t slot) {
  const core::Vec3 dest_at = get_float_vector_property(vm, destination, "Location");
  // A jump has no curve: the result is the destination itself for any t, and start is left
  // untouched.
  if (flag_property(vm, destination, "bInstantNextPath")) {
    return frame_of(get_int_vector_property(vm, destination, "Rotation"), dest_at);
  }
  const core::Vec3 p0 = start.origin;
  // Control points are offsets from their own end of the segment, not world positions.
  const core::Vec3 p1 = start.origin + ctrl;
  const core::Vec3 p2 = dest_at + get_float_vector_property(vm, destination, "EndControlPoint");
  const auto pos = [&](float at) { return bezier(p0, p1, p2, dest_at, at); };
  const core::Vec3 here = pos(t);

  if (flag_property(vm, destination, "bFaceMoveDirection")) {
    // The direction of travel comes from two nearby positions on the curve. Within the first 0.001
    // of progress there is no earlier position, so a stored rotation is used.
    if (t - kFacingLookBack > 0) {
      set_frame_axes(start, aim(here - pos(t - kFacingLookBack)));
    } else {
      const std::optional<ObjId> prev = object_property(vm, destination, "Prev");
      set_frame_axes(start, get_int_vector_property(vm, prev ? *prev : destination, "Rotation"));
    }
  } else if (flag_property(vm, destination, "bNewRotationSmoothing")) {
    Rotator r[4];  // steps -2, -1, 0, 1
    // Two stops before, at and after the current one are needed because the Hermite curve takes
    // its slopes from the neighbours. Targets are viewed from the position just computed.
    for (std::int64_t s = -2; s <= 1; ++s) r[s + 2] = rotation_along_path(vm, destination, s, slot, here, 0);
    set_frame_axes(start, {hermite_component(r[0].pitch, r[1].pitch, r[2].pitch, r[3].pitch, t),
                           hermite_component(r[0].yaw, r[1].yaw, r[2].yaw, r[3].yaw, t),
                           hermite_component(r[0].roll, r[1].roll, r[2].roll, r[3].roll, t)});
  } else if (const std::optional<script::Name> tag = name_of(static_array_element(
                 vm, destination, find_static_array(vm, destination, "ViewTargetTag"), clamp_slot(slot)));
             tag && *tag != script::kNoneName) {
    // If the tag finds no actor, the axes of start are kept unchanged.
    if (const std::optional<ObjId> target = resolve_view_target(vm, destination, slot)) {
      set_frame_axes(start, aim(get_float_vector_property(vm, *target, "Location") - here));
    }
  } else {
    // The square root brings the destination's facing in early: at t = 0.25 the weights are 0.75
    // and 0.5 instead of 0.75 and 0.25. They need not add up to 1, since the axes are normalized
    // afterwards.
    const float w = flag_property(vm, destination, "bTurnChange") ? std::sqrt(t) : t;
    const InterpFrame own = frame_of(get_int_vector_property(vm, destination, "Rotation"), {});
    const float keep = 1.0f - t;
    const core::Vec3 x = norm_or_keep(start.x_axis * keep + own.x_axis * w);
    const core::Vec3 z1 = start.z_axis * keep + own.z_axis * w;
    // The blended axes are no longer exactly perpendicular, so y and then z are rebuilt around x.
    const core::Vec3 y = norm_or_keep(core::vec_cross(z1, x));
    const core::Vec3 z = norm_or_keep(core::vec_cross(x, y));
    start.x_axis = x;
    start.y_axis = y;
    start.z_axis = z;
  }
  // The result is written into the caller's frame as well as returned, so a caller that needs the
  // original start must pass a copy.
  start.origin = here;
  return start;
}

}  // namespace qv7::world
