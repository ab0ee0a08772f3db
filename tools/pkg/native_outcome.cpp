#include "pkg/native_outcome.h"

#include <array>

#include "assets/convex_volume.h"
#include "assets/font.h"
#include "assets/level.h"
#include "assets/native_records.h"
#include "assets/polys.h"
#include "assets/sound.h"
#include "assets/terrain.h"
#include "assets/texture_mips.h"

namespace qv7::pkg {
namespace {

using package::Package;
using package::Reader;

template <class T>
NativeOutcome outcome_of(const package::PResult<T>& result) {
  if (result.ok()) return {NativeOutcomeKind::Decoded, {}};
  return {NativeOutcomeKind::Failed, result.error().text()};
}

using DecodeFn = NativeOutcome (*)(std::string_view layout_class, const Package&, Reader&);

struct DecoderEntry {
  std::string_view layout_class;
  DecodeFn decode;
};

NativeOutcome font(std::string_view, const Package& p, Reader& r) {
  return outcome_of(assets::decode_font(p.file_version, r));
}
NativeOutcome sound(std::string_view, const Package& p, Reader& r) {
  return outcome_of(assets::decode_sound(p.file_version, r));
}
NativeOutcome polys(std::string_view, const Package&, Reader& r) {
  return outcome_of(assets::decode_polys(r));
}
NativeOutcome level(std::string_view, const Package&, Reader& r) {
  return outcome_of(assets::decode_level(r));
}
NativeOutcome palette(std::string_view, const Package&, Reader& r) {
  return outcome_of(assets::read_color_array(r));
}
NativeOutcome mips(std::string_view, const Package&, Reader& r) {
  return outcome_of(assets::read_texture_mips(r));
}
NativeOutcome procedural(std::string_view cls, const Package&, Reader& r) {
  return outcome_of(assets::decode_texture(r, cls));
}
NativeOutcome kmesh_props(std::string_view, const Package&, Reader& r) {
  return outcome_of(assets::decode_kmesh_props(r));
}
NativeOutcome convex_volume(std::string_view, const Package&, Reader& r) {
  return outcome_of(assets::decode_convex_volume(r));
}
NativeOutcome terrain_info(std::string_view, const Package&, Reader& r) {
  return outcome_of(assets::decode_terrain_info(r));
}
NativeOutcome terrain_sector(std::string_view, const Package&, Reader& r) {
  return outcome_of(assets::decode_terrain_sector(r));
}

constexpr std::array<DecoderEntry, 17> kDecoders = {{
    {"Font", font},
    {"Sound", sound},
    {"Polys", polys},
    {"Level", level},
    {"Palette", palette},
    {"Texture", mips},
    {"Cubemap", mips},
    {"MovieTexture", mips},
    {"WetTexture", procedural},
    {"IceTexture", procedural},
    {"FireTexture", procedural},
    {"WaveTexture", procedural},
    {"WaterTexture", procedural},
    {"KMeshProps", kmesh_props},
    {"ConvexVolume", convex_volume},
    {"TerrainInfo", terrain_info},
    {"TerrainSector", terrain_sector},
}};

}  // namespace

NativeOutcome decode_native_outcome(std::string_view layout_class, const Package& package,
                                    Reader& reader) {
  for (const DecoderEntry& entry : kDecoders) {
    if (entry.layout_class == layout_class) return entry.decode(layout_class, package, reader);
  }
  return {NativeOutcomeKind::NoDecoder, {}};
}

}  // namespace qv7::pkg
