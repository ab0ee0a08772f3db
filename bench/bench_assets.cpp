// Decoding speed of a 2048 x 2048 top mip, in megapixels per second.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "assets/mip_rgba8.h"

namespace {

using namespace qv7::assets;

constexpr std::uint32_t kSide = 2048;

// Deterministic varied bytes, so the block decoders take every path.
std::vector<std::uint8_t> noise(std::size_t n) {
  std::vector<std::uint8_t> out(n);
  std::uint32_t state = 0x12345678;
  for (auto& b : out) {
    state = state * 1664525u + 1013904223u;
    b = static_cast<std::uint8_t>(state >> 24);
  }
  return out;
}

void decode_top_mip(benchmark::State& state, TextureFormat format) {
  const auto data = noise(*mip_bytes_needed(format, kSide, kSide));
  const std::vector<Color> palette(256, Color{.b = 1, .g = 2, .r = 3, .a = 4});
  for (auto _ : state) {
    auto rgba = decode_mip_rgba8(format, kSide, kSide, data, std::span<const Color>(palette));
    benchmark::DoNotOptimize(rgba);
  }
  const double megapixels = double(kSide) * kSide / 1e6;
  state.counters["Mpix/s"] = benchmark::Counter(megapixels * double(state.iterations()),
                                                benchmark::Counter::kIsRate);
}

void BM_DecodeDxt1(benchmark::State& state) { decode_top_mip(state, TextureFormat::Dxt1); }
void BM_DecodeDxt5(benchmark::State& state) { decode_top_mip(state, TextureFormat::Dxt5); }
void BM_DecodeP8(benchmark::State& state) { decode_top_mip(state, TextureFormat::P8); }

BENCHMARK(BM_DecodeDxt1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeDxt5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeP8)->Unit(benchmark::kMillisecond);

}  // namespace
