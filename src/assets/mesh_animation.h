#pragma once
// The native data of a "MeshAnimation" export: the animated bones, one move
// of keyframe tracks per sequence, and the named sequences. The sequence list
// reader also serves vertex meshes.

#include <cstdint>
#include <vector>

#include "assets/native_records.h"

namespace qv7::assets {

struct AnimBone {
  std::int32_t name = 0;  // name index
  std::uint32_t aux_a = 0;
  std::uint32_t aux_b = 0;
  bool operator==(const AnimBone&) const = default;
};

// The keys of one bone within a move. Key k takes rotation k and position k;
// the three lists may differ in length.
struct AnimTrack {
  std::uint32_t flags = 0;
  std::vector<Vec4> rotations;  // quaternions x, y, z, w, not necessarily unit length
  std::vector<Vec3> positions;
  std::vector<float> times;
  bool operator==(const AnimTrack&) const = default;
};

struct AnimMove {
  std::uint32_t aux_a = 0;
  std::uint32_t aux_b = 0;
  std::uint32_t aux_c = 0;
  float track_time = 0;  // length of the move's time line, in key-time units
  std::uint32_t aux_d = 0;
  std::uint32_t aux_e = 0;
  std::vector<std::uint32_t> aux_words_a;
  std::vector<AnimTrack> tracks;  // track k animates bone k
  AnimTrack extra_track;
  std::vector<std::uint32_t> aux_words_b;
  bool operator==(const AnimMove&) const = default;
};

struct SequenceEntry {
  std::uint32_t word = 0;
  std::int32_t index_a = 0;  // held like a name index
  std::int32_t index_b = 0;
  bool operator==(const SequenceEntry&) const = default;
};

struct AnimSequence {
  std::uint32_t aux_word = 0;
  std::int32_t name = 0;  // name index
  std::vector<std::int32_t> aux_names;
  std::uint32_t aux_index = 0;
  std::uint32_t frame_count = 0;  // read as signed by the players
  std::vector<SequenceEntry> entries;
  float rate = 0;  // frames per second
  bool operator==(const AnimSequence&) const = default;
};

struct MeshAnimationData {
  std::uint32_t aux_word = 0;
  std::vector<AnimBone> bones;
  std::vector<AnimMove> moves;  // move i belongs to sequence i
  std::vector<AnimSequence> sequences;
  bool operator==(const MeshAnimationData&) const = default;
};

PResult<std::vector<AnimBone>> read_anim_bones(Reader& reader);
PResult<AnimTrack> read_anim_track(Reader& reader);
PResult<std::vector<AnimMove>> read_anim_moves(Reader& reader);
// Four u32 per element taken as floats.
PResult<std::vector<Vec4>> read_quat_array(Reader& reader);
PResult<std::vector<std::int32_t>> read_name_index_array(Reader& reader);
PResult<std::vector<SequenceEntry>> read_sequence_entries(Reader& reader);
PResult<AnimSequence> read_anim_sequence(Reader& reader);
PResult<std::vector<AnimSequence>> read_anim_sequences(Reader& reader);

// `reader` stands just after the export's tagged property list.
PResult<MeshAnimationData> decode_mesh_animation(Reader& reader);

}  // namespace qv7::assets
