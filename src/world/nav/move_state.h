#pragma once
// A controller's latent move, one per moving controller
// (World::move_states).

#include <optional>

#include "core/vec3.h"
#include "script/ids.h"

namespace qv7::world {

struct MoveState {
  std::optional<script::ObjId> target;  // the actor moved toward; none for a move to a point
  core::Vec3 destination{};             // where the move was aimed when it started
  float timer = 0.0f;                   // seconds left before the move fails
};

}  // namespace qv7::world
