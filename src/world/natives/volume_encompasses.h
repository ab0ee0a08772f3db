#pragma once
// Volume.Encompasses: whether another actor's location lies inside the
// volume's brush, a BSP model export of a package.

#include "core/mat4.h"
#include "world/natives/native_support.h"

namespace qv7::world {

// The volume's brush-to-world transform for row vectors (p' = p * M):
// T(-PrePivot) * S(DrawScale, 0 counting as 1) * R(Rotation) * T(Location).
core::Mat4 volume_brush_transform(script::Vm& vm, script::ObjId volume);

// Encompasses(other): false without an object or a set Object argument,
// for a brush made at run time, and for a brush that is not a BSP model.
// The brush is decoded on every call; a point on one of its planes is
// outside.
QV7_WORLD_NATIVE(native_volume_encompasses);

}  // namespace qv7::world
