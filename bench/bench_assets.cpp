// Decoding speed of a 2048 x 2048 top mip, in megapixels per second.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "assets/mip_rgba8.h"

#include "noise_bytes.h"

namespace qv7::assets {
namespace {

constexpr std::uint32_t kMipSide = 2048;

// The fixed seed gives each run the same noise, so times can be compared between runs. The input
// is made before the loop and only decoding is timed.
void decode_top_mip(benchmark::State& state, TextureFormat format) {
  const auto data = bench::noise_bytes(*mip_bytes_needed(format, kMipSide, kMipSide), 0x12345678);
  // A noise byte can be any value from 0 to 255, so P8 needs all 256 entries. The other formats
  // are handed the same palette.
  const std::vector<Color> palette(256, Color{.b = 1, .g = 2, .r = 3, .a = 4});
  for (auto _ : state) {
    auto rgba = decode_mip_rgba8(format, kMipSide, kMipSide, data, std::span<const Color>(palette));
    benchmark::DoNotOptimize(rgba);
  }
  // One iteration is 4.194304 megapixels. The rate counter divides the total by the elapsed time,
  // so 100 iterations in one second show as about 419.
  const double megapixels = double(kMipSide) * kMipSide / 1e6;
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
}  // namespace qv7::assets
