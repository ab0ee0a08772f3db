#include "pkg/native_outcome.h"

#include <array>

#include "assets/bsp_model.h"
#include "assets/convex_volume.h"
#include "assets/font.h"
#include "assets/level.h"
#include "assets/mesh_animation.h"
#include "assets/native_records.h"
#include "assets/polys.h"
#include "assets/skeletal_mesh.h"
#include "assets/sound.h"
#include "assets/static_mesh.h"
#include "assets/terrain.h"
#include "assets/texture_mips.h"
#include "assets/vertex_mesh.h"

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
NativeOutcome model(std::string_view, const Package&, Reader& r) {
  return outcome_of(assets::decode_model(r));
}
NativeOutcome vert_mesh(std::string_view, const Package&, Reader& r) {
  return outcome_of(assets::decode_vert_mesh(r));
}
NativeOutcome static_mesh(std::string_view, const Package&, Reader& r) {
  return outcome_of(assets::decode_static_mesh(r));
}
NativeOutcome static_mesh_instance(std::string_view, const Package&, Reader& r) {
  return outcome_of(assets::decode_static_mesh_instance(r));
}
NativeOutcome skeletal_mesh(std::string_view, const Package&, Reader& r) {
  return outcome_of(assets::decode_skeletal_mesh(r));
}
NativeOutcome mesh_animation(std::string_view, const Package&, Reader& r) {
  return outcome_of(assets::decode_mesh_animation(r));
}
NativeOutcome terrain_sector(std::string_view, const Package&, Reader& r) {
  return outcome_of(assets::decode_terrain_sector(r));
}

// The asset loader's table: exact, case-sensitive class names.
constexpr std::array<DecoderEntry, 23> kDecoders = {{
    {"Font", font},
    {"Sound", sound},
    {"Polys", polys},
    {"Model", model},
    {"Level", level},
    {"Palette", palette},
    {"Texture", mips},
    {"Cubemap", mips},
    {"MovieTexture", mips},
    {"VertMesh", vert_mesh},
    {"WetTexture", procedural},
    {"IceTexture", procedural},
    {"FireTexture", procedural},
    {"WaveTexture", procedural},
    {"WaterTexture", procedural},
    {"StaticMesh", static_mesh},
    {"StaticMeshInstance", static_mesh_instance},
    {"KMeshProps", kmesh_props},
    {"ConvexVolume", convex_volume},
    {"TerrainInfo", terrain_info},
    {"TerrainSector", terrain_sector},
    {"SkeletalMesh", skeletal_mesh},
    {"MeshAnimation", mesh_animation},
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
