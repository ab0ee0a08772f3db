#pragma once
// The key bindings, aliases and this frame's keys and mouse movement
// (World::input).

namespace qv7::world {

// Filled with the input bindings; empty until they land.
struct InputState {};

}  // namespace qv7::world
