#pragma once
// Where an interpolated actor is on the segment that ends at its
// destination point, and which way it faces: a cubic curve through the two
// points and their control offsets, turned by the destination's flags (face
// the motion, a spline through the rotations of the neighbouring stops, a
// view target, or a blend toward the point's own Rotation). Also resolves a
// point's view targets by tag. Nothing here moves an actor; the only
// property written is a point's cached ViewTarget entry.
//
// A position along a path is a point and a pause slot (0 to 7) of it; the
// slot picks the point's Pause, ViewTargetTag and ViewTarget entries.
// Slots are taken in 64 bits: a script's PauseNum near the 32-bit limits
// cannot overflow the slot arithmetic.

#include <cstdint>
#include <optional>

#include "core/vec3.h"
#include "script/ids.h"
#include "script/value_readers.h"
#include "world/lib/rotator_units.h"

namespace qv7::script {
class Vm;
}

namespace qv7::world {

// A placement along a path: the orientation as the rows of a rotation
// matrix, and the position.
struct InterpFrame {
  core::Vec3 x_axis;
  core::Vec3 y_axis;
  core::Vec3 z_axis;
  core::Vec3 origin;
};

// The rotation's axes (rotator_to_matrix3's rows) around `origin`.
InterpFrame frame_of(script::Rotator rotation, core::Vec3 origin);
void set_frame_axes(InterpFrame& frame, script::Rotator rotation);
// The rotator that looks along `direction` (roll 0), each angle truncated
// toward zero with saturation.
script::Rotator aim(core::Vec3 direction);
// `v` scaled to unit length, unless |v|^2 is below 1e-8: then unchanged.
core::Vec3 norm_or_keep(core::Vec3 v);

// The actor the point looks at from slot `slot` (clamped to 0..7): its
// cached ViewTarget entry while that carries the slot's ViewTargetTag
// (deleted or not), else the first live actor with that Tag, cached; else
// whatever the entry names. None without a tag.
std::optional<script::ObjId> resolve_view_target(script::Vm& vm, script::ObjId point, std::int64_t slot);

// Toward the view target from `position`, or the point's own Rotation.
script::Rotator point_view_rotation(script::Vm& vm, script::ObjId point, std::int64_t slot,
                                    core::Vec3 position);

// The view rotation `steps` pause slots away from (point, slot) along the
// chain of stops, crossing into the previous or next point; gives up after
// 64 levels of crossing.
script::Rotator rotation_along_path(script::Vm& vm, script::ObjId point, std::int64_t steps,
                                    std::int64_t slot, core::Vec3 position, std::uint32_t depth);

// The point's Pause entry max(k, 0) as a number; 0 past the array.
float pause_duration(script::Vm& vm, script::ObjId point, std::int64_t k);

// The placement at progress t on the segment into `destination`, starting
// from `start` (whose axes and origin become the result, unless the
// destination jumps: bInstantNextPath) with the start control offset `ctrl`.
InterpFrame evaluate_path_frame(script::Vm& vm, script::ObjId destination, InterpFrame& start,
                                core::Vec3 ctrl, float t, std::int64_t slot);

}  // namespace qv7::world
