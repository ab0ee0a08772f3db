#pragma once
// Emitter ticks as a level frame runs them: the world's frame count goes
// up, then every emitter ticks by the frame's time.

#include "support/world_kit/world_kit.h"
#include "world/lib/world.h"
#include "world/particles/emitter_tick.h"

namespace qv7::world {

// The frame time of the particle tests: 60 frames a second.
inline constexpr float kEmitterFrame = 1.0f / 60.0f;

inline void tick_emitter_frames(testing::KitWorld& w, int frames = 1, float dt = kEmitterFrame) {
  for (int i = 0; i < frames; ++i) {
    ++w.world().frame_count;
    tick_emitters(w.vm(), dt);
  }
}

}  // namespace qv7::world
