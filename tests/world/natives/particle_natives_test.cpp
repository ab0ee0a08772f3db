/*
 * Calls the emitter natives for kill, trigger and spawn directly against a small kit world and
 * checks what they leave in script properties, in the emitter instance and in the script log. The
 * fixture builds one emitter actor with one sub-emitter, and ticking the world turns its rate into
 * particles. Tests tick before they touch the instance, because the lookup throws when there is
 * none.
 */
#include "world/natives/particle_natives.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "script/vm.h"
#include "support/world_kit/particle_kit.h"
#include "world/particles/emitter_frames.h"
#include "world/lib/world.h"
#include "world/particles/emitter_tick.h"

namespace qv7::world {
namespace {

using script::ObjId;
using script::Value;
using testing::KitWorld;
using Lines = std::vector<std::string>;


class ParticleNativesTest : public ::testing::Test {
 protected:
  // Members are initialised in declaration order: sub and actor are made inside w, and actor takes
  // sub, so these three must keep their order.
  KitWorld w = testing::particle_kit();
  ObjId sub = testing::add_sub_emitter(w, "SpriteEmitter", "Flame");
  ObjId actor = testing::add_emitter(w, {sub}, "Torch");

  ParticleNativesTest() {
    w.set(sub, "LifetimeRange", testing::range_value(100, 100));
    // At this rate one tick makes one particle: three ticks give the three that the kill test
    // counts. The fixed lifetime of 100 above keeps them from expiring meanwhile.
    w.set(sub, "InitialParticlesPerSecond", Value::of_float(60.0f));
  }
  void tick(int times = 1) { tick_emitter_frames(w, times); }
  EmitterInstance& instance() { return w.world().emitters.at({actor.index, 0}); }
  Lines log() { return {w.vm().script_log.begin(), w.vm().script_log.end()}; }
  // Dereferences the result without checking it, so it fits only calls that succeed; the failure
  // test runs the natives itself.
  std::string call(script::NativeFn native, std::optional<ObjId> self, std::vector<Value> args = {}) {
    return testing::show_value(w.vm(), *native(w.vm(), self, args));
  }
};

TEST_F(ParticleNativesTest, KillStopsTheInstancesAndTwiceIsOnce) {
  tick(3);
  w.set(sub, "RespawnDeadParticles", Value::of_bool(true));
  w.set(sub, "ParticlesPerSecond", Value::of_float(9.0f));
  EXPECT_EQ(call(native_emitter_kill, actor), "Empty");
  EXPECT_EQ(call(native_emitter_kill, actor), "Empty");
  EXPECT_EQ(log(), (Lines{"emitter killed: Torch", "emitter killed: Torch"}));
  EXPECT_EQ(w.get(sub, "RespawnDeadParticles").as_bool(), false);
  EXPECT_EQ(w.get(sub, "ParticlesPerSecond").as_float(), 0.0f);
  EXPECT_EQ(w.get(sub, "InitialParticlesPerSecond").as_float(), 0.0f);
  EXPECT_EQ(w.get(actor, "AutoDestroy").as_bool(), true);
  EXPECT_EQ(w.get(actor, "AutoReset").as_bool(), false);
  EXPECT_TRUE(instance().stopped);
  // The particles live out their lives; nothing new is made.
  instance().pending = 5;
  tick();
  EXPECT_EQ(instance().particles.size(), 3u);
  // The 5 set by hand is dropped, not kept for later: the tick leaves three particles and nothing
  // pending.
  EXPECT_EQ(instance().pending, 0u);
  // The killed actor is reported once its particles are gone: nothing while three live, Torch
  // after the list is cleared.
  EXPECT_TRUE(refresh_emitter_actors(w.vm()).empty());
  instance().particles.clear();
  EXPECT_EQ(refresh_emitter_actors(w.vm()), (std::vector<ObjId>{actor}));
}

TEST_F(ParticleNativesTest, KillLeavesASpawnedActorsSharedTemplatesAlone) {
  const ObjId shared = w.vm().db.entry(w.cls("SpriteEmitter")).class_object;
  const ObjId spawned = w.add_actor("Emitter", "Spawned");
  // One ordinary sub-emitter and one class object: the first can be copied for the actor, the
  // second cannot.
  w.set(spawned, "Emitters", Value::of_array({Value::of_object(sub), Value::of_object(shared)}));
  EXPECT_EQ(call(native_emitter_kill, spawned), "Empty");
  const std::vector<Value> own = w.get(spawned, "Emitters").as_array();
  ASSERT_EQ(own.size(), 2u);
  const ObjId copy = *script::arg_object(own[0]);
  EXPECT_NE(copy, sub);
  EXPECT_EQ(w.get(copy, "InitialParticlesPerSecond").as_float(), 0.0f);
  EXPECT_EQ(w.get(sub, "InitialParticlesPerSecond").as_float(), 60.0f);
  // The summary still counts 2 emitters although one copy failed, and the kill then skips that
  // entry instead of writing to the shared object.
  EXPECT_EQ(log(), (Lines{"emitter killed: Spawned", "emitter copy failed for Some(ObjId(" +
                                                         std::to_string(shared.index) + "))",
                          "emitter spawned: Spawned with 2 emitters", "emitter kill skipped a shared default: Spawned"}));
}

TEST_F(ParticleNativesTest, KillChangesALevelEmittersOwnSubEmitters) {
  const auto map = std::make_shared<const std::string>("nomap");
  const ObjId level_sub = testing::add_sub_emitter(w, "SpriteEmitter", "LevelFlame");
  const ObjId level = testing::add_emitter(w, {level_sub}, "LevelTorch");
  // Export keys from one map mark both objects as loaded from a package, so the kill writes to the
  // sub-emitter itself and makes no copy.
  w.vm().db.objects.at(level).export_key = script::PackageKey{map, 1};
  w.vm().db.objects.at(level_sub).export_key = script::PackageKey{map, 2};
  // Set to true so the change shows: a kill turns AutoDestroy off on the sub-emitter but on for
  // the actor.
  w.set(level_sub, "AutoDestroy", Value::of_bool(true));
  (void)call(native_emitter_kill, level);
  EXPECT_EQ(w.get(level_sub, "AutoDestroy").as_bool(), false);
  EXPECT_EQ(w.get(level, "Emitters").as_array()[0].as_object(), level_sub);
  EXPECT_EQ(log(), (Lines{"emitter killed: LevelTorch"}));
}

TEST_F(ParticleNativesTest, TriggerTogglesAndResets) {
  w.set(sub, "TriggerDisabled", Value::of_bool(true));
  (void)call(native_particle_emitter_trigger, sub);
  EXPECT_EQ(w.get(sub, "Disabled").as_bool(), true);
  (void)call(native_particle_emitter_trigger, sub);
  EXPECT_EQ(w.get(sub, "Disabled").as_bool(), false);

  // After Kill, a reset empties the instance, which still spawns nothing.
  w.set(sub, "TriggerDisabled", Value::of_bool(false));
  w.set(sub, "ResetOnTrigger", Value::of_bool(true));
  tick(4);
  const std::uint32_t rng = instance().rng;
  instance().pending = 3;
  (void)call(native_emitter_kill, actor);
  (void)call(native_particle_emitter_trigger, sub);
  EXPECT_TRUE(instance().particles.empty());
  EXPECT_EQ(instance().spawned, 0u);
  EXPECT_EQ(instance().spawn_credit, 0.0f);
  // The reset clears particles, spawned count and credit but keeps the queued 3 and the random
  // state.
  EXPECT_EQ(instance().pending, 3u);
  EXPECT_EQ(instance().rng, rng);
  tick(10);
  EXPECT_TRUE(instance().particles.empty());
}

TEST_F(ParticleNativesTest, SpawnParticleQueuesPositiveCounts) {
  const ObjId unused = testing::add_sub_emitter(w, "SpriteEmitter", "Unused");
  w.set(sub, "InitialParticlesPerSecond", Value::of_float(0.0f));
  tick();
  // A count is cut to a whole number, 2.7 to 2, and a negative, zero or non-numeric one queues
  // nothing.
  const std::pair<Value, std::uint64_t> cases[] = {{Value::of_float(2.7f), 2},
                                                   {Value::of_int(-3), 0},
                                                   {Value::of_int(0), 0},
                                                   {Value::of_name(w.vm().db.intern_name("Five")), 0}};
  for (const auto& [count, queued] : cases) {
    instance().pending = 0;
    EXPECT_EQ(call(native_particle_emitter_spawn_particle, sub, {count}), "Empty");
    EXPECT_EQ(instance().pending, queued) << testing::show_value(w.vm(), count);
  }
  instance().pending = 0;
  (void)call(native_particle_emitter_spawn_particle, sub, {Value::of_int(5)});
  (void)call(native_particle_emitter_spawn_particle, sub, {Value::of_int(5)});
  (void)call(native_particle_emitter_spawn_particle, sub, {});
  (void)call(native_particle_emitter_spawn_particle, std::nullopt, {Value::of_int(5)});
  // Unused is in no actor's list, so there is no instance to queue on; the call still succeeds and
  // the total stays 5 + 5 = 10.
  EXPECT_EQ(call(native_particle_emitter_spawn_particle, unused, {Value::of_int(5)}), "Empty");
  EXPECT_EQ(instance().pending, 10u);
  tick();
  EXPECT_EQ(instance().particles.size(), 10u);
}

TEST_F(ParticleNativesTest, WithoutAWorldEachCallFails) {
  w.detach_world();
  for (const script::NativeFn native :
       {&native_emitter_kill, &native_particle_emitter_trigger, &native_particle_emitter_spawn_particle}) {
    std::vector<Value> args = {Value::of_int(1)};
    const script::NativeResult result = native(w.vm(), actor, args);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().text(), "no world loaded");
  }
}

}  // namespace
}  // namespace qv7::world
