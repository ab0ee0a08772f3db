#pragma once
// Three small physics steps: damped free flight under Acceleration, a
// constant spin at RotationRate that carries whatever stands on the
// spinning actor, and the yaw turn of a non-pawn toward its
// DesiredRotation. Rotators hold 65536 units to a turn. Need an attached
// World.

#include <span>
#include <vector>

#include "script/ids.h"
#include "script/value.h"

namespace qv7::script {
class Vm;
}

namespace qv7::world {

// Flying is damped by this factor of dt per second.
inline constexpr float kFlyingDamping = 5.0f;

// Flight of `seconds`: damped velocity plus acceleration, capped at
// AirSpeed (at least 1), moved with sliding.
void phys_flying(script::Vm& vm, script::ObjId actor, float seconds);

// Each member of `rotation` turned by its member of `rate` times `seconds`
// (truncated), taken modulo 65536: three Int values.
std::vector<script::Value> collect_rotation_targets(std::span<const script::Value> rotation,
                                                    std::span<const script::Value> rate, float seconds);

// The spin of `seconds`; nothing unless Rotation and RotationRate are both
// structs of three members.
void phys_rotating(script::Vm& vm, script::ObjId actor, float seconds);

// Turns the yaw toward DesiredRotation's by |RotationRate yaw| per second,
// at least one unit, the short way round, when bRotateToDesired is set.
void rotate_to_desired(script::Vm& vm, script::ObjId actor, float seconds);

}  // namespace qv7::world
