/*
 * Turns an actor's loosely typed properties into plain values with defaults, and holds the small
 * placement maths built on them. The named readings look the property up on each call and cache
 * nothing; the row and box helpers work on their arguments alone.
 */
#include "world/collision/actor_readings.h"

#include <algorithm>
#include <limits>

#include "script/value_readers.h"
#include "world/lib/property_access.h"

namespace qv7::world {

using script::Value;
using script::ValueTag;

namespace {

constexpr std::size_t kDrawScale3DMembers = 3;
constexpr core::Vec3 kUnitDrawScale3D{1, 1, 1};

// A Struct of exactly three members, read as numbers; none otherwise.
std::optional<core::Vec3> three_member_scale(const Value& v) {
  // The shape is checked before arg_vector, which gives numbers for a malformed value too;
  // returning none lets each caller choose its own default.
  if (!v.is(ValueTag::Struct) || v.member_count() != kDrawScale3DMembers) return std::nullopt;
  return script::arg_vector(v);
}

}  // namespace

bool actor_truth(script::Vm& vm, script::ObjId actor, script::NameText name) {
  return script::arg_bool(property_ref(vm, actor, name));
}

float actor_number(script::Vm& vm, script::ObjId actor, script::NameText name) {
  return script::arg_float(property_ref(vm, actor, name));
}

core::Vec3 actor_vector(script::Vm& vm, script::ObjId actor, script::NameText name) {
  return script::arg_vector(property_ref(vm, actor, name));
}

std::optional<script::ObjId> actor_object(script::Vm& vm, script::ObjId actor, script::NameText name) {
  const Value& v = property_ref(vm, actor, name);
  // An Object value can itself name nothing, so none covers both that and a value of another kind.
  return v.is(ValueTag::Object) ? v.as_object() : std::nullopt;
}

float read_draw_scale(script::Vm& vm, script::ObjId actor) {
  const float scale = actor_number(vm, actor, "DrawScale");
  // Only zero is replaced; a negative scale passes through and mirrors the shape.
  return scale == 0.0f ? 1.0f : scale;
}

core::Vec3 read_draw_scale3d(script::Vm& vm, script::ObjId actor) {
  const std::optional<core::Vec3> s = three_member_scale(property_ref(vm, actor, "DrawScale3D"));
  // All three must be zero: (0, 1, 1) is kept and flattens the shape in x.
  if (!s || (s->x == 0.0f && s->y == 0.0f && s->z == 0.0f)) return kUnitDrawScale3D;
  return *s;
}

core::Vec3 read_mesh_draw_scale3d(script::Vm& vm, script::ObjId actor) {
  return three_member_scale(property_ref(vm, actor, "DrawScale3D")).value_or(kUnitDrawScale3D);
}

core::Mat3 read_rotation_rows(script::Vm& vm, script::ObjId actor) {
  const script::Rotator r = script::arg_rotator(property_ref(vm, actor, "Rotation"));
  return core::rotator_to_matrix3(r.pitch, r.yaw, r.roll);
}

core::Vec3 place_point(core::Vec3 location, const core::Mat3& rows, core::Vec3 q) {
  const core::Vec3 r0{rows[0][0], rows[0][1], rows[0][2]};
  const core::Vec3 r1{rows[1][0], rows[1][1], rows[1][2]};
  const core::Vec3 r2{rows[2][0], rows[2][1], rows[2][2]};
  // With location (100, 0, 0) and R0 = (0, 1, 0), the point (5, 0, 0) lands at (100, 5, 0).
  return location + r0 * q.x + r1 * q.y + r2 * q.z;
}

core::Mat3 scale_rows(const core::Mat3& rows, core::Vec3 s) {
  const float f[3] = {s.x, s.y, s.z};
  core::Mat3 out = rows;
  for (std::size_t i = 0; i < 3; ++i) {
    // Scaling row i as a whole equals scaling component i of a point before place_point turns it,
    // so the scale acts along the actor's own axes.
    for (float& v : out[i]) v *= f[i];
  }
  return out;
}

// The inverted start lets the first point set both ends. A box that never gets a point keeps min
// above max, so callers must handle the empty case.
BoxBuilder::BoxBuilder()
    : min{std::numeric_limits<float>::max(), std::numeric_limits<float>::max(), std::numeric_limits<float>::max()},
      max{-std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(),
          -std::numeric_limits<float>::max()} {}

void BoxBuilder::add(core::Vec3 p) {
  // The running value stands first in each call, so a NaN coordinate compares false and leaves the
  // bound as it was.
  min = {std::min(min.x, p.x), std::min(min.y, p.y), std::min(min.z, p.z)};
  max = {std::max(max.x, p.x), std::max(max.y, p.y), std::max(max.z, p.z)};
}

}  // namespace qv7::world
