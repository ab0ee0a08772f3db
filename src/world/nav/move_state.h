#pragma once
// A controller's latent move, one per moving controller
// (World::move_states).

namespace qv7::world {

// Filled with the latent controller moves; empty until they land.
struct MoveState {};

}  // namespace qv7::world
