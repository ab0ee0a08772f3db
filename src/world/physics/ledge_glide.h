#pragma once
// The short glide that finishes a pawn's climb onto a ledge: once its
// climbing state ends, the physics step slides it onto the ledge top over
// at most kLedgeGlideSeconds, holding it out of its physics mode meanwhile.
// Held per level by the World, like the pending climb it follows.

#include "core/vec3.h"
#include "script/ids.h"

namespace qv7::world {

inline constexpr float kLedgeGlideSeconds = 0.35f;

struct LedgeGlide {
  bool active = false;
  script::ObjId actor;
  core::Vec3 target;       // the ledge top
  float remaining = 0.0f;  // seconds left
};

}  // namespace qv7::world
