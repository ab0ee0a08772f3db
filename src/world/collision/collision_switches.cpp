#include "world/collision/collision_switches.h"

#include <limits>

#include "assets/bsp_model.h"
#include "core/env.h"

namespace qv7::world {

const CollisionSwitches& collision_switches() {
  // Traces ask for these many times a tick: keep a copy and read the cached
  // answers again only after the cache was reset.
  struct Copy {
    std::uint64_t generation = std::numeric_limits<std::uint64_t>::max();
    CollisionSwitches switches;
  };
  thread_local Copy copy;
  const std::uint64_t generation = core::env_cache_generation();
  if (copy.generation != generation) {
    copy.switches.no_models = core::cached_env_present("QV7_NO_MODELS");
    copy.switches.no_mover_models = core::cached_env_present("QV7_NO_MOVER_MODELS");
    copy.switches.not_solid_solid = core::cached_env_present("QV7_NOT_SOLID_SOLID");
    copy.generation = generation;
  }
  return copy.switches;
}

std::uint32_t bsp_passable_mask() {
  return collision_switches().not_solid_solid ? assets::kPolyFlagNeitherSolidNorDrawn : assets::kPolyFlagsNotSolid;
}

}  // namespace qv7::world
