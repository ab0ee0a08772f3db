/*
 * Reads the native data of an animation export from the outside in: a leading word, then the bone,
 * move and sequence lists, where each list reader hands an element reader to read_native_array.
 * All of them advance one shared Reader, so the order of the reads is the stored layout, and a
 * field read out of turn shifts everything after it. The first failed read ends the whole decode
 * with its error.
 */
#include "assets/mesh_animation.h"

#include "assets/mesh_arrays.h"
#include "package/native_array.h"

namespace qv7::assets {
namespace {

PResult<AnimBone> read_anim_bone(Reader& reader) {
  AnimBone bone;
  QV7_TRY(bone.name, reader.read_compact_index());
  QV7_TRY(bone.aux_a, reader.read_u32());
  QV7_TRY(bone.aux_b, reader.read_u32());
  return bone;
}

PResult<AnimMove> read_anim_move(Reader& reader) {
  AnimMove move;
  QV7_TRY(move.aux_a, reader.read_u32());
  QV7_TRY(move.aux_b, reader.read_u32());
  QV7_TRY(move.aux_c, reader.read_u32());
  QV7_TRY(move.track_time, reader.read_f32());
  QV7_TRY(move.aux_d, reader.read_u32());
  QV7_TRY(move.aux_e, reader.read_u32());
  QV7_TRY(move.aux_words_a, read_u32_array(reader));
  // The counted track list is followed by one more track in the same layout but without a count,
  // so a move that counts 3 tracks holds 4 track records.
  QV7_TRY(move.tracks, read_native_array(reader, read_anim_track));
  QV7_TRY(move.extra_track, read_anim_track(reader));
  QV7_TRY(move.aux_words_b, read_u32_array(reader));
  return move;
}

PResult<SequenceEntry> read_sequence_entry(Reader& reader) {
  SequenceEntry entry;
  QV7_TRY(entry.word, reader.read_u32());
  QV7_TRY(entry.index_a, reader.read_compact_index());
  QV7_TRY(entry.index_b, reader.read_compact_index());
  return entry;
}

}  // namespace

PResult<std::vector<AnimBone>> read_anim_bones(Reader& reader) {
  return read_native_array(reader, read_anim_bone);
}

PResult<std::vector<Vec4>> read_quat_array(Reader& reader) { return read_vec4_array(reader); }

// Each key list carries its own count and nothing here compares them, so code that indexes by key
// has to check each list's length.
PResult<AnimTrack> read_anim_track(Reader& reader) {
  AnimTrack track;
  QV7_TRY(track.flags, reader.read_u32());
  QV7_TRY(track.rotations, read_quat_array(reader));
  QV7_TRY(track.positions, read_vec3_array(reader));
  QV7_TRY(track.times, read_native_array(reader, [](Reader& r) { return r.read_f32(); }));
  return track;
}

PResult<std::vector<AnimMove>> read_anim_moves(Reader& reader) {
  return read_native_array(reader, read_anim_move);
}

PResult<std::vector<std::int32_t>> read_name_index_array(Reader& reader) {
  return package::read_compact_list(reader);
}

PResult<std::vector<SequenceEntry>> read_sequence_entries(Reader& reader) {
  return read_native_array(reader, read_sequence_entry);
}

PResult<AnimSequence> read_anim_sequence(Reader& reader) {
  AnimSequence seq;
  QV7_TRY(seq.aux_word, reader.read_u32());
  QV7_TRY(seq.name, reader.read_compact_index());
  QV7_TRY(seq.aux_names, read_name_index_array(reader));
  QV7_TRY(seq.aux_index, reader.read_u32());
  QV7_TRY(seq.frame_count, reader.read_u32());
  QV7_TRY(seq.entries, read_sequence_entries(reader));
  QV7_TRY(seq.rate, reader.read_f32());
  return seq;
}

PResult<std::vector<AnimSequence>> read_anim_sequences(Reader& reader) {
  return read_native_array(reader, read_anim_sequence);
}

// Moves pair with sequences, and tracks with bones, by position alone. The list lengths are not
// compared here, so 5 moves beside 6 sequences still decode.
PResult<MeshAnimationData> decode_mesh_animation(Reader& reader) {
  MeshAnimationData anim;
  QV7_TRY(anim.aux_word, reader.read_u32());
  QV7_TRY(anim.bones, read_anim_bones(reader));
  QV7_TRY(anim.moves, read_anim_moves(reader));
  QV7_TRY(anim.sequences, read_anim_sequences(reader));
  return anim;
}

}  // namespace qv7::assets
