#pragma once
// The LOD mesh body that opens the native data of vertex and skeletal meshes,
// and the native data of "VertMesh" exports (decoded and counted, never drawn).

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "assets/mesh_animation.h"
#include "assets/mesh_arrays.h"
#include "assets/native_records.h"

namespace qv7::assets {

// Bytes after the body's last field that no reader of the body looks at.
inline constexpr std::size_t kLodMeshSkippedBytes = 62;

// Rotator units: 65536 to a turn; stored as u32 and read signed.
struct MeshRotation {
  std::int32_t pitch = 0;
  std::int32_t yaw = 0;
  std::int32_t roll = 0;
  bool operator==(const MeshRotation&) const = default;
};

struct LodMaterial {
  std::uint32_t flags = 0;
  std::uint32_t texture_index = 0;  // index into LodMeshData::textures
  bool operator==(const LodMaterial&) const = default;
};

struct LodMeshData {
  BoundingBox bounding_box;
  Vec4 bounding_sphere;
  std::uint32_t aux_a = 0;
  std::uint32_t aux_b = 0;
  std::vector<std::uint32_t> aux_words;
  std::vector<std::int32_t> textures;  // object references, in slot order
  // Mesh-to-local transform: point q maps to the sum over the rotation's
  // axes of (q - mesh_origin) * scale, component by component.
  Vec3 scale;
  Vec3 mesh_origin;
  MeshRotation rot_origin;
  std::vector<std::uint16_t> aux_shorts_a;
  std::vector<U16x4> aux_quads;
  std::vector<std::uint16_t> aux_shorts_b;
  std::vector<MeshWedge> wedges;
  std::vector<LodMaterial> materials;  // per material slot
  std::array<std::uint32_t, 6> aux_tail{};
  bool operator==(const LodMeshData&) const = default;
};

struct VertMeshData {
  LodMeshData body;
  std::vector<AnimSequence> sequences;
  std::vector<std::uint32_t> aux_words_b;
  std::uint32_t aux_c = 0;
  std::uint32_t aux_d = 0;
  std::vector<BoundingBox> boxes;
  std::vector<Vec4> spheres;
  bool operator==(const VertMeshData&) const = default;
};

PResult<std::vector<LodMaterial>> read_lod_materials(Reader& reader);

// The object reference of the texture that faces of material slot `material`
// draw with when no skin overrides it: entry `texture_index` of the slot's
// material, or entry `material` itself past the end of `materials`, clamped
// to the last texture. None when the mesh has no textures.
std::optional<std::int32_t> lod_texture_for_material(const LodMeshData& body,
                                                     std::size_t material);

// Each `reader` stands just after the export's tagged property list.
PResult<LodMeshData> decode_lod_mesh(Reader& reader);
PResult<VertMeshData> decode_vert_mesh(Reader& reader);

}  // namespace qv7::assets
