// Decoding speed of a static mesh of 65,000 vertices and of a BSP model of
// 200,000 nodes, in MB of native data per second.

#include <benchmark/benchmark.h>

#include <cstdint>

#include "assets/bsp_model.h"
#include "assets/static_mesh.h"
#include "support/native_mesh_samples.h"
#include "support/native_mesh_writer.h"

namespace qv7 {
namespace {

// Each benchmark writes one sample object to memory before its loop, then passes the bytes and the
// matching decoder to decode_bytes, the shared timing loop. Writer and reader are given the same
// kBase, so both count positions from one origin.
constexpr std::uint64_t kBase = 0x1000;
constexpr std::size_t kStaticMeshVertices = 65000;
constexpr std::size_t kBspNodes = 200000;

template <class Decode>
void decode_bytes(benchmark::State& state, const testing::ByteVec& bytes, Decode decode) {
  // Each iteration needs a new reader at the first byte, because decoding moves the reader
  // forward.
  for (auto _ : state) {
    package::Reader reader(bytes, kBase);
    auto decoded = decode(reader);
    if (!decoded.ok()) {
      // SkipWithError only marks the run as failed, so the break is needed to leave the loop.
      state.SkipWithError(decoded.error().text().c_str());
      break;
    }
    benchmark::DoNotOptimize(decoded);
  }
  // Every iteration decodes the whole buffer, so the rate is iterations times its size.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(bytes.size()));
  state.counters["MB"] = static_cast<double>(bytes.size()) / 1e6;
}

void BM_DecodeStaticMesh65kVertices(benchmark::State& state) {
  testing::ByteWriter w;
  testing::write_static_mesh(w, testing::sample_static_mesh(kStaticMeshVertices), kBase);
  decode_bytes(state, w.data(), assets::decode_static_mesh);
}

void BM_DecodeBspModel200kNodes(benchmark::State& state) {
  testing::ByteWriter w;
  testing::write_bsp_model(w, testing::sample_bsp_model(kBspNodes), kBase);
  decode_bytes(state, w.data(), assets::decode_model);
}

BENCHMARK(BM_DecodeStaticMesh65kVertices)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeBspModel200kNodes)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qv7
