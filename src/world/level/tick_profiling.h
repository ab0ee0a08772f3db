#pragma once
// The tick's optional time profile. Consecutive profile_add calls share one
// mark, so the phases they record partition the time between them; nothing
// here reads the clock unless profiling is on.

#include <chrono>
#include <optional>
#include <string_view>

#include "script/ids.h"

namespace qv7::script {
class Vm;
}

namespace qv7::world {

struct World;

// The switch that turns the profile on, tested at the start of every tick
// through the cached switch reads.
inline constexpr std::string_view kTickProfileSwitch = "QV7_TICK_PROFILE";

using ProfileClock = std::chrono::steady_clock;
using ProfileMark = ProfileClock::time_point;

// When `enabled`: adds the time since `mark` to `phase` in the World's
// tick_profile and moves `mark` to now. Otherwise nothing.
void profile_add(bool enabled, ProfileMark& mark, World& world, std::string_view phase);

// Adds a measured span to `phase` in the World's tick_profile.
void profile_add_time(World& world, std::string_view phase, ProfileClock::duration span);

// The per-actor form: the same, with the actor loop's own mark, which runs
// across the whole loop.
inline void profile_add_actor_phase(bool enabled, ProfileMark& loop_mark, World& world,
                                    std::string_view phase) {
  profile_add(enabled, loop_mark, world, phase);
}

// Now when `enabled`, else none: the start of a measured span.
inline std::optional<ProfileMark> profile_start(bool enabled) {
  return enabled ? std::optional<ProfileMark>(ProfileClock::now()) : std::nullopt;
}

// For an object that has a class: one more call and the time since `start`
// for (phase, the object's class) in class_profile.
void class_time_add(script::Vm& vm, script::ObjId object, std::string_view phase, ProfileMark start);

}  // namespace qv7::world
