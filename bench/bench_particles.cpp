// The particle systems at about 10,000 live particles: 80 Emitter actors of
// one sub-emitter each, 128 respawning particles apiece, built in memory
// with the world kit and filled before timing.
//
//   BM_TickEmitters/0        one tick of every system (a parameter refresh every 8th)
//   BM_TickEmitters/1        the same with bone starts that follow the bones of a
//                            walking stick figure (one pose a tick for all 80)
//   BM_CollectParticleSprites/0, /1   the camera-facing quads of all of them
//
// Targets, on one core: the tick under 1 ms and the sprites under 2 ms.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "script/vm.h"
#include "support/world_kit/anim_kit.h"
#include "support/world_kit/particle_kit.h"
#include "world/anim/play_anim.h"
#include "world/lib/world.h"
#include "world/particles/emitter_tick.h"
#include "world/particles/particle_sprites.h"

namespace qv7::world {
namespace {

using script::ObjId;
using script::Value;

// ParticleBench builds a world with one animated skeleton and a grid of emitters, and ticks it
// once so that particles exist before any timing. The tick benchmark then advances that world in
// its loop, while the sprite benchmark leaves it still and collects quads from the same particles
// over and over. The benchmark argument decides whether the emitters are tied to the skeleton.
constexpr int kBenchEmitters = 80;
constexpr int kBenchParticlesEach = 128;
constexpr float kBenchFrame = 1.0f / 60.0f;

// The particle classes are added to the animation kit's own kit before build, so one world can
// hold both the skeleton and the emitters.
testing::KitWorld particle_bench_world() {
  testing::AnimKit parts = testing::anim_kit_parts();
  testing::add_particle_kit_classes(parts.kit);
  return parts.kit.build();
}

struct ParticleBench {
  testing::KitWorld w = particle_bench_world();

  explicit ParticleBench(bool bones) {
    // The skeleton is made and its animation started in both variants, so their worlds differ only
    // in the bone settings of the sub-emitters.
    const ObjId skeleton = testing::add_stick_actor(w, "Actor", "Skeleton");
    (void)play_anim(w.vm(), skeleton, w.vm().db.intern_name("Walk"), 1, 0, 0, true);
    for (int i = 0; i < kBenchEmitters; ++i) {
      const ObjId sub = testing::add_sub_emitter(w, "SpriteEmitter", "Sparks");
      w.set(sub, "MaxParticles", Value::of_int(kBenchParticlesEach));
      w.set(sub, "RespawnDeadParticles", Value::of_bool(true));
      // At this rate a frame of 1/60 s asks for about 16,667 particles, far more than the 128
      // allowed, so the constructor's single tick can fill the system.
      w.set(sub, "InitialParticlesPerSecond", Value::of_float(1e6f));
      // Lifetimes of 0.5 to 2 seconds are 30 to 120 frames, so particles die and respawn
      // throughout a longer run.
      w.set(sub, "LifetimeRange", testing::range_value(0.5f, 2.0f));
      w.set(sub, "StartLocationShape", Value::of_byte(3));
      w.set(sub, "StartLocationRange", testing::range_vector_value(-8, 8, -8, 8, 0, 4));
      w.set(sub, "SphereRadiusRange", testing::range_value(2, 6));
      w.set(sub, "StartVelocityRange", testing::range_vector_value(-20, 20, -20, 20, 40, 80));
      w.set(sub, "Acceleration", script::vector_value({0, 0, -50}));
      w.set(sub, "StartSizeRange", testing::range_vector_value(4, 8, 4, 8, 0, 0));
      w.set(sub, "SpinParticles", Value::of_bool(true));
      w.set(sub, "SpinsPerSecondRange", testing::range_value(-0.5f, 0.5f));
      w.set(sub, "UseSizeScale", Value::of_bool(true));
      w.set(sub, "SizeScale", Value::of_array({testing::size_point_value(0, 1), testing::size_point_value(1, 3)}));
      w.set(sub, "UseColorScale", Value::of_bool(true));
      w.set(sub, "ColorScale",
            Value::of_array({testing::color_point_value(0, testing::color_value(255, 255, 255)),
                             testing::color_point_value(0.5f, testing::color_value(255, 140, 20)),
                             testing::color_point_value(1, testing::color_value(90, 10, 0))}));
      w.set(sub, "FadeOut", Value::of_bool(true));
      w.set(sub, "FadeOutStartTime", Value::of_float(0.6f));
      // A 4 by 2 split gives 8 cells, and the end index 7 below is the last of them counted from
      // zero.
      w.set(sub, "TextureUSubdivisions", Value::of_int(4));
      w.set(sub, "TextureVSubdivisions", Value::of_int(2));
      w.set(sub, "SubdivisionEnd", Value::of_int(7));
      if (bones) {
        w.set(sub, "UseSkeletalLocationAs", Value::of_byte(2));
        w.set(sub, "SkeletalMeshActor", Value::of_object(skeleton));
        w.set(sub, "SkeletalScale", script::vector_value({1, 1, 1}));
        w.set(sub, "RelativeBoneIndexRange", testing::range_value(0, 1));
      }
      const ObjId actor = testing::add_emitter(w, {sub}, "Fountain");
      // The emitters stand in rows of ten, 100 units apart: number 37 is placed at x 700, y 300.
      w.set(actor, "Location", script::vector_value({static_cast<float>(i % 10) * 100.0f,
                                                     static_cast<float>(i / 10) * 100.0f, 50.0f}));
    }
    // This has to come after all emitters are set up, since it is what fills them.
    tick();
  }

  void tick() {
    // The frame count goes up before the emitters run, so each tick sees a frame number of its
    // own.
    ++w.world().frame_count;
    tick_emitters(w.vm(), kBenchFrame);
  }
};

void BM_TickEmitters(benchmark::State& state) {
  ParticleBench bench(state.range(0) != 0);
  for (auto _ : state) bench.tick();
  // The count is taken once after the loop, outside the timing, and shows whether the systems
  // stayed full.
  state.counters["particles"] = static_cast<double>(count_live_particles(bench.w.vm()));
}
BENCHMARK(BM_TickEmitters)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_CollectParticleSprites(benchmark::State& state) {
  ParticleBench bench(state.range(0) != 0);
  std::size_t sprites = 0;
  for (auto _ : state) {
    // Nothing ticks the world here, so each iteration has the same input. The list belongs to the
    // iteration, so allocating and freeing it is part of the measured time.
    const std::vector<ParticleSprite> list = collect_particle_sprites(bench.w.vm(), {0, 1, 0}, {0, 0, 1});
    sprites = list.size();
    benchmark::DoNotOptimize(list.data());
  }
  state.counters["sprites"] = static_cast<double>(sprites);
}
BENCHMARK(BM_CollectParticleSprites)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qv7::world
