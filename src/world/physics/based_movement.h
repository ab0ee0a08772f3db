#pragma once
// Carrying the actors that stand on or hang from an actor after that actor
// moved or turned: each rider keeps its place relative to the base, turns
// with it, and moves either rigidly (hard attached) or with collision.
// Needs an attached World.

#include <cstdint>

#include "core/mat4.h"
#include "core/vec3.h"
#include "script/ids.h"
#include "script/value_readers.h"

namespace qv7::script {
class Vm;
}

namespace qv7::world {

// The change of one rotator member as a signed 16-bit difference: 65000 to
// 500 is +1036, not -64500.
std::int32_t rotator_member_delta(std::int32_t from, std::int32_t to);

// The rotation rows of a rotator (X, Y and Z axes).
core::Mat3 rotator_rows(const script::Rotator& r);

// Moves every live rider of `base` by `delta` plus the swing of its place
// about `pivot` from `old_rotation` to `new_rotation`, and turns it (and a
// pawn rider's controller) by the same change. A pawn rider keeps its roll.
void move_attached_actors(script::Vm& vm, script::ObjId base, core::Vec3 pivot, core::Vec3 delta,
                          const script::Rotator& old_rotation, const script::Rotator& new_rotation);

}  // namespace qv7::world
