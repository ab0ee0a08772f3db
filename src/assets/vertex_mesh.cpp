/*
 * Decodes the LOD mesh body and the vertex mesh data that follows it, and picks the texture for a
 * material slot. Fields are not tagged, so the order of the reads is the format: moving, adding or
 * dropping one shifts everything after it. Any failed read returns its error at once and the
 * partly filled struct is lost.
 */
#include "assets/vertex_mesh.h"

#include <algorithm>

#include "package/native_array.h"

namespace qv7::assets {
namespace {

PResult<LodMaterial> read_lod_material(Reader& reader) {
  LodMaterial material;
  QV7_TRY(material.flags, reader.read_u32());
  QV7_TRY(material.texture_index, reader.read_u32());
  return material;
}

PResult<MeshRotation> read_mesh_rotation(Reader& reader) {
  MeshRotation rot;
  QV7_TRY(rot.pitch, reader.read_i32());
  QV7_TRY(rot.yaw, reader.read_i32());
  QV7_TRY(rot.roll, reader.read_i32());
  return rot;
}

}  // namespace

PResult<std::vector<LodMaterial>> read_lod_materials(Reader& reader) {
  return read_native_array(reader, read_lod_material);
}

std::optional<std::int32_t> lod_texture_for_material(const LodMeshData& body,
                                                     std::size_t material) {
  // Also keeps size() - 1 below from wrapping on an empty list.
  if (body.textures.empty()) return std::nullopt;
  // With 3 textures and 2 materials, material 1 with texture_index 2 gives textures[2]; material 5
  // has no entry, so slot is 5 and the clamp again gives textures[2].
  const std::size_t slot =
      material < body.materials.size() ? body.materials[material].texture_index : material;
  return body.textures[std::min(slot, body.textures.size() - 1)];
}

PResult<LodMeshData> decode_lod_mesh(Reader& reader) {
  LodMeshData body;
  QV7_TRY(body.bounding_box, read_bounding_box(reader));
  QV7_TRY(body.bounding_sphere, read_vec4(reader));
  QV7_TRY(body.aux_a, reader.read_u32());
  QV7_TRY(body.aux_b, reader.read_u32());
  QV7_TRY(body.aux_words, read_u32_array(reader));
  QV7_TRY(body.textures, package::read_compact_list(reader));
  QV7_TRY(body.scale, read_vec3(reader));
  QV7_TRY(body.mesh_origin, read_vec3(reader));
  QV7_TRY(body.rot_origin, read_mesh_rotation(reader));
  QV7_TRY(body.aux_shorts_a, read_u16_array(reader));
  QV7_TRY(body.aux_quads, read_u16x4_array(reader));
  QV7_TRY(body.aux_shorts_b, read_u16_array(reader));
  QV7_TRY(body.wedges, read_wedges(reader));
  QV7_TRY(body.materials, read_lod_materials(reader));
  QV7_TRY_VOID(package::read_each(reader, body.aux_tail, &Reader::read_u32));
  // Leaves the reader at the first field behind the body, where decode_vert_mesh carries on.
  QV7_TRY_VOID(reader.skip(kLodMeshSkippedBytes));
  return body;
}

PResult<VertMeshData> decode_vert_mesh(Reader& reader) {
  VertMeshData mesh;
  // Has to run first, as the body opens the data and its end is found only by reading it.
  QV7_TRY(mesh.body, decode_lod_mesh(reader));
  // Three items that keep the layout and nothing else: read in full, dropped.
  QV7_TRY_VOID(read_u32_array(reader));
  QV7_TRY_VOID(reader.read_u32());
  QV7_TRY_VOID(read_u32_array(reader));
  QV7_TRY(mesh.sequences, read_anim_sequences(reader));
  QV7_TRY(mesh.aux_words_b, read_u32_array(reader));
  QV7_TRY(mesh.aux_c, reader.read_u32());
  QV7_TRY(mesh.aux_d, reader.read_u32());
  QV7_TRY(mesh.boxes, read_bounding_box_array(reader));
  QV7_TRY(mesh.spheres, read_vec4_array(reader));
  return mesh;
}

}  // namespace qv7::assets
