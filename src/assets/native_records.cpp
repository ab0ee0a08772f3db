/*
 * Supplies the fixed-size records that larger decoders are assembled from, and counted array
 * readers over them. Composite records call the simpler readers in stored order, so a failed read
 * at any depth ends the whole record.
 */
#include "assets/native_records.h"

#include "package/native_array.h"

namespace qv7::assets {

// Counts back from the current position, so call it before the reader moves on: at position 1000,
// a length of 300 gives offset 700. The length must not exceed the position, because the
// subtraction is unsigned.
FileRange file_range_behind(const Reader& reader, std::size_t length) {
  return FileRange{reader.absolute_pos() - length, length};
}

PResult<Vec3> read_vec3(Reader& reader) {
  Vec3 v;
  QV7_TRY(v.x, reader.read_f32());
  QV7_TRY(v.y, reader.read_f32());
  QV7_TRY(v.z, reader.read_f32());
  return v;
}

PResult<Vec4> read_vec4(Reader& reader) {
  Vec4 v;
  QV7_TRY(v.x, reader.read_f32());
  QV7_TRY(v.y, reader.read_f32());
  QV7_TRY(v.z, reader.read_f32());
  QV7_TRY(v.w, reader.read_f32());
  return v;
}

PResult<Color> read_color(Reader& reader) {
  // One read covers all four channels, so the indexing below stays within the bytes returned.
  QV7_TRY(package::Bytes bytes, reader.read_bytes(4));
  Color c;
  c.r = bytes[0];
  c.g = bytes[1];
  c.b = bytes[2];
  c.a = bytes[3];
  return c;
}

PResult<BoundingBox> read_bounding_box(Reader& reader) {
  BoundingBox box;
  QV7_TRY(box.min, read_vec3(reader));
  QV7_TRY(box.max, read_vec3(reader));
  // A box takes 25 stored bytes, two vectors and this flag. Any nonzero flag counts as valid, and
  // the corners are kept even when it is zero.
  QV7_TRY(std::uint8_t valid, reader.read_u8());
  box.is_valid = valid != 0;
  return box;
}

PResult<Plane> read_plane(Reader& reader) {
  Plane p;
  QV7_TRY(p.x, reader.read_f32());
  QV7_TRY(p.y, reader.read_f32());
  QV7_TRY(p.z, reader.read_f32());
  QV7_TRY(p.w, reader.read_f32());
  return p;
}

PResult<StaticMeshVertex> read_vec3_pair(Reader& reader) {
  StaticMeshVertex v;
  QV7_TRY(v.position, read_vec3(reader));
  QV7_TRY(v.normal, read_vec3(reader));
  return v;
}

PResult<std::vector<Vec3>> read_vec3_array(Reader& reader) {
  return read_native_array(reader, read_vec3);
}

PResult<std::vector<Color>> read_color_array(Reader& reader) {
  return read_native_array(reader, read_color);
}

PResult<std::vector<std::uint32_t>> read_u32_array(Reader& reader) {
  return read_native_array(reader, [](Reader& r) { return r.read_u32(); });
}

PResult<std::vector<StaticMeshVertex>> read_vec3_pair_array(Reader& reader) {
  return read_native_array(reader, read_vec3_pair);
}

}  // namespace qv7::assets
