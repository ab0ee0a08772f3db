#pragma once
// The animation side tables of the running level (World::anim): channels,
// animation sets, idle poses, bone maps, attachments, waits and notifies.

namespace qv7::world {

// Filled with the actor animation state; empty until it lands.
struct AnimRegistry {};

}  // namespace qv7::world
