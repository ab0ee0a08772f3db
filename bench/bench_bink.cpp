// Bink audio decoding speed, as a multiple of real time: ten seconds of a
// sine in the three common layouts.

#include <benchmark/benchmark.h>

#include "audio/bink.h"
#include "support/bink_builder.h"
#include "support/bink_encoder.h"

namespace {

using qv7::testing::BinkEncodeSettings;

constexpr int kSeconds = 10;

// One second encoded once, its frames listed ten times over: the decoder
// does the same work as for ten distinct seconds.
std::vector<std::uint8_t> ten_seconds(const BinkEncodeSettings& s) {
  const auto signal = qv7::testing::sine_wave(440.0, 10000.0, s.sample_rate, s.sample_rate, s.stereo);
  const auto packets = qv7::testing::encode_bink_packets(signal, s);
  qv7::testing::BinkBuilder b;
  std::uint16_t flags = 0;
  if (s.stereo) flags |= qv7::testing::kBinkStereo;
  if (s.dct) flags |= qv7::testing::kBinkDct;
  b.version(s.version).track(s.sample_rate, flags);
  for (const auto& p : packets) b.frame(p);
  for (int round = 1; round < kSeconds; ++round) {
    for (std::size_t i = 0; i < packets.size(); ++i) b.repeat_frame(i);
  }
  return b.build();
}

void decode(benchmark::State& state, BinkEncodeSettings settings) {
  const auto file = ten_seconds(settings);
  for (auto _ : state) {
    auto audio = qv7::audio::decode_bink_audio(file, qv7::audio::BinkOptions{});
    if (!audio.ok()) state.SkipWithError(audio.error().c_str());
    benchmark::DoNotOptimize(audio);
  }
  // Seconds of audio per second of decoding.
  state.counters["x_realtime"] = benchmark::Counter(
      static_cast<double>(kSeconds) * static_cast<double>(state.iterations()),
      benchmark::Counter::kIsRate);
}

BENCHMARK_CAPTURE(decode, mono_dct_22050, BinkEncodeSettings{22050, false, true, 'i', 1})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decode, stereo_dct_44100, BinkEncodeSettings{44100, true, true, 'i', 1})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decode, stereo_rdft_44100, BinkEncodeSettings{44100, true, false, 'i', 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace
