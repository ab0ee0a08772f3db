/*
 * Decodes a counted list of polygons, running read_poly once per element. Both the list count and
 * each vertex count are held to fixed limits before they size anything.
 */
#include "assets/polys.h"

#include <fmt/format.h>

#include "package/native_array.h"

namespace qv7::assets {
namespace {

PResult<Poly> read_poly(Reader& reader) {
  Poly poly;
  QV7_TRY(std::int32_t vertex_count, reader.read_compact_index());
  // The cast lets one comparison catch both ends: -1 becomes 4294967295 and fails the upper limit.
  // Zero passes and gives an empty vertex list.
  if (static_cast<std::uint32_t>(vertex_count) > kMaxPolyVertices) {
    return package::format_error(fmt::format("bad poly vertex count {}", vertex_count));
  }
  QV7_TRY(poly.vec3_a, read_vec3(reader));
  QV7_TRY(poly.normal, read_vec3(reader));
  QV7_TRY(poly.vec3_b, read_vec3(reader));
  QV7_TRY(poly.vec3_c, read_vec3(reader));
  // The vertices carry no count of their own here; it was read at the start of the record, ahead
  // of the four vectors.
  QV7_TRY(poly.vertices,
          read_native_elements(reader, static_cast<std::size_t>(vertex_count), read_vec3));
  QV7_TRY(poly.poly_flags, reader.read_u32());
  QV7_TRY(poly.index_a, reader.read_compact_index());
  QV7_TRY(poly.index_b, reader.read_compact_index());
  QV7_TRY(std::int32_t index_c, reader.read_compact_index());
  poly.index_c = index_c;
  QV7_TRY(poly.index_d, reader.read_compact_index());
  QV7_TRY(poly.index_e, reader.read_compact_index());
  QV7_TRY(poly.float_a, reader.read_f32());
  return poly;
}

}  // namespace

PResult<std::vector<Poly>> decode_polys(Reader& reader) {
  QV7_TRY(std::uint32_t count, reader.read_u32());
  QV7_TRY_VOID(reader.skip(4));  // a second count nothing compares
  if (count > kMaxPolyCount) {
    // Printed as signed, so a stored 0xFFFFFFFF is reported as -1.
    return package::format_error(
        fmt::format("bad poly count {}", static_cast<std::int32_t>(count)));
  }
  // Reservation stays capped until the data proves it holds that many.
  return read_native_elements(reader, count, read_poly);
}

}  // namespace qv7::assets
