// The asset loader: a cache hit of load_asset (nanoseconds), and a cold load
// of a 1024 x 1024 DXT1 texture through texture_rgba (fresh caches each
// time: export decoding, mip list, DXT decoding and the opaque pass).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "assets/loader.h"
#include "assets/materials.h"
#include "assets/mip_rgba8.h"
#include "package/set.h"
#include "support/material_package.h"

#include "noise_bytes.h"

namespace qv7 {
namespace {

constexpr std::uint32_t kTextureSide = 1024;

// A package with one DXT1 texture (export 0), parsed in memory.
package::SharedPackage dxt1_package() {
  testing::MaterialPackageWriter w;
  w.add_texture({.name = "Big",
                 .format = testing::kFormatDxt1,
                 .width = kTextureSide,
                 .height = kTextureSide,
                 .pixels = bench::noise_bytes(
                     *assets::mip_bytes_needed(assets::TextureFormat::Dxt1, kTextureSide, kTextureSide), 0x2468ace1)});
  auto parsed = package::parse_package("Big", "Big.utx", w.build().bytes);
  if (!parsed.ok()) return nullptr;
  return std::make_shared<const package::Package>(std::move(parsed).value());
}

void BM_LoadAssetCacheHit(benchmark::State& state) {
  package::PackageSet set;
  const package::SharedPackage pkg = dxt1_package();
  assets::Loader loader(set);
  if (!assets::load_asset(loader, pkg, 0)) state.SkipWithError("texture did not load");
  for (auto _ : state) {
    assets::Asset asset = assets::load_asset(loader, pkg, 0);
    benchmark::DoNotOptimize(asset);
  }
}

void BM_ColdDxt1TextureLoad(benchmark::State& state) {
  package::PackageSet set;
  const package::SharedPackage pkg = dxt1_package();
  for (auto _ : state) {
    assets::Loader loader(set);
    assets::SharedTexture image = assets::texture_rgba(loader, pkg, 0);
    if (!image) state.SkipWithError("texture did not decode");
    benchmark::DoNotOptimize(image);
  }
}

BENCHMARK(BM_LoadAssetCacheHit);
BENCHMARK(BM_ColdDxt1TextureLoad)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qv7
