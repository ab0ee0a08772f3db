// Seeded single-byte mutations and every truncation of valid mesh, animation
// and BSP model encodings must decode to a record or a PackageError, whichever
// decoder reads them. A crash or a sanitizer report is the failure this test
// exists to catch.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "support/native_mesh_samples.h"
#include "support/native_mesh_writer.h"

namespace qv7::assets {
namespace {

using testing::ByteVec;
using testing::ByteWriter;

// The writers that take a base get this one, and run() gives the same one to the Reader. The
// static mesh encoding stores the absolute end of its lazy array, so differing bases would make
// even an unchanged sample fail.
constexpr std::uint64_t kMeshRobustnessBase = 0x2000;
constexpr std::size_t kMutationsPerSample = 400;

struct Decoder {
  const char* name;
  std::function<bool(Reader&)> decode;  // true when a record came back
};

// The decoders return different result types, so each is wrapped in a lambda that drops the record
// and keeps only ok(). That lets one list hold them all.
template <class Decode>
Decoder decoder(const char* name, Decode decode) {
  return {name, [decode](Reader& r) { return decode(r).ok(); }};
}

// Sample::decoder indexes this list, so its order is tied to the numbers in samples(). LodMesh, at
// index 1, has no sample of its own and only reads the others' bytes.
const std::vector<Decoder>& decoders() {
  static const std::vector<Decoder> all = {
      decoder("MeshAnimation", decode_mesh_animation),
      decoder("LodMesh", decode_lod_mesh),
      decoder("VertMesh", decode_vert_mesh),
      decoder("SkeletalMesh", decode_skeletal_mesh),
      decoder("StaticMesh", decode_static_mesh),
      decoder("StaticMeshInstance", decode_static_mesh_instance),
      decoder("Model", decode_model),
  };
  return all;
}

struct Sample {
  std::size_t decoder;  // index into decoders()
  ByteVec bytes;
};

std::vector<Sample> samples() {
  auto encode = [](auto write) {
    ByteWriter w;
    write(w);
    return w.take();
  };
  return {
      {0, encode([](ByteWriter& w) { testing::write_mesh_animation(w, testing::sample_mesh_animation()); })},
      {2, encode([](ByteWriter& w) { testing::write_vert_mesh(w, testing::sample_vert_mesh()); })},
      {3, encode([](ByteWriter& w) {
         testing::write_skeletal_mesh(w, testing::sample_skeletal_mesh(), kMeshRobustnessBase);
       })},
      {4, encode([](ByteWriter& w) {
         testing::write_static_mesh(w, testing::sample_static_mesh(), kMeshRobustnessBase);
       })},
      {5, encode([](ByteWriter& w) {
         testing::write_static_mesh_instance(w, testing::sample_static_mesh_instance());
       })},
      {6, encode([](ByteWriter& w) { testing::write_bsp_model(w, testing::sample_bsp_model(), kMeshRobustnessBase); })},
  };
}

bool run(const Decoder& d, const ByteVec& bytes) {
  Reader reader(bytes, kMeshRobustnessBase);
  return d.decode(reader);
}

TEST(MeshRobustness, SamplesDecodeWithTheirOwnDecoder) {
  for (const Sample& s : samples()) {
    const Decoder& d = decoders()[s.decoder];
    Reader reader(s.bytes, kMeshRobustnessBase);
    EXPECT_TRUE(d.decode(reader)) << d.name;
    // The truncation test depends on this: if a decoder left the last byte unread, the prefix
    // without that byte would still decode.
    EXPECT_EQ(reader.remaining(), 0u) << d.name;
  }
}

TEST(MeshRobustness, EveryTruncationUnderEveryDecoder) {
  for (const Sample& s : samples()) {
    for (std::size_t n = 0; n < s.bytes.size(); ++n) {
      // The prefix is copied into its own vector, so a read beyond n leaves the allocation and a
      // sanitizer can see it. A span over the full sample would hide such a read.
      const ByteVec prefix(s.bytes.begin(), s.bytes.begin() + static_cast<std::ptrdiff_t>(n));
      // Another format's decoder may accept these bytes by chance, so its result is ignored. Only
      // the sample's own decoder has to refuse the prefix.
      for (const Decoder& d : decoders()) (void)run(d, prefix);
      EXPECT_FALSE(run(decoders()[s.decoder], prefix)) << decoders()[s.decoder].name << " " << n;
    }
  }
}

TEST(MeshRobustness, SeededSingleByteMutations) {
  // The standard fixes the output of mt19937 for a given seed, so every run makes the same
  // mutations and a failure can be repeated.
  std::mt19937 rng(0x6D657368);
  for (const Sample& s : samples()) {
    std::size_t decoded = 0;
    std::size_t failed = 0;
    for (std::size_t i = 0; i < kMutationsPerSample; ++i) {
      ByteVec mutated = s.bytes;
      const std::size_t at = rng() % mutated.size();
      // Only the low eight bits are kept, and they can equal the old byte. Such an unchanged copy
      // decodes and is counted as decoded.
      mutated[at] = static_cast<std::uint8_t>(rng());
      for (const Decoder& d : decoders()) (void)run(d, mutated);
      (run(decoders()[s.decoder], mutated) ? decoded : failed)++;
    }
    // Many mutations only change a stored value; some must break the layout.
    EXPECT_GT(decoded, 0u) << decoders()[s.decoder].name;
    EXPECT_GT(failed, 0u) << decoders()[s.decoder].name;
  }
}

}  // namespace
}  // namespace qv7::assets
