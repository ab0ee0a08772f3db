// The demo level's particles, loaded and ticked at 1/60 s: the wall torch
// keeps a flame and a smoke burning within their limits, the same on every
// run, and its flame sprites are additive and coloured as its colour scale
// says, read by member name from the package's B, G, R, A colours.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "demo_level_fixture.h"
#include "support/demo_game_anim.h"
#include "support/demo_game_particles.h"
#include "world/lib/property_access.h"
#include "script/objects.h"
#include "script/value_readers.h"
#include "world/actors/spawn.h"
#include "world/level/tick_world.h"
#include "world/particles/emitter_tick.h"
#include "world/particles/particle_sprites.h"

namespace qv7::world {
namespace {

using script::ObjId;
namespace demo = testing::demo;

constexpr int kTorchTicks = 180;

class DemoParticlesTest : public DemoLevelTest {
 protected:
  const EmitterInstance& torch(std::uint64_t slot) {
    const std::optional<ObjId> actor = find_actor("Emitter0");
    if (!actor) ADD_FAILURE() << "no torch";
    return world().emitters.at({actor.value_or(ObjId{}).index, slot});
  }
};

// The particles as bytes, for comparing two runs.
std::vector<std::uint8_t> particle_bytes(const std::vector<Particle>& particles) {
  std::vector<std::uint8_t> bytes(particles.size() * sizeof(Particle));
  if (!particles.empty()) std::memcpy(bytes.data(), particles.data(), bytes.size());
  return bytes;
}

TEST_F(DemoParticlesTest, TheTorchBurnsWithinItsLimitsAndRepeatsByteForByte) {
  run_frames(kTorchTicks);
  const EmitterInstance& flame = torch(0);
  const EmitterInstance& smoke = torch(1);
  EXPECT_GT(flame.particles.size(), 0u);
  EXPECT_LE(flame.particles.size(), static_cast<std::size_t>(demo::kFlameLimit));
  EXPECT_GT(smoke.particles.size(), 0u);
  EXPECT_LE(smoke.particles.size(), static_cast<std::size_t>(demo::kSmokeLimit));
  EXPECT_EQ(flame.params.blend, ParticleBlend::Additive);
  EXPECT_EQ(smoke.params.blend, ParticleBlend::Alpha);
  EXPECT_GE(count_live_particles(vm()), flame.particles.size() + smoke.particles.size());

  const std::vector<std::uint8_t> flame_bytes = particle_bytes(flame.particles);
  const std::vector<std::uint8_t> smoke_bytes = particle_bytes(smoke.particles);
  SetUp();
  run_frames(kTorchTicks);
  EXPECT_EQ(particle_bytes(torch(0).particles), flame_bytes);
  EXPECT_EQ(particle_bytes(torch(1).particles), smoke_bytes);
}

TEST_F(DemoParticlesTest, FlameSpritesAreAdditiveAndTurnOrangeInMidLife) {
  run_frames(kTorchTicks);
  const std::vector<ParticleSprite> sprites = collect_particle_sprites(vm(), {0, -1, 0}, {0, 0, 1});
  const EmitterInstance& flame = torch(0);
  std::vector<ParticleSprite> flames;
  for (const ParticleSprite& s : sprites) {
    if (s.blend == ParticleBlend::Additive) flames.push_back(s);
  }
  ASSERT_EQ(flames.size(), flame.particles.size());
  int mid_life = 0;
  for (std::size_t i = 0; i < flames.size(); ++i) {
    const Particle& q = flame.particles[i];
    const float w = q.age / q.lifetime;
    EXPECT_EQ(flames[i].texture, flame.params.texture);
    if (w < 0.35f || w > 0.65f) continue;
    ++mid_life;
    // Between white, orange (255, 140, 20) and dark red: red well above blue.
    EXPECT_GT(flames[i].color[0], flames[i].color[2] + 0.4f) << w;
    EXPECT_GT(flames[i].color[0], 0.75f) << w;
  }
  EXPECT_GT(mid_life, 0);
}

TEST_F(DemoParticlesTest, ADustPuffPuffsOnceAndGoes) {
  const script::EntryIndex dust_class = *vm().db.find_class_by_name("DemoDustPuff");
  std::vector<script::Value> args = {script::Value::of_object(vm().db.entry(dust_class).class_object)};
  const script::NativeResult made = spawn_actor(vm(), std::nullopt, args);
  ASSERT_TRUE(made.ok());
  const std::optional<ObjId> puff = script::arg_object(*made);
  ASSERT_TRUE(puff);
  const std::string name = script::object_name(vm().db, *puff);
  const std::vector<std::string>& log = vm().script_log;
  EXPECT_NE(std::find(log.begin(), log.end(), "emitter spawned: " + name + " with 1 emitters"), log.end());

  run_frames(1);
  const EmitterInstance& instance = world().emitters.at({puff->index, 0});
  EXPECT_EQ(instance.params.max_particles, static_cast<std::uint64_t>(demo::kDustPuffLimit));
  EXPECT_FALSE(instance.particles.empty());
  // Within a second its few particles are out and the actor is destroyed.
  int ticks = 1;
  while (ticks < 120 && std::find(world().actors.begin(), world().actors.end(), *puff) != world().actors.end()) {
    run_frames(1);
    ++ticks;
  }
  EXPECT_LT(ticks, 120);
  EXPECT_TRUE(vm().db.objects.at(*puff).destroyed);
  // Its instance goes in the next tick.
  EXPECT_TRUE(world().emitters.contains({puff->index, 0}));
  run_frames(1);
  EXPECT_FALSE(world().emitters.contains({puff->index, 0}));
}

// The character walks in place after idling and waving; each footstep of
// its walk puffs dust at its feet, and every puff finishes and goes.
TEST_F(DemoParticlesTest, TheCharactersFootstepsPuffDust) {
  const std::optional<ObjId> walker = find_actor("DemoCharacter0");
  ASSERT_TRUE(walker);
  const auto steps = [&] { return script::arg_int(property_ref(vm(), *walker, "FootstepCount")); };
  const auto puffs = [&] {
    std::vector<ObjId> found;
    for (const ObjId a : world().actors) {
      if (script::object_name(vm().db, a).starts_with("DemoDustPuff")) found.push_back(a);
    }
    return found;
  };
  const auto spawned_lines = [&] {
    return std::count_if(vm().script_log.begin(), vm().script_log.end(), [](const std::string& line) {
      return line.starts_with("emitter spawned: DemoDustPuff") && line.ends_with(" with 1 emitters");
    });
  };

  int ticks = 0;
  while (ticks < 300 && steps() == 0) {
    run_frames(1);
    ++ticks;
  }
  ASSERT_EQ(steps(), 1);
  EXPECT_EQ(spawned_lines(), 1);
  const std::vector<ObjId> first = puffs();
  ASSERT_EQ(first.size(), 1u);
  const core::Vec3 at = script::arg_vector(property_ref(vm(), first[0], "Location"));
  const core::Vec3 feet = script::arg_vector(property_ref(vm(), *walker, "Location"));
  EXPECT_EQ(at, (core::Vec3{feet.x, feet.y, feet.z - demo::kFigureSoleDepth}));
  run_frames(1);
  EXPECT_FALSE(world().emitters.at({first[0].index, 0}).particles.empty());

  // Past the walk's last step and a second more: every puff has finished,
  // been returned by the upkeep and left the level.
  run_frames(375 - ticks - 1 + 60);
  EXPECT_EQ(steps(), 5);
  EXPECT_EQ(spawned_lines(), 5);
  EXPECT_TRUE(vm().db.objects.at(first[0]).destroyed);
  EXPECT_TRUE(puffs().empty());
  EXPECT_TRUE(world().error_log.empty());
}

}  // namespace
}  // namespace qv7::world
