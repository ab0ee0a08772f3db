#pragma once
// The fixed-step frame of the running level. The drivers call tick_world
// once per frame; everything the level does in that frame happens inside
// the call, in a fixed order that scripts observe: time dilation and pause,
// the clock, the book hook, the pre-passes (sight, collision sync, level
// state, particles), the first-tick event, the player, every actor's steps,
// touching and animation, the vendor wait and the queued save.

#include <functional>
#include <string_view>

namespace qv7::script {
class Vm;
}

namespace qv7::world {

// Switches the tick tests (present with any value). The environment does
// not change during a run, so each is read once (core/env.h's cached reads)
// and tests that change one reset that cache.
inline constexpr std::string_view kNoBakedSyncSwitch = "QV7_NO_BAKED_SYNC";
inline constexpr std::string_view kTickStaticsSwitch = "QV7_TICK_STATICS";
inline constexpr std::string_view kNoFarThrottleSwitch = "QV7_NO_FAR_THROTTLE";

// Advances the attached World by one frame of `dt` seconds (before the
// level's time dilation), every script call it makes drawing on the work
// meter's bucket, which the tick tops up first (script/work_budget.h).
// Stops the program when no World is attached.
void tick_world(script::Vm& vm, float dt);

// Called at the end of every tick_world of the process, paused ticks too,
// whichever driver ticks: the sound output mixes each tick here (the play
// command ticks in several phases). Empty by default.
using TickObserver = std::function<void(script::Vm&)>;
// Sets the observer for as long as the guard lives, then puts back the one
// it replaced.
class ScopedTickObserver {
 public:
  explicit ScopedTickObserver(TickObserver observer);
  ~ScopedTickObserver();
  ScopedTickObserver(const ScopedTickObserver&) = delete;
  ScopedTickObserver& operator=(const ScopedTickObserver&) = delete;

 private:
  TickObserver replaced_;
};

}  // namespace qv7::world
