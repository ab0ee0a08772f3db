// The sound player on the loopback device: one tick's work (the commands,
// every source placed for the listener, OpenAL Soft's mix of 800 frames)
// with 64 sources playing, against the tick's 16.7 ms; and a play whose
// sound is not decoded yet, against one whose sound is.

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "script/value_readers.h"
#include "sound/sound_player.h"
#include "support/world_kit/listen_kit.h"
#include "world/lib/world.h"

namespace {

using qv7::sound::SoundPlayer;
using qv7::world::AudioEvent;

constexpr int kMixSources = 64;
constexpr float kMixSpread = 40.0f;
constexpr float kMixRadius = 4000.0f;
constexpr std::int32_t kMixYawStep = 300;

SoundPlayer open_mix_player(qv7::sound::SoundPlayerOptions options, benchmark::State& state) {
  auto opened = SoundPlayer::open_loopback(options);
  if (!opened.ok()) state.SkipWithError(opened.error().c_str());
  return std::move(opened).value();
}

void queue_play(qv7::testing::KitWorld& w, qv7::testing::ListenSound sound, std::optional<qv7::script::ObjId> emitter) {
  (void)qv7::world::queue_audio_event(
      w.world().audio, {qv7::testing::listen_play(sound, emitter, {}, 0.5f, kMixRadius)});
}

void BM_MixTick64Sources(benchmark::State& state) {
  qv7::testing::KitWorld w = qv7::testing::listen_world();
  SoundPlayer player = open_mix_player({}, state);
  std::vector<qv7::script::ObjId> emitters;
  for (int i = 0; i < kMixSources; ++i) {
    const qv7::script::ObjId thing = w.add_actor("Thing", "Mixed" + std::to_string(i));
    const float angle = static_cast<float>(i) * 0.1f;
    w.set(thing, "Location",
          qv7::script::vector_value({std::cos(angle) * kMixSpread * i, std::sin(angle) * kMixSpread * i, 0.0f}));
    emitters.push_back(thing);
  }
  qv7::core::Camera listener{};
  for (auto _ : state) {
    if (player.playing() < kMixSources) {
      state.PauseTiming();
      for (const qv7::script::ObjId thing : emitters) queue_play(w, qv7::testing::kLong, thing);
      state.ResumeTiming();
    }
    listener.yaw += kMixYawStep;  // every source moves for the listener
    player.update(w.vm(), listener);
    benchmark::DoNotOptimize(player.render_tick());
  }
  state.counters["sources"] = static_cast<double>(player.playing());
}
BENCHMARK(BM_MixTick64Sources)->Unit(benchmark::kMicrosecond);

// With room for one decoded sound only, two sounds in turn are each
// decoded again at every play: the first play's cost. With room for both,
// every play after the first two finds its sound decoded.
void BM_PlayDecoding(benchmark::State& state, bool first_play) {
  qv7::testing::KitWorld w = qv7::testing::listen_world();
  SoundPlayer player = open_mix_player({.cache_bytes = first_play ? 0u : qv7::sound::kDecodedCacheBytes}, state);
  qv7::core::Camera listener{};
  bool high = false;
  for (auto _ : state) {
    queue_play(w, high ? qv7::testing::kHigh : qv7::testing::kTone, std::nullopt);
    high = !high;
    player.update(w.vm(), listener);
  }
  state.counters["decodes/play"] = benchmark::Counter(static_cast<double>(player.decodes()) /
                                                      static_cast<double>(state.iterations()));
}
BENCHMARK_CAPTURE(BM_PlayDecoding, first_play, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_PlayDecoding, decoded_before, false)->Unit(benchmark::kMicrosecond);

}  // namespace
