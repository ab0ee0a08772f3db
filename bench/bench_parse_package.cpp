// parse_package on a builder package of 50,000 names and 20,000 exports:
// the cost of opening a large map or texture package.

#include <benchmark/benchmark.h>

#include "package/package.h"
#include "package/props.h"
#include "support/sample_packages.h"

namespace {

// Both benchmarks work on one package image that large_bytes builds in memory. The first times
// parsing the whole image; the second parses it once up front and times only the walk over the
// property lists of its exports.
constexpr std::size_t kNames = 50000;
constexpr std::size_t kExports = 20000;

const qv7::testing::ByteVec& large_bytes() {
  // The static is built on the first call, which both benchmarks make before their loops, so
  // generating the package is never timed.
  static const qv7::testing::ByteVec bytes = qv7::testing::large_package(kNames, kExports).bytes;
  return bytes;
}

void BM_ParsePackage(benchmark::State& state) {
  const auto& bytes = large_bytes();
  for (auto _ : state) {
    // The copy stands for the file read: parse_package takes the buffer over.
    auto p = qv7::package::parse_package("Large", "Large.u", bytes);
    if (!p.ok()) state.SkipWithError(p.error().text().c_str());
    benchmark::DoNotOptimize(p);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
  state.counters["file_bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_ParsePackage)->Unit(benchmark::kMillisecond);

void BM_ReadEveryPropertyList(benchmark::State& state) {
  auto p = qv7::package::parse_package("Large", "Large.u", large_bytes());
  if (!p.ok()) {
    state.SkipWithError(p.error().text().c_str());
    return;
  }
  // The rate counts only the export bodies, so the sizes are summed here, ahead of the timing.
  std::size_t body_bytes = 0;
  for (std::size_t i = 0; i < p->exports.size(); ++i) {
    body_bytes += static_cast<std::size_t>(p->exports[i].serial_size);
  }
  for (auto _ : state) {
    for (std::size_t i = 0; i < p->exports.size(); ++i) {
      // Each export gets its own reader, so no list depends on where the previous one ended.
      qv7::package::Reader r = qv7::package::export_reader(*p, i);
      auto tags = qv7::package::read_property_list(*p, r);
      benchmark::DoNotOptimize(tags);
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body_bytes));
}
BENCHMARK(BM_ReadEveryPropertyList)->Unit(benchmark::kMillisecond);

}  // namespace
