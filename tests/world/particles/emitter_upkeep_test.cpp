/*
 * Tests which emitter actors refresh_emitter_actors returns: those with AutoDestroy set whose
 * instances are all finished and empty, in ascending order. The tests write instances straight
 * into world.emitters under an actor index and a slot, then look at the list one call gives back.
 * Instances start from finished_instance() and are then altered, so a wrong answer points at the
 * altered condition.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "script/vm.h"
#include "support/world_kit/particle_kit.h"
#include "world/lib/world.h"
#include "world/particles/emitter_tick.h"

namespace qv7::world {
namespace {

using script::ObjId;
using script::Value;
using testing::KitWorld;

// An instance whose rate spawner is done: no respawn, the limit reached, no
// steady rate and no burst waiting.
EmitterInstance finished_instance() {
  EmitterInstance instance;
  instance.params.max_particles = 4;
  instance.spawned = 4;
  return instance;
}

TEST(RefreshEmitterActors, FinishedEmptyAutoDestroyActorsAscending) {
  KitWorld w = testing::particle_kit();
  std::vector<ObjId> actors;
  for (int i = 0; i < 5; ++i) actors.push_back(testing::add_emitter(w, {}, "E"));
  for (const ObjId a : actors) w.set(a, "AutoDestroy", Value::of_bool(true));
  World& world = w.world();
  // Inserted from the highest actor down; each kept or spoilt in its own way.
  world.emitters[{actors[4].index, 0}] = finished_instance();
  // Slots need not be consecutive, and an actor with two finished instances is still returned
  // once.
  world.emitters[{actors[4].index, 3}] = finished_instance();
  world.emitters[{actors[3].index, 0}] = finished_instance();
  world.emitters[{actors[3].index, 1}] = finished_instance();
  // One unfinished instance is enough to hold back its actor, even next to a finished one. This is
  // also the single particle counted at the end.
  world.emitters[{actors[3].index, 1}].particles.resize(1);  // not empty yet
  world.emitters[{actors[2].index, 0}] = finished_instance();
  // An integer 0 in place of a bool must keep actor 2 out as well.
  w.set(actors[2], "AutoDestroy", Value::of_int(0));
  world.emitters[{actors[1].index, 0}] = finished_instance();
  world.emitters[{actors[1].index, 1}] = finished_instance();
  world.emitters[{actors[1].index, 1}].pending = 1;  // a burst is waiting
  world.emitters[{actors[0].index, 0}] = finished_instance();
  EXPECT_EQ(refresh_emitter_actors(w.vm()), (std::vector<ObjId>{actors[0], actors[4]}));
  EXPECT_EQ(count_live_particles(w.vm()), 1u);
}

TEST(RefreshEmitterActors, WhenAnInstanceCountsAsFinished) {
  KitWorld w = testing::particle_kit();
  const ObjId a = testing::add_emitter(w, {}, "E");
  w.set(a, "AutoDestroy", Value::of_bool(true));
  struct FinishCase {
    const char* label;
    void (*change)(EmitterInstance&);
    bool finished;
  };
  const FinishCase cases[] = {
      {"done", [](EmitterInstance&) {}, true},
      {"respawning", [](EmitterInstance& i) { i.params.respawn_dead_particles = true; }, false},
      {"respawning but stopped",
       [](EmitterInstance& i) {
         i.params.respawn_dead_particles = true;
         // Stopping outweighs respawning: with the limit reached, the instance counts as finished.
         i.stopped = true;
       },
       true},
      {"a steady rate", [](EmitterInstance& i) { i.params.particles_per_second = 1; }, false},
      {"a NaN rate", [](EmitterInstance& i) { i.params.particles_per_second = std::nanf(""); }, false},
      {"limit 0 stands for 128, not reached",
       [](EmitterInstance& i) {
         i.params.max_particles = 0;
         i.spawned = 127;
       },
       false},
      {"limit 0 stands for 128, reached",
       [](EmitterInstance& i) {
         i.params.max_particles = 0;
         i.spawned = 128;
       },
       true},
      {"a hostile limit is capped",
       [](EmitterInstance& i) {
         // The limit is cut to kMaxParticlesPerEmitter, so having spawned that many is enough;
         // measured against the raw billion, the instance would not count as finished.
         i.params.max_particles = 1'000'000'000;
         i.spawned = kMaxParticlesPerEmitter;
       },
       true},
  };
  for (const FinishCase& c : cases) {
    EmitterInstance instance = finished_instance();
    c.change(instance);
    // Each case overwrites slot 0, so the actor has exactly one instance and nothing carries over
    // from the case before.
    w.world().emitters[{a.index, 0}] = instance;
    EXPECT_EQ(refresh_emitter_actors(w.vm()).size(), c.finished ? 1u : 0u) << c.label;
  }
  // An actor without AutoDestroy is never returned.
  w.set(a, "AutoDestroy", Value::of_bool(false));
  w.world().emitters[{a.index, 0}] = finished_instance();
  EXPECT_TRUE(refresh_emitter_actors(w.vm()).empty());
}

}  // namespace
}  // namespace qv7::world
