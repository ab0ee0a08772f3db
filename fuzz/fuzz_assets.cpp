// Feeds arbitrary bytes to every native-data decoder (textures, fonts, sounds,
// meshes, animations, models, levels, terrain, volumes) and to the mip pixel
// decoder. The first byte picks the decoder, the next four give the file
// offset of the data (lazy arrays compare against absolute offsets); decoders
// must return a value or an error, never crash or read out of bounds.
//
// With QV7_FUZZ_SEEDS=<dir> set, writes a valid encoding of every layout the
// builders make, and the native data of every export of the demo game.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "assets/bsp_model.h"
#include "assets/convex_volume.h"
#include "assets/font.h"
#include "assets/level.h"
#include "assets/mesh_animation.h"
#include "assets/mip_rgba8.h"
#include "assets/polys.h"
#include "assets/skeletal_mesh.h"
#include "assets/sound.h"
#include "assets/static_mesh.h"
#include "assets/terrain.h"
#include "assets/texture_mips.h"
#include "assets/vertex_mesh.h"
#include "fuzz_seeds.h"
#include "package/object.h"
#include "package/package.h"
#include "support/native_mesh_samples.h"
#include "support/native_mesh_writer.h"
#include "support/native_writer.h"

namespace {

using namespace qv7;
using assets::Reader;

// The offset the builder seeds are written for.
constexpr std::uint64_t kBase = 0x100;
// write_seed and LLVMFuzzerTestOneInput both build on this five-byte layout, so a change to one
// must be made in the other, or the seeds stop reaching the decoder they were written for.
constexpr std::size_t kHeaderBytes = 5;  // decoder byte, u32 base

// The values are part of the input format, since the first byte of an input selects by number. A
// new entry in the middle shifts the later ones and changes what saved inputs mean. kDecoderCount
// stays last because it is used as the modulus.
enum Decoder : std::uint8_t {
  kPalette, kTextureMips, kFireTexture, kWaterTexture, kFontOld, kFontPaged, kFontFlat,
  kSoundOld, kSoundNew, kPolys, kLevel, kTerrainInfo, kTerrainSector, kConvexVolume,
  kKMeshProps, kMipPixels, kMeshAnimation, kVertMesh, kSkeletalMesh, kStaticMesh,
  kStaticMeshInstance, kModel, kDecoderCount
};

// Runs one decoder and drops its result. The only result looked at is the pixel buffer of
// kMipPixels, because its right size can be worked out from the input.
void run_decoder(std::uint8_t which, std::uint64_t base, std::span<const std::uint8_t> data) {
  Reader r(data, base);
  // The modulo gives every byte value a decoder: with 22 entries, byte 37 becomes 15, which is
  // kMipPixels. A new enumerator also needs a case here, otherwise its inputs run nothing.
  switch (which % kDecoderCount) {
    case kPalette: (void)assets::read_color_array(r); break;
    case kTextureMips: (void)assets::read_texture_mips(r); break;
    case kFireTexture: (void)assets::decode_texture(r, "FireTexture"); break;
    case kWaterTexture: (void)assets::decode_texture(r, "WaterTexture"); break;
    // The fixed versions here and for sounds stand for the ranges in decoder_for_class: fonts
    // below 121, from 121 to 127 and from 128 on, sounds below 127 and from 127 on.
    case kFontOld: (void)assets::decode_font(118, r); break;
    case kFontPaged: (void)assets::decode_font(121, r); break;
    case kFontFlat: (void)assets::decode_font(128, r); break;
    case kSoundOld: (void)assets::decode_sound(126, r); break;
    case kSoundNew: (void)assets::decode_sound(127, r); break;
    case kPolys: (void)assets::decode_polys(r); break;
    case kLevel: (void)assets::decode_level(r); break;
    case kTerrainInfo: (void)assets::decode_terrain_info(r); break;
    case kTerrainSector: (void)assets::decode_terrain_sector(r); break;
    case kConvexVolume: (void)assets::decode_convex_volume(r); break;
    case kKMeshProps: (void)assets::decode_kmesh_props(r); break;
    case kMeshAnimation: (void)assets::decode_mesh_animation(r); break;
    case kVertMesh: (void)assets::decode_vert_mesh(r); break;
    case kSkeletalMesh: (void)assets::decode_skeletal_mesh(r); break;
    case kStaticMesh: (void)assets::decode_static_mesh(r); break;
    case kStaticMeshInstance: (void)assets::decode_static_mesh_instance(r); break;
    case kModel: (void)assets::decode_model(r); break;
    case kMipPixels: {
      // Format byte, 16-bit width and height, a palette size byte, then pixels.
      if (data.size() < 6) return;
      // The modulo limits the byte to 0 to 11. The result is dereferenced below without a test, so
      // each of these twelve values has to map to a format.
      const auto format = assets::texture_format_from_byte(data[0] % 12);
      // Low byte first, so both sides range from 0 to 65535 and zero-sized images are tried too.
      const std::uint32_t w = data[1] | (data[2] << 8);
      const std::uint32_t h = data[3] | (data[4] << 8);
      // Only the length varies, from 0 to 255 entries; the colours stay at their defaults. A full
      // palette of 256 entries can't be expressed in this byte.
      std::vector<assets::Color> palette(data[5]);
      // With exactly six bytes of data the pixel span is empty, which is still a valid call.
      auto rgba = assets::decode_mip_rgba8(*format, w, h, data.subspan(6),
                                           std::span<const assets::Color>(palette));
      // No result is an acceptable answer, but a result must hold four bytes a pixel, 60 for a 5
      // by 3 image. Widening w first keeps the product out of 32-bit arithmetic, which 65535 by
      // 65535 would overflow. The abort makes the fuzzer report a wrong size as a crash.
      if (rgba && rgba->size() != std::size_t{w} * h * 4) std::abort();
      break;
    }
  }
}

// Puts the header in front of the body, the reverse of what LLVMFuzzerTestOneInput takes apart.
// The base is cut to 32 bits, the width of its header field.
void write_seed(const std::filesystem::path& dir, const std::string& name, std::uint8_t which,
                std::uint64_t base, std::span<const std::uint8_t> body) {
  testing::ByteWriter w;
  w.u8(which).u32(static_cast<std::uint32_t>(base)).bytes(body.data(), body.size());
  fuzzing::write_seed(dir, name, w.data());
}

// The decoder for an export of this class, as the loader picks it.
std::optional<Decoder> decoder_for_class(std::string_view name, std::uint16_t file_version) {
  static constexpr std::pair<std::string_view, Decoder> kByClass[] = {
      {"Palette", kPalette}, {"Texture", kTextureMips}, {"FireTexture", kFireTexture},
      {"WaterTexture", kWaterTexture}, {"Polys", kPolys}, {"Level", kLevel},
      {"TerrainInfo", kTerrainInfo}, {"TerrainSector", kTerrainSector},
      {"ConvexVolume", kConvexVolume}, {"KMeshProps", kKMeshProps},
      {"MeshAnimation", kMeshAnimation}, {"VertMesh", kVertMesh},
      {"SkeletalMesh", kSkeletalMesh}, {"StaticMesh", kStaticMesh},
      {"StaticMeshInstance", kStaticMeshInstance}, {"Model", kModel}};
  // Sounds and fonts are settled before the table because their layout depends on the file version
  // as well as the class. At version 127 a sound is kSoundNew while a font is still kFontPaged.
  if (name == "Sound") return file_version >= 127 ? kSoundNew : kSoundOld;
  if (name == "Font") return file_version >= 128 ? kFontFlat : file_version >= 121 ? kFontPaged : kFontOld;
  // The match is on the exact class name, so a subclass not listed gets no decoder. kMipPixels is
  // absent because its input layout belongs to this fuzz target and not to a class.
  for (const auto& [cls, decoder] : kByClass) {
    if (cls == name) return decoder;
  }
  return std::nullopt;
}

// The native data of every export of the demo game, at its file offset.
void write_demo_seeds(const std::filesystem::path& dir) {
  for (const testing::DemoFile& f : fuzzing::demo_packages(fuzzing::DemoPackages::All)) {
    auto parsed = package::parse_package(f.path.stem().string(), f.path, f.bytes);
    // A package or export that fails to decode is passed over, so one bad item doesn't cost the
    // remaining seeds.
    if (!parsed.ok()) continue;
    const package::Package& p = *parsed;
    for (std::size_t i = 0; i < p.exports.size(); ++i) {
      const std::string cls(package::export_class_name(p, i));
      const std::optional<Decoder> decoder = decoder_for_class(cls, p.file_version);
      if (!decoder) continue;
      const std::vector<std::string> chain{cls};
      auto decoded = package::decode_export(p, i, chain);
      if (!decoded.ok()) continue;
      // The name carries the export's index, which keeps seeds of one package apart and leads back
      // to the export. rest_offset becomes the base, so absolute offsets stored in the data still
      // agree with the reader's position.
      write_seed(dir, "demo_" + f.path.stem().string() + "_" + std::to_string(i), *decoder,
                 decoded->rest_offset, decoded->rest);
    }
  }
}

// Valid encodings of every layout, written when QV7_FUZZ_SEEDS names a folder.
void write_seeds(const std::filesystem::path& dir) {
  int n = 0;
  // Fills a body and writes it with kBase in the header. Writers that store absolute offsets must
  // be given the same kBase. Names are numbered in call order, so a call added in the middle
  // renames the later seeds.
  auto seed = [&](std::uint8_t which, auto&& fill) {
    testing::ByteWriter w;
    fill(w);
    write_seed(dir, "seed_" + std::to_string(n++), which, kBase, w.data());
  };
  seed(kPalette, [](auto& w) { testing::write_list(w, std::vector<assets::Color>(3), testing::write_color); });
  const std::vector<testing::MipBytes> mips = {{.pixels = testing::ByteVec(16, 1), .width = 4, .height = 4}};
  seed(kTextureMips, [&](auto& w) { testing::write_mips(w, mips, kBase); });
  // Here the mips are followed by a compact 1 and eight zero bytes, which the kTextureMips seed
  // doesn't have.
  seed(kFireTexture, [&](auto& w) { testing::write_mips(w, mips, kBase); w.compact(1).u64(0); });
  assets::Font font;
  font.characters = {{{1, 2, 3, 4}, 0}};
  font.pages = {1};
  font.remap = {{1, 2}};
  // One font is written in three layouts. Each version must be the one run_decoder passes for that
  // decoder, or the seed would be read as a different layout.
  for (const auto& [which, version] : {std::pair{kFontOld, 118}, {kFontPaged, 121}, {kFontFlat, 128}}) {
    const auto v = static_cast<std::uint16_t>(version);
    seed(which, [&](auto& w) { testing::write_font(w, v, font); });
  }
  assets::Sound sound;
  sound.envelope = assets::SoundEnvelopeTable{{1, 2, 3, 4}, {5}};
  seed(kSoundOld, [&](auto& w) { testing::write_sound(w, 126, sound, {1, 2, 3}, kBase); });
  seed(kSoundNew, [&](auto& w) { testing::write_sound(w, 127, sound, {1, 2, 3}, kBase); });
  assets::Poly poly;
  poly.vertices = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
  seed(kPolys, [&](auto& w) { testing::write_polys(w, {poly, poly}); });
  assets::LevelData level;
  level.actors = {1, 0, 2};
  level.texts.text_list = {"a"};
  level.text_pairs = {{"k", "v"}};
  seed(kLevel, [&](auto& w) { testing::write_level(w, level); });
  assets::TerrainInfoData info;
  info.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
  // Two by two matches the four vertices above; the grid size and the vertex list have to change
  // together.
  info.grid_width = info.grid_height = 2;
  seed(kTerrainInfo, [&](auto& w) { testing::write_terrain_info(w, info); });
  assets::TerrainSectorData sector;
  sector.lights = {{1, {1, 2}}};
  seed(kTerrainSector, [&](auto& w) { testing::write_terrain_sector(w, sector); });
  assets::ConvexVolumeData volume;
  volume.faces = {{{}, {{1, 1, 1}}}};
  volume.quad_list = {{1, 2, 3, 4}};
  seed(kConvexVolume, [&](auto& w) { testing::write_convex_volume(w, volume); });
  assets::KMeshPropsData props;
  props.spheres.resize(1);
  props.convexes = {{{}, {{1, 2, 3}}}};
  seed(kKMeshProps, [&](auto& w) { testing::write_kmesh_props(w, props); });
  seed(kMeshAnimation, [](auto& w) { testing::write_mesh_animation(w, testing::sample_mesh_animation()); });
  seed(kVertMesh, [](auto& w) { testing::write_vert_mesh(w, testing::sample_vert_mesh()); });
  seed(kSkeletalMesh, [](auto& w) { testing::write_skeletal_mesh(w, testing::sample_skeletal_mesh(), kBase); });
  seed(kStaticMesh, [](auto& w) { testing::write_static_mesh(w, testing::sample_static_mesh(), kBase); });
  seed(kStaticMeshInstance,
       [](auto& w) { testing::write_static_mesh_instance(w, testing::sample_static_mesh_instance()); });
  seed(kModel, [](auto& w) { testing::write_bsp_model(w, testing::sample_bsp_model(), kBase); });
  // Each body is the six-byte header that the kMipPixels case reads, then the pixels. A 5 by 3
  // image has 15 pixels, so 64 bytes are enough even at four bytes a pixel, and neither side is a
  // multiple of four.
  for (std::uint8_t format : {0, 2, 3, 7, 8}) {
    seed(kMipPixels, [&](auto& w) { w.u8(format).u16(5).u16(3).u8(16).zeros(64); });
  }
  write_demo_seeds(dir);
}

}  // namespace

// libFuzzer calls this once before it reads the corpus, so seeds written into the corpus folder
// are used in the same run. Without a seed folder it does nothing.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (const auto dir = fuzzing::seed_folder()) write_seeds(*dir);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Five bytes are enough: the decoder then runs on empty data.
  if (size < kHeaderBytes) return 0;
  // Low byte first, so 00 01 00 00 gives 0x100. The top byte is widened before the shift, because
  // as an int a value of 0x80 or more would reach the sign bit and turn into a huge 64-bit base.
  const std::uint64_t base = data[1] | (data[2] << 8) | (data[3] << 16) | (std::uint64_t{data[4]} << 24);
  run_decoder(data[0], base, std::span(data + kHeaderBytes, size - kHeaderBytes));
  return 0;
}
