/*
 * Adds measured spans to two tables of the World, one keyed by phase and one by phase and class;
 * both only accumulate here.
 */
#include "world/level/tick_profiling.h"

#include <string>

#include "script/vm.h"
#include "world/lib/world.h"
#include "world/lib/world_access.h"

namespace qv7::world {

void profile_add_time(World& world, std::string_view phase, ProfileClock::duration span) {
  // Looked up by the view first, so that the key's string is built only for a phase not yet in the
  // table.
  auto entry = world.tick_profile.find(phase);
  if (entry == world.tick_profile.end()) {
    entry = world.tick_profile.emplace(std::string(phase), std::chrono::nanoseconds{0}).first;
  }
  entry->second += std::chrono::duration_cast<std::chrono::nanoseconds>(span);
}

void profile_add(bool enabled, ProfileMark& mark, World& world, std::string_view phase) {
  if (!enabled) return;
  const ProfileMark now = ProfileClock::now();
  profile_add_time(world, phase, now - mark);
  // The reading that closed this phase opens the next, so no time falls between them.
  mark = now;
}

void class_time_add(script::Vm& vm, script::ObjId object, std::string_view phase, ProfileMark start) {
  const std::optional<script::EntryIndex> cls = vm.db.objects.at(object).class_entry;
  if (!cls) return;
  const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(ProfileClock::now() - start);
  ClassProfileEntry& entry = world_of(vm).class_profile[{std::string(phase), *cls}];
  entry.count += 1;
  entry.total += elapsed;
}

}  // namespace qv7::world
