/*
 * Decodes the native part of a skeletal mesh export by reading fields from one Reader strictly in
 * stored order. decode_skeletal_mesh is the way in: it takes the LOD mesh body first, then runs
 * the bone, level-of-detail and element readers on the same cursor. Each read begins where the one
 * before it ended, so swapping or leaving out a read shifts what follows it. A failed read returns
 * its error instead of a partly filled struct.
 */
#include "assets/skeletal_mesh.h"

#include "assets/lazy_array.h"
#include "package/native_array.h"

namespace qv7::assets {
namespace {

// Wraps the member function as a free function, the same shape as the other element readers handed
// to read_lazy_array.
PResult<std::uint16_t> read_u16_element(Reader& reader) { return reader.read_u16(); }

}  // namespace

PResult<RefBone> read_ref_bone(Reader& reader) {
  RefBone bone;
  QV7_TRY(bone.name, reader.read_compact_index());
  QV7_TRY(bone.aux_word, reader.read_u32());
  QV7_TRY(bone.orientation, read_vec4(reader));
  QV7_TRY(bone.position, read_vec3(reader));
  QV7_TRY(bone.aux_scalar, reader.read_f32());
  // The number of words read comes from the length of the std::array, so resizing aux_triple in
  // the header also changes the stored layout expected here.
  QV7_TRY_VOID(package::read_each(reader, bone.aux_triple, &Reader::read_u32));
  QV7_TRY(bone.child_count, reader.read_u32());
  QV7_TRY(bone.parent, reader.read_i32());
  return bone;
}

PResult<std::vector<RefBone>> read_ref_bones(Reader& reader) {
  return read_native_array(reader, read_ref_bone);
}

// A face takes 12 bytes: three 16-bit wedges, two single bytes and a 32-bit word.
PResult<SkeletalFace> read_skeletal_face(Reader& reader) {
  SkeletalFace face;
  QV7_TRY(face.wedge_a, reader.read_u16());
  QV7_TRY(face.wedge_b, reader.read_u16());
  QV7_TRY(face.wedge_c, reader.read_u16());
  QV7_TRY(face.material, reader.read_u8());
  QV7_TRY(face.aux, reader.read_u8());
  QV7_TRY(face.aux_word, reader.read_u32());
  return face;
}

// The weight comes before the two indices. Neither index is range-checked, as this reader knows no
// point or bone count.
PResult<SkeletalInfluence> read_skeletal_influence(Reader& reader) {
  SkeletalInfluence influence;
  QV7_TRY(influence.weight, reader.read_f32());
  QV7_TRY(influence.point, reader.read_u16());
  QV7_TRY(influence.bone, reader.read_u16());
  return influence;
}

PResult<SkeletalLod> read_skeletal_lod(Reader& reader) {
  SkeletalLod lod;
  QV7_TRY(lod.aux_words, read_u32_array(reader));
  QV7_TRY(lod.aux_blocks, read_byte_block_array(reader, kSkeletalLodBlockSize));
  QV7_TRY(lod.aux_a, reader.read_u32());
  QV7_TRY(lod.aux_records_a, read_u16x9_array(reader));
  QV7_TRY(lod.aux_records_b, read_u16x9_array(reader));
  QV7_TRY(lod.aux_indices_a, read_index_buffer(reader));
  QV7_TRY(lod.aux_indices_b, read_index_buffer(reader));
  QV7_TRY(lod.aux_b, reader.read_u32());
  // Only the count is stored: the next field follows it directly.
  QV7_TRY(std::size_t count, reader.read_array_count());
  lod.aux_count = static_cast<std::uint32_t>(count);
  QV7_TRY(lod.aux_c, reader.read_u32());
  QV7_TRY(lod.aux_d, reader.read_u32());
  // From here on the lists go through read_lazy_array, while the earlier ones use the plain array
  // readers; keep each field with its own reader.
  QV7_TRY(lod.influences, read_lazy_array(reader, read_skeletal_influence));
  QV7_TRY(lod.wedges, read_lazy_array(reader, read_wedge));
  QV7_TRY(lod.aux_quads, read_lazy_array(reader, read_u16x4));
  QV7_TRY(lod.points, read_lazy_array(reader, read_vec3));
  QV7_TRY_VOID(package::read_each(reader, lod.aux_tail, &Reader::read_u32));
  return lod;
}

PResult<std::vector<SkeletalLod>> read_skeletal_lods(Reader& reader) {
  return read_native_array(reader, read_skeletal_lod);
}

PResult<SkeletalMeshData> decode_skeletal_mesh(Reader& reader) {
  SkeletalMeshData mesh;
  QV7_TRY(mesh.body, decode_lod_mesh(reader));
  QV7_TRY(mesh.ref_bones, read_ref_bones(reader));
  QV7_TRY(mesh.animation, reader.read_compact_index());
  QV7_TRY(mesh.aux_word, reader.read_u32());
  // Two items that keep the layout and nothing else: read in full, dropped.
  QV7_TRY_VOID(reader.read_u32());
  QV7_TRY_VOID(read_u32_array(reader));
  QV7_TRY(mesh.lods, read_skeletal_lods(reader));
  // Another list that is read only to move the cursor past it; without this call the points would
  // be read from the wrong place.
  QV7_TRY_VOID(read_u32_array(reader));
  QV7_TRY(mesh.points, read_lazy_array(reader, read_vec3));
  QV7_TRY(mesh.wedges, read_lazy_array(reader, read_wedge));
  QV7_TRY(mesh.faces, read_lazy_array(reader, read_skeletal_face));
  QV7_TRY(mesh.influences, read_lazy_array(reader, read_skeletal_influence));
  QV7_TRY(mesh.aux_shorts_c, read_lazy_array(reader, read_u16_element));
  QV7_TRY(mesh.aux_shorts_d, read_lazy_array(reader, read_u16_element));
  QV7_TRY(mesh.aux_e, reader.read_u32());
  QV7_TRY(mesh.aux_f, reader.read_u32());
  return mesh;
}

}  // namespace qv7::assets
