/*
 * Decodes static mesh exports and the per-instance colours and lights that go with them.
 * decode_static_mesh and decode_static_mesh_instance each walk one Reader from front to back,
 * handing the repeated records to small element readers through the array helpers. The order of
 * the calls is the file layout, so even unused values have to be read. Indices and object
 * references are stored as found, without being checked against the lists they point into.
 */
#include "assets/static_mesh.h"

#include <fmt/format.h>

#include "assets/lazy_array.h"
#include "package/native_array.h"

namespace qv7::assets {
namespace {

// A section takes 14 bytes, with first_index and triangle_count separated by three other 16-bit
// values.
PResult<StaticMeshSection> read_static_mesh_section(Reader& reader) {
  StaticMeshSection s;
  QV7_TRY(s.aux0, reader.read_u32());
  QV7_TRY(s.first_index, reader.read_u16());
  QV7_TRY(s.aux1, reader.read_u16());
  QV7_TRY(s.aux2, reader.read_u16());
  QV7_TRY(s.aux3, reader.read_u16());
  QV7_TRY(s.triangle_count, reader.read_u16());
  return s;
}

PResult<UvStream> read_uv_stream(Reader& reader) {
  UvStream stream;
  QV7_TRY(stream.uvs, read_native_array(reader, read_uv_pair));
  QV7_TRY(stream.aux[0], reader.read_u32());
  QV7_TRY(stream.aux[1], reader.read_u32());
  return stream;
}

// A stored triangle takes 7 bytes, three 16-bit indices and one byte, with no padding after it.
// The struct in memory is usually larger, so the array can't be copied in as one block.
PResult<CollisionTriangle> read_collision_triangle(Reader& reader) {
  CollisionTriangle t;
  QV7_TRY(t.vertex_a, reader.read_u16());
  QV7_TRY(t.vertex_b, reader.read_u16());
  QV7_TRY(t.vertex_c, reader.read_u16());
  QV7_TRY(t.aux, reader.read_u8());
  return t;
}

// The array type fixes the count at three pairs, one per corner; no count is stored.
PResult<TriangleUvs> read_triangle_uvs(Reader& reader) {
  TriangleUvs uvs;
  for (UvPair& uv : uvs) {
    QV7_TRY(uv, read_uv_pair(reader));
  }
  return uvs;
}

PResult<InstanceLight> read_instance_light(Reader& reader) {
  InstanceLight light;
  QV7_TRY(light.light, reader.read_compact_index());
  QV7_TRY(light.bytes, read_u8_array(reader));
  QV7_TRY(light.aux, reader.read_u32());
  return light;
}

}  // namespace

PResult<std::vector<StaticMeshSection>> read_static_mesh_sections(Reader& reader) {
  return read_native_array(reader, read_static_mesh_section);
}

PResult<std::vector<UvStream>> read_uv_streams(Reader& reader) {
  return read_native_array(reader, read_uv_stream);
}

PResult<std::vector<CollisionTriangle>> read_collision_triangles(Reader& reader) {
  return read_native_array(reader, read_collision_triangle);
}

PResult<RawTriangle> read_raw_triangle(Reader& reader) {
  RawTriangle t;
  for (Vec3& corner : t.corners) {
    QV7_TRY(corner, read_vec3(reader));
  }
  QV7_TRY(std::int32_t channels, reader.read_i32());
  // The check comes before the cast to size_t: a count of -1 would turn into a huge value and make
  // reserve throw. 0 is valid and leaves uv_channels empty, 8 is the largest count accepted, and 9
  // is an error.
  if (channels < 0 || channels > kMaxRawTriangleUvChannels) {
    return package::format_error(fmt::format("bad uv channel count {}", channels));
  }
  t.uv_channels.reserve(static_cast<std::size_t>(channels));
  for (std::int32_t i = 0; i < channels; ++i) {
    QV7_TRY(TriangleUvs uvs, read_triangle_uvs(reader));
    t.uv_channels.push_back(uvs);
  }
  // The colours follow the UV channels, so their position depends on the channel count just read.
  for (Color& c : t.corner_colors) {
    QV7_TRY(c, read_color(reader));
  }
  QV7_TRY(t.aux[0], reader.read_u32());
  QV7_TRY(t.aux[1], reader.read_u32());
  return t;
}

PResult<std::vector<InstanceLight>> read_instance_lights(Reader& reader) {
  return read_native_array(reader, read_instance_light);
}

PResult<StaticMeshData> decode_static_mesh(Reader& reader) {
  StaticMeshData mesh;
  QV7_TRY(mesh.bounding_box, read_bounding_box(reader));
  QV7_TRY(mesh.bounding_sphere, read_vec4(reader));
  QV7_TRY(mesh.sections, read_static_mesh_sections(reader));
  QV7_TRY(mesh.mesh_box, read_bounding_box(reader));
  QV7_TRY(mesh.vertices, read_vec3_pair_array(reader));
  // This word and the ones after the two colour lists are dropped, but they must be read: each one
  // moves the cursor 4 bytes on to the next list.
  QV7_TRY_VOID(reader.read_u32());
  QV7_TRY(mesh.colors, read_color_array(reader));
  QV7_TRY_VOID(reader.read_u32());
  QV7_TRY(mesh.alt_colors, read_color_array(reader));
  QV7_TRY_VOID(reader.read_u32());
  QV7_TRY(mesh.uv_streams, read_uv_streams(reader));
  QV7_TRY(mesh.indices, read_index_buffer(reader));
  QV7_TRY(mesh.alt_indices, read_index_buffer(reader));
  QV7_TRY(mesh.collision_model, reader.read_compact_index());
  QV7_TRY(mesh.collision_triangles, read_collision_triangles(reader));
  QV7_TRY(mesh.raw_blocks, read_byte_block_array(reader, kStaticMeshRawBlockSize));
  QV7_TRY(mesh.aux_vector, read_vec3(reader));
  // The source triangles go through read_lazy_array, unlike the plain arrays before them. Each
  // triangle can differ in length because of its own channel count.
  QV7_TRY(mesh.raw_triangles, read_lazy_array(reader, read_raw_triangle));
  QV7_TRY(mesh.aux_word, reader.read_u32());
  QV7_TRY(mesh.physics_props, reader.read_compact_index());
  QV7_TRY(mesh.tail_word, reader.read_u32());
  return mesh;
}

// The colour count is not compared with the vertex count of a mesh, since only the instance's own
// data is at hand here.
PResult<StaticMeshInstanceData> decode_static_mesh_instance(Reader& reader) {
  StaticMeshInstanceData instance;
  QV7_TRY(instance.colors, read_color_array(reader));
  QV7_TRY(instance.aux_word, reader.read_u32());
  QV7_TRY(instance.lights, read_instance_lights(reader));
  return instance;
}

}  // namespace qv7::assets
