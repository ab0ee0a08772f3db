#pragma once
// The native data of a "SkeletalMesh" export: the LOD mesh body, the
// reference skeleton, the default animation reference, the points, wedges,
// faces and influences the mesh is drawn and skinned from, and level-of-detail
// records that are decoded in full but not used.

#include <array>
#include <cstdint>
#include <vector>

#include "assets/mesh_arrays.h"
#include "assets/native_records.h"
#include "assets/vertex_mesh.h"

namespace qv7::assets {

struct RefBone {
  std::int32_t name = 0;  // name index
  std::uint32_t aux_word = 0;
  Vec4 orientation;  // quaternion x, y, z, w, not necessarily unit length
  Vec3 position;
  float aux_scalar = 0;
  std::array<std::uint32_t, 3> aux_triple{};
  std::uint32_t child_count = 0;
  std::int32_t parent = 0;  // index of the parent bone; not checked here
  bool operator==(const RefBone&) const = default;
};

struct SkeletalFace {
  std::uint16_t wedge_a = 0;
  std::uint16_t wedge_b = 0;
  std::uint16_t wedge_c = 0;
  std::uint8_t material = 0;  // material slot of the LOD mesh body
  std::uint8_t aux = 0;
  std::uint32_t aux_word = 0;
  bool operator==(const SkeletalFace&) const = default;
};

struct SkeletalInfluence {
  float weight = 0;
  std::uint16_t point = 0;
  std::uint16_t bone = 0;
  bool operator==(const SkeletalInfluence&) const = default;
};

struct SkeletalLod {
  std::vector<std::uint32_t> aux_words;
  ByteBlocks aux_blocks{kSkeletalLodBlockSize, {}};
  std::uint32_t aux_a = 0;
  std::vector<U16x9> aux_records_a;
  std::vector<U16x9> aux_records_b;
  std::vector<std::uint16_t> aux_indices_a;
  std::vector<std::uint16_t> aux_indices_b;
  std::uint32_t aux_b = 0;
  // A bare array count with no elements after it.
  std::uint32_t aux_count = 0;
  std::uint32_t aux_c = 0;
  std::uint32_t aux_d = 0;
  std::vector<SkeletalInfluence> influences;
  std::vector<MeshWedge> wedges;
  std::vector<U16x4> aux_quads;
  std::vector<Vec3> points;
  std::array<std::uint32_t, 6> aux_tail{};
  bool operator==(const SkeletalLod&) const = default;
};

struct SkeletalMeshData {
  LodMeshData body;
  std::vector<RefBone> ref_bones;
  std::int32_t animation = 0;  // object reference of the default "MeshAnimation"
  std::uint32_t aux_word = 0;
  std::vector<SkeletalLod> lods;
  std::vector<Vec3> points;
  std::vector<MeshWedge> wedges;
  std::vector<SkeletalFace> faces;
  std::vector<SkeletalInfluence> influences;
  std::vector<std::uint16_t> aux_shorts_c;
  std::vector<std::uint16_t> aux_shorts_d;
  std::uint32_t aux_e = 0;
  std::uint32_t aux_f = 0;
  bool operator==(const SkeletalMeshData&) const = default;
};

PResult<RefBone> read_ref_bone(Reader& reader);
PResult<std::vector<RefBone>> read_ref_bones(Reader& reader);
PResult<SkeletalFace> read_skeletal_face(Reader& reader);
PResult<SkeletalInfluence> read_skeletal_influence(Reader& reader);
PResult<SkeletalLod> read_skeletal_lod(Reader& reader);
PResult<std::vector<SkeletalLod>> read_skeletal_lods(Reader& reader);

// `reader` stands just after the export's tagged property list.
PResult<SkeletalMeshData> decode_skeletal_mesh(Reader& reader);

}  // namespace qv7::assets
