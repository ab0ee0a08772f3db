#pragma once
// How the collision build reads an actor's shape and placement: truth
// values, numbers, the two draw scales, Location, PrePivot and the rotation
// rows. Every reading falls back to its default for a missing property or a
// value of another kind; none is an error.

#include <array>
#include <optional>
#include <string_view>

#include "core/mat4.h"
#include "core/vec3.h"
#include "script/ids.h"
#include "script/name_text.h"

namespace qv7::script {
class Vm;
}

namespace qv7::world {

using Triangle = std::array<core::Vec3, 3>;

// A non-zero Byte or Int, a true Bool, or an Object value naming an object.
bool actor_truth(script::Vm& vm, script::ObjId actor, script::NameText name);
// A Byte, Int or Float as a float; anything else 0.
float actor_number(script::Vm& vm, script::ObjId actor, script::NameText name);
// Members 0..2 of a Struct as numbers; anything else (0, 0, 0).
core::Vec3 actor_vector(script::Vm& vm, script::ObjId actor, script::NameText name);
// The object an Object property names, if any.
std::optional<script::ObjId> actor_object(script::Vm& vm, script::ObjId actor, script::NameText name);

// DrawScale, where 0 means unscaled (1).
float read_draw_scale(script::Vm& vm, script::ObjId actor);
// DrawScale3D of a brush, volume or mover: a Struct of exactly three
// members; all zero, missing or malformed reads (1, 1, 1).
core::Vec3 read_draw_scale3d(script::Vm& vm, script::ObjId actor);
// DrawScale3D of a static-mesh actor: a three-member Struct is taken as read,
// all zero included; missing or malformed reads (1, 1, 1).
core::Vec3 read_mesh_draw_scale3d(script::Vm& vm, script::ObjId actor);

// The rows of the actor's Rotation (pitch, yaw, roll read as integers).
core::Mat3 read_rotation_rows(script::Vm& vm, script::ObjId actor);

// Where a point of an actor's frame lies in the world:
// location + q.x*R0 + q.y*R1 + q.z*R2.
core::Vec3 place_point(core::Vec3 location, const core::Mat3& rows, core::Vec3 q);

// The rows scaled, row by row: R0*s.x, R1*s.y, R2*s.z.
core::Mat3 scale_rows(const core::Mat3& rows, core::Vec3 s);

// A running world box: min starts at +FLT_MAX and max at -FLT_MAX per axis.
struct BoxBuilder {
  core::Vec3 min;
  core::Vec3 max;
  BoxBuilder();
  void add(core::Vec3 p);
};

}  // namespace qv7::world
