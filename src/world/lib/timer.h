#pragma once
// An actor's timer (World::timers): the tick counts `left` down and fires
// the actor's Timer event when it runs out.

namespace qv7::world {

struct Timer {
  float rate = 0.0f;     // interval in seconds
  float left = 0.0f;     // seconds until the next firing
  bool looping = false;  // re-armed after firing instead of removed

  friend bool operator==(const Timer&, const Timer&) = default;
};

}  // namespace qv7::world
