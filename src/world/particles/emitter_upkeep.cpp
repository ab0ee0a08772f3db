// The bookkeeping around the particle systems: new instances, the actors
// whose systems are done, and the live particle count.

#include <algorithm>
#include <map>
#include <utility>

#include "script/value_readers.h"
#include "script/vm.h"
#include "world/lib/property_access.h"
#include "world/lib/world.h"
#include "world/lib/world_access.h"
#include "world/particles/emitter_tick.h"

namespace qv7::world {
namespace {

// An instance makes nothing more by itself: it was killed, or its rate
// spawner has reached the limit, has no steady rate and no burst is
// waiting, and dead particles are not replaced. (A NaN rate is not <= 0.)
bool instance_finished(const EmitterInstance& instance) {
  if (instance.stopped) return true;
  const EmitterParams& p = instance.params;
  return !p.respawn_dead_particles && instance.spawned >= effective_particle_limit(p) &&
         p.particles_per_second <= 0.0f && instance.pending == 0;
}

}  // namespace

EmitterInstance new_emitter_instance(const EmitterKey& key, script::ObjId emitter_object,
                                     EmitterParams params, std::uint64_t frame) {
  EmitterInstance instance;
  instance.params = std::move(params);
  instance.params_frame = frame;
  instance.rng = emitter_seed(key.first, key.second);
  instance.emitter_object = emitter_object;
  return instance;
}

std::vector<script::ObjId> refresh_emitter_actors(script::Vm& vm) {
  World& world = world_of(vm);
  struct ActorFlags {
    bool empty = true;
    bool finished = true;
  };
  // Ordered by actor, so the answer does not follow the hash map's order.
  std::map<std::uint32_t, ActorFlags> actors;
  for (const auto& [key, instance] : world.emitters) {
    ActorFlags& flags = actors[key.first];
    flags.empty = flags.empty && instance.particles.empty();
    flags.finished = flags.finished && instance_finished(instance);
  }
  std::vector<script::ObjId> done;
  for (const auto& [index, flags] : actors) {
    if (!flags.empty || !flags.finished) continue;
    const script::ObjId actor{index};
    if (script::arg_bool(property_ref(vm, actor, "AutoDestroy"))) done.push_back(actor);
  }
  return done;
}

std::uint64_t count_live_particles(script::Vm& vm) {
  std::uint64_t count = 0;
  for (const auto& [key, instance] : world_of(vm).emitters) count += instance.particles.size();
  return count;
}

}  // namespace qv7::world
