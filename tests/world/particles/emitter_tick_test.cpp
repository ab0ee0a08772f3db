/*
 * Drives emitters through whole ticks and checks the state they leave in the world's emitter map,
 * keyed by actor index and slot in the actor's Emitters array. A first tick usually creates the
 * instance, after which a test may write particles or a pending burst straight into it and tick
 * again. Births come from two sources, a rate that builds up credit and bursts, and each has its
 * own rule for the limit. Parameters are cached for eight frames, so a property changed between
 * ticks may take up to eight more to show. The rest covers bounds for the level, deaths, hidden
 * and stale emitters, line samples and the debug report.
 */
#include "world/particles/emitter_tick.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "core/env.h"
#include "script/vm.h"
#include "support/scoped_env.h"
#include "support/world_kit/particle_kit.h"
#include "world/particles/emitter_frames.h"
#include "world/lib/world.h"
#include "world/particles/particle_sprites.h"

namespace qv7::world {
namespace {

using script::ObjId;
using script::Value;
using testing::KitWorld;


// One emitter actor with one sub-emitter, ticked the way the world ticks it:
// the frame counter advances first.
class EmitterTickTest : public ::testing::Test {
 protected:
  // The order of these three members matters, as the sub-emitter needs the world and the actor
  // needs the sub-emitter.
  KitWorld w = testing::particle_kit();
  ObjId sub = testing::add_sub_emitter(w, "SpriteEmitter", "Sparks");
  ObjId actor = testing::add_emitter(w, {sub});

  // A lifetime of 100 seconds keeps particles from dying of age in tests that count births. Tests
  // about death set their own.
  EmitterTickTest() { w.set(sub, "LifetimeRange", testing::range_value(100, 100)); }

  // The arguments stand in the opposite order to tick_emitter_frames: the time step first, then
  // the number of ticks.
  void tick(float dt = kEmitterFrame, int times = 1) { tick_emitter_frames(w, times, dt); }
  // A default argument can't name the member actor, so an index of UINT32_MAX stands for it. The
  // result is null if the slot has no instance, and it should be fetched again after a tick, which
  // may drop the instance.
  EmitterInstance* instance(std::uint64_t slot = 0, ObjId of = ObjId{UINT32_MAX}) {
    const ObjId owner = of.index == UINT32_MAX ? actor : of;
    auto found = w.world().emitters.find({owner.index, slot});
    return found == w.world().emitters.end() ? nullptr : &found->second;
  }
  std::size_t alive() { return instance() ? instance()->particles.size() : 0; }
};

TEST_F(EmitterTickTest, RateSpawningSwitchesToTheSteadyRateAtTheLimit) {
  w.set(sub, "InitialParticlesPerSecond", Value::of_float(60.0f));
  w.set(sub, "ParticlesPerSecond", Value::of_float(6.0f));
  tick();
  ASSERT_NE(instance(), nullptr);
  EXPECT_EQ(alive(), 1u);
  EXPECT_EQ(instance()->emitter_object, sub);
  // At 60 a second each tick gives one birth, so 1 + 127 ticks reach the default limit of 128.
  tick(kEmitterFrame, 127);
  EXPECT_EQ(alive(), 128u);
  EXPECT_EQ(instance()->spawned, 128u);
  const float credit = instance()->spawn_credit;
  tick();
  EXPECT_EQ(alive(), 128u);
  // Having spawned up to the limit, the emitter earns credit at ParticlesPerSecond: 6 / 60 is 0.1
  // a tick. The credit grows although no particle can be born.
  EXPECT_NEAR(instance()->spawn_credit, credit + 0.1f, 1e-5f);
}

TEST_F(EmitterTickTest, CreditLoopTable) {
  struct RateCase {
    const char* label;
    std::vector<std::pair<const char*, Value>> properties;
    float dt;
    std::vector<std::size_t> counts;  // alive after each tick
    float credit_after;
  };
  // In the first case 1000 / 60 is 16.67, so 16 are born and 0.67 is carried over. The next tick
  // has 17.33 and adds 17, which makes 33. With the limit of 10, the 6.67 left after the births is
  // cut to 1, so a long wait at the limit can't store up a later flood.
  const RateCase cases[] = {
      {"1000 per second", {{"InitialParticlesPerSecond", Value::of_float(1000)}}, kEmitterFrame, {16, 33}, 1000 * kEmitterFrame * 2 - 33},
      {"the limit ends the loop; the credit is cut to 1",
       {{"InitialParticlesPerSecond", Value::of_float(1000)}, {"MaxParticles", Value::of_int(10)}}, kEmitterFrame, {10, 10}, 1.0f},
      {"automatic: limit 10 over lifetimes 1 to 3 is 5 a second",
       {{"AutomaticInitialSpawning", Value::of_bool(true)}, {"MaxParticles", Value::of_int(10)},
        {"LifetimeRange", testing::range_value(1, 3)}}, 0.5f, {2, 5}, 0.0f},
      {"automatic: lifetimes 0 give 200 a second",
       {{"AutomaticInitialSpawning", Value::of_bool(true)}, {"MaxParticles", Value::of_int(10)},
        {"LifetimeRange", testing::range_value(0, 0)}}, kEmitterFrame, {3, 6}, 200 * kEmitterFrame * 2 - 6},
      {"a negative rate runs the credit below 0",
       {{"InitialParticlesPerSecond", Value::of_float(-60)}}, kEmitterFrame, {0, 0}, -2.0f},
  };
  for (const RateCase& c : cases) {
    SCOPED_TRACE(c.label);
    const ObjId s = testing::add_sub_emitter(w, "SpriteEmitter", "S");
    // Set before the case's own properties, so that a case with its own LifetimeRange overrides
    // it.
    w.set(s, "LifetimeRange", testing::range_value(100, 100));
    for (const auto& [name, value] : c.properties) w.set(s, name, value);
    const ObjId e = testing::add_emitter(w, {s}, "E");
    for (const std::size_t count : c.counts) {
      tick(c.dt);
      EXPECT_EQ(instance(0, e)->particles.size(), count);
    }
    // This is the credit after the last tick. For the automatic case with a limit of 10, 2.5
    // leaves 0.5 after two births, and 0.5 + 2.5 pays for exactly three more.
    EXPECT_NEAR(instance(0, e)->spawn_credit, c.credit_after, 1e-4f);
  }
}

TEST_F(EmitterTickTest, BurstsAreCappedByTheLimitAndAddedWhateverTheCount) {
  // This tick creates the instance; before it there is nothing to hold a pending burst.
  tick();
  instance()->pending = 500;
  tick();
  EXPECT_EQ(alive(), 128u);
  // The 372 particles over the limit are dropped, not kept for the next tick. Burst births also
  // stay out of spawned, the count that rate spawning goes by.
  EXPECT_EQ(instance()->pending, 0u);
  EXPECT_EQ(instance()->spawned, 0u);

  Particle lasting;
  lasting.lifetime = 100.0f;
  instance()->particles.assign(100, lasting);
  instance()->pending = 500;
  tick();
  // The limit bounds the size of one burst, not the total: 128 join the 100 already there.
  EXPECT_EQ(alive(), 228u);
}

TEST_F(EmitterTickTest, AHostileLimitWithRepeatedBurstsStaysAtTheCap) {
  w.set(sub, "MaxParticles", Value::of_float(1e12f));
  w.set(sub, "RespawnDeadParticles", Value::of_bool(true));
  w.set(sub, "LifetimeRange", testing::range_value(0, 0));
  tick();
  for (int i = 0; i < 4; ++i) {
    instance()->pending = 2147483647;
    tick();
    // Unlike the limit of 128 above, this cap does hold for the total. Later bursts meet a full
    // list and can't push it further.
    EXPECT_EQ(alive(), kMaxParticlesPerEmitter);
  }
}

// However many systems a level fills, it holds kMaxLiveParticles: the
// last of nine emitters bursting to their cap is born none, and what it was
// refused is counted.
TEST_F(EmitterTickTest, TheLevelHoldsAtMostItsBoundOfLiveParticles) {
  // One system more than it takes to fill the level, given that the bound is a whole multiple of
  // the cap for one emitter.
  constexpr std::size_t kSystems = kMaxLiveParticles / kMaxParticlesPerEmitter + 1;
  w.set(sub, "MaxParticles", Value::of_float(1e12f));
  // The same sub-emitter may fill every slot, because state belongs to the actor and slot and not
  // to the sub-emitter object.
  w.set(actor, "Emitters", Value::of_array(std::vector<Value>(kSystems, Value::of_object(sub))));
  tick();
  for (std::uint64_t slot = 0; slot < kSystems; ++slot) instance(slot)->pending = kMaxParticlesPerEmitter;
  tick();
  EXPECT_EQ(count_live_particles(w.vm()), kMaxLiveParticles);
  EXPECT_EQ(instance(kSystems - 2)->particles.size(), kMaxParticlesPerEmitter);
  // Slots are served in order, so the last one finds the level already full.
  EXPECT_EQ(instance(kSystems - 1)->particles.size(), 0u);
  EXPECT_EQ(w.world().particle_cuts.births, kMaxParticlesPerEmitter);
}

// Nor does it run more than kMaxEmitterSystems systems: the slots past them,
// and the Emitter actors after, are counted and left out.
TEST_F(EmitterTickTest, TheLevelRunsAtMostItsBoundOfSystems) {
  w.set(actor, "Emitters", Value::of_array(std::vector<Value>(kMaxEmitterSystems + 3, Value::of_object(sub))));
  const ObjId later = testing::add_emitter(w, {sub}, "Emitter1");
  tick();
  EXPECT_EQ(w.world().emitters.size(), kMaxEmitterSystems);
  EXPECT_EQ(instance(0, later), nullptr);
  // Three slots past the bound and the one slot of the later actor make 4.
  EXPECT_EQ(w.world().particle_cuts.systems, 4u);
}

TEST_F(EmitterTickTest, DeadParticlesAreSwapRemovedOrRespawnedInPlace) {
  // A disabled emitter still gets its instance and still ages its particles. It gives no births,
  // which would disturb the hand-made list.
  w.set(sub, "Disabled", Value::of_bool(true));
  tick();
  // Particles 0 and 3 die this tick; 3 moves into slot 0, dies there, and
  // 2 takes its place.
  std::vector<Particle>& list = instance()->particles;
  list.assign(4, Particle{});
  for (std::size_t i = 0; i < 4; ++i) {
    // The size serves as a name tag that shows which particle ended up in which place.
    list[i].size[0] = static_cast<float>(i);
    // 0.01 is shorter than one frame of about 0.0167 seconds, so these two die in the next tick.
    list[i].lifetime = (i == 0 || i == 3) ? 0.01f : 10.0f;
  }
  tick();
  ASSERT_EQ(alive(), 2u);
  // The list goes from 0 1 2 3 to 3 1 2 and then to 2 1. The place just filled has to be looked at
  // again before moving on, or particle 3 would outlive its time.
  EXPECT_EQ(instance()->particles[0].size[0], 2.0f);
  EXPECT_EQ(instance()->particles[1].size[0], 1.0f);

  // Respawned in place with the overshoot as its age, cut to its lifetime.
  w.set(sub, "Disabled", Value::of_bool(false));
  w.set(sub, "RespawnDeadParticles", Value::of_bool(true));
  w.set(sub, "LifetimeRange", testing::range_value(2, 2));
  // Eight ticks are sure to include a refresh wherever the last one fell. Without them the emitter
  // would go on with the cached parameters.
  tick(kEmitterFrame, 8);  // the parameters are read again
  instance()->particles.assign(1, Particle{});
  instance()->particles[0].age = 0.95f;
  instance()->particles[0].lifetime = 1.0f;
  instance()->particles[0].size[0] = 42.0f;
  tick(0.35f);
  ASSERT_EQ(alive(), 1u);
  EXPECT_NE(instance()->particles[0].size[0], 42.0f);
  // The age reaches 1.30 against a lifetime of 1, so the new particle starts at about 0.3. The sum
  // is written in the order the tick adds it, as the comparison is exact.
  EXPECT_EQ(instance()->particles[0].age, (0.95f + 0.35f) - 1.0f);
  EXPECT_EQ(instance()->particles[0].lifetime, 2.0f);
}

TEST_F(EmitterTickTest, ParametersAreReadAgainEveryEightFramesKeepingTheState) {
  w.set(sub, "InitialParticlesPerSecond", Value::of_float(60.0f));
  tick();
  const std::uint64_t first = instance()->params_frame;
  w.set(sub, "Opacity", Value::of_float(0.5f));
  tick(kEmitterFrame, 7);
  // The new opacity was set right after the first read, yet seven ticks later the cached one is
  // still in use.
  EXPECT_EQ(instance()->params.opacity, 1.0f);
  EXPECT_EQ(alive(), 8u);
  tick();
  EXPECT_EQ(instance()->params.opacity, 0.5f);
  EXPECT_EQ(instance()->params_frame, first + 8);
  // One birth a tick goes on through the refresh. An instance rebuilt from nothing would have
  // started again at 1.
  EXPECT_EQ(alive(), 9u);
}

TEST_F(EmitterTickTest, AHiddenEmitterKeepsItsParticlesUnmovedAndStillRefreshes) {
  w.set(sub, "InitialParticlesPerSecond", Value::of_float(60.0f));
  // Speed along x makes a tick that still moved the particles show in their locations.
  w.set(sub, "StartVelocityRange", testing::range_vector_value(10, 10, 0, 0, 0, 0));
  tick(kEmitterFrame, 3);
  w.set(actor, "bHidden", Value::of_bool(true));
  w.set(sub, "Opacity", Value::of_float(0.25f));
  // A copy, since the ticks below work on the instance's own list.
  const std::vector<Particle> before = instance()->particles;
  tick(kEmitterFrame, 8);
  ASSERT_EQ(alive(), before.size());
  for (std::size_t i = 0; i < before.size(); ++i) {
    EXPECT_EQ(instance()->particles[i].location, before[i].location);
    EXPECT_EQ(instance()->particles[i].age, before[i].age);
  }
  EXPECT_EQ(instance()->params.opacity, 0.25f);
  EXPECT_TRUE(collect_particle_sprites(w.vm(), {0, 1, 0}, {0, 0, 1}).empty());
}

TEST_F(EmitterTickTest, StaleInstancesAreDropped) {
  const ObjId second = testing::add_sub_emitter(w, "SpriteEmitter", "Second");
  w.set(actor, "Emitters", Value::of_array({Value::of_object(sub), Value::of_int(3), Value::of_object(second)}));
  tick();
  EXPECT_NE(instance(0), nullptr);
  // The Int in slot 1 gets no instance, but the slots after it keep their numbers, so the third
  // entry is found at 2.
  EXPECT_EQ(instance(1), nullptr);
  EXPECT_NE(instance(2), nullptr);
  // Slot 1 now names an object that does not exist, and slot 2 is gone. The array is looked at in
  // the very next tick, without waiting for a parameter refresh.
  w.set(actor, "Emitters", Value::of_array({Value::of_object(sub), Value::of_object(ObjId{999999})}));
  tick();
  EXPECT_NE(instance(0), nullptr);
  EXPECT_EQ(w.world().emitters.size(), 1u);
  w.vm().db.objects.at(actor).destroyed = true;
  tick();
  EXPECT_TRUE(w.world().emitters.empty());
}

TEST_F(EmitterTickTest, LineExpressionsGiveSamplesUntilAnAnswerIsShort) {
  const ObjId maker = w.add_actor("LineMaker", "Maker");
  w.set(actor, "__LineExpression__", Value::of_delegate(maker, w.vm().db.intern_name("Line")));
  w.set(actor, "bAddOverTime", Value::of_bool(true));
  w.set(actor, "fTimeToFill", Value::of_float(2.0f));
  int calls = 0;
  // The handler below holds this by reference, so changing it later shortens the answers without
  // registering a new handler.
  std::size_t members = 4;
  w.on("LineMaker.Line", {.run = [&](script::Vm&, std::optional<ObjId>, std::span<Value> args) {
         ++calls;
         const float t = script::arg_float(args[0]);
         // An origin and three axes make up a full answer. The origin depends on the argument so
         // that a sample shows which position it was asked for.
         std::vector<Value> frame = {script::vector_value({t * 24, 0, 0}), script::vector_value({1, 0, 0}),
                                     script::vector_value({0, 1, 0}), script::vector_value({0, 0, 1})};
         frame.resize(members);
         return script::NativeResult(Value::of_struct(std::move(frame)));
       }});
  tick(0.5f);
  ASSERT_TRUE(instance()->line_samples.has_value());
  EXPECT_EQ(calls, 25);
  EXPECT_EQ(instance()->line_samples->size(), kLineSampleCount);
  // The last of 25 samples has x = 24, so its argument was 1: the steps run from 0 to 1 in 24ths,
  // with both ends included.
  EXPECT_EQ((*instance()->line_samples)[24].origin, (core::Vec3{24, 0, 0}));
  // 0.5 seconds of the 2 that fTimeToFill asks for.
  EXPECT_EQ(instance()->line_fill, 0.25f);

  members = 3;
  calls = 0;
  tick(0.5f);
  EXPECT_FALSE(instance()->line_samples.has_value());
  // The first answer with three members ends the sampling, and the samples from the tick before
  // are thrown away, not kept.
  EXPECT_EQ(calls, 1);
  // The fill timer runs on even when there are no samples: 0.5 + 0.5 here, and 1.5 after the tick
  // whose call fails.
  EXPECT_EQ(w.world().line_fill_timers.at(actor), 1.0f);

  w.on("LineMaker.Line", {.error = "no line"});
  tick(0.5f);
  EXPECT_FALSE(instance()->line_samples.has_value());
  EXPECT_EQ(w.world().line_fill_timers.at(actor), 1.5f);
}

TEST_F(EmitterTickTest, TheDebugSwitchReportsEachCreationAndRefresh) {
  const testing::ScopedEnv debug("QV7_PARTICLE_DEBUG", "1");
  // Environment values are cached, so the cache has to be emptied for the switch set above to be
  // seen.
  core::reset_env_cache();
  const std::vector<std::pair<const char*, Value>> properties = {
      {"MaxParticles", Value::of_int(5)},
      {"ParticlesPerSecond", Value::of_float(2.0f)},
      {"InitialParticlesPerSecond", Value::of_float(60.0f)},
      {"LifetimeRange", testing::range_value(1.5f, 1.5f)},
      {"StartSizeRange", testing::range_vector_value(3, 3, 0, 0, 0, 0)},
      {"UniformSize", Value::of_bool(true)},
      {"UseSizeScale", Value::of_bool(true)},
      {"SizeScale", Value::of_array({testing::size_point_value(0, 1), testing::size_point_value(1, 2)})},
      {"UseColorScale", Value::of_bool(true)},
      {"ColorScale", Value::of_array({testing::color_point_value(0.5f, testing::color_value(255, 0, 0))})},
      {"Opacity", Value::of_float(0.5f)},
      {"FadeIn", Value::of_bool(true)},
      {"FadeInEndTime", Value::of_float(0.25f)},
      {"ColorMultiplierRange", testing::range_vector_value(1, 1, 1, 1, 0.5f, 1)},
      {"DrawStyle", Value::of_byte(3)},
      {"Texture", Value::of_object(sub)},
      {"CoordinateSystem", Value::of_byte(1)},
  };
  for (const auto& [name, value] : properties) w.set(sub, name, value);
  w.set(actor, "Location", script::vector_value({10, 20, 30}));
  // The particle is reported at 0, 0, 0 although the actor stands at 10, 20, 30, as the location
  // printed is the particle's own and the origin is given beside it.
  const std::string expected = fmt::format(
      "emitter Emitter0 #0: beam false disabled false max 5 pps 2 initial 60 auto false life 1.5..1.5 size 3..3 "
      "material Some(ObjId({})) blend Additive coords 1 alive 1\n"
      "   particle at Vec3(0.0, 0.0, 0.0) (emitter origin Vec3(10.0, 20.0, 30.0)) size [3.0, 3.0] age 0.0/1.5\n"
      "   size scale [(0.0, 1.0), (1.0, 2.0)] x1 colour scale [(0.5, [1.0, 0.0, 0.0, 1.0])] opacity 0.5 "
      "fade in Some(0.25) out None mult [(1.0, 1.0), (1.0, 1.0), (0.5, 1.0)]\n",
      sub.index);
  ::testing::internal::CaptureStderr();
  tick();
  const std::string first = ::testing::internal::GetCapturedStderr();
  ::testing::internal::CaptureStderr();
  tick(kEmitterFrame, 7);
  const std::string quiet = ::testing::internal::GetCapturedStderr();
  ::testing::internal::CaptureStderr();
  tick();
  const std::string refreshed = ::testing::internal::GetCapturedStderr();
  // Emptied again so that later tests don't inherit the switch. It must come after the last tick,
  // which could otherwise put the value back into the cache.
  core::reset_env_cache();
  EXPECT_EQ(first, expected);
  EXPECT_EQ(quiet, "");
  EXPECT_EQ(refreshed.substr(0, refreshed.find('\n')),
            fmt::format("emitter Emitter0 #0: beam false disabled false max 5 pps 2 initial 60 auto false life "
                        "1.5..1.5 size 3..3 material Some(ObjId({})) blend Additive coords 1 alive 5",
                        sub.index));
  // The report with one particle has three lines. With five alive it has five, fewer than the
  // seven that a line for every particle would need.
  EXPECT_EQ(std::count(refreshed.begin(), refreshed.end(), '\n'), 5);
}

TEST(EmitterTick, WithoutAnEmitterClassNothingChanges) {
  testing::WorldKit kit;
  KitWorld w = kit.build();
  // No actor backs this key, so a normal tick would drop the entry as stale. Without the Emitter
  // class the tick leaves the map as it is.
  w.world().emitters.emplace(EmitterKey{5, 0}, EmitterInstance{});
  w.world().emitters.at({5, 0}).particles.resize(3);
  tick_emitters(w.vm(), kEmitterFrame);
  ASSERT_EQ(w.world().emitters.size(), 1u);
  EXPECT_EQ(w.world().emitters.at({5, 0}).particles.size(), 3u);
}

TEST(EmitterTick, RotationAxesOfAQuarterYaw) {
  KitWorld w = testing::particle_kit();
  const ObjId a = w.add_actor("Emitter", "Turned");
  // 16384 is a quarter of the 65536 units of a full turn. It takes x to y and y to minus x, and
  // leaves z alone.
  w.set(a, "Rotation", Value::rotator(0, 16384, 0));
  const RotationAxes axes = actor_rotation_axes(w.vm(), a);
  const core::Vec3 expected[] = {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}};
  const core::Vec3 got[] = {axes.x, axes.y, axes.z};
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(got[i].x, expected[i].x, 1e-6f);
    EXPECT_NEAR(got[i].y, expected[i].y, 1e-6f);
    EXPECT_NEAR(got[i].z, expected[i].z, 1e-6f);
  }
  w.set(a, "Rotation", Value::of_int(5));
  // A Rotation that holds no rotator counts as no turn at all, so the axis is exact and needs no
  // tolerance.
  EXPECT_EQ(actor_rotation_axes(w.vm(), a).x, (core::Vec3{1, 0, 0}));
}

}  // namespace
}  // namespace qv7::world
