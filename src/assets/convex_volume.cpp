/*
 * Decodes two kinds of physics data, a convex body made of planar faces and a mesh's set of simple
 * shapes, and sums up the latter in a line of text. Both decode functions move a single Reader
 * forward, using small element readers for the lists and fixed-size readers for matrices and
 * dimensions. The read order is the file layout, and the first failure is returned in place of the
 * record.
 */
#include "assets/convex_volume.h"

#include <fmt/format.h>

#include "package/native_array.h"

namespace qv7::assets {
namespace {

// N comes from the field's type and not from the file, so changing an array's length in the header
// also changes how many bytes are consumed.
template <std::size_t N>
PResult<std::array<float, N>> read_floats(Reader& reader) {
  return package::read_fixed<N>(reader, &Reader::read_f32);
}

PResult<ConvexFace> read_convex_face(Reader& reader) {
  ConvexFace face;
  QV7_TRY(face.plane, read_plane(reader));
  QV7_TRY(face.vertices, read_vec3_array(reader));
  return face;
}

PResult<Quad32> read_quad(Reader& reader) {
  return package::read_fixed<4>(reader, &Reader::read_u32);
}

PResult<PhysicsSphere> read_sphere(Reader& reader) {
  PhysicsSphere s;
  QV7_TRY(s.matrix, read_matrix16(reader));
  QV7_TRY(s.radius, reader.read_f32());
  return s;
}

PResult<PhysicsBox> read_box(Reader& reader) {
  PhysicsBox b;
  QV7_TRY(b.matrix, read_matrix16(reader));
  QV7_TRY(b.extents, read_floats<3>(reader));
  return b;
}

PResult<PhysicsCylinder> read_cylinder(Reader& reader) {
  PhysicsCylinder c;
  QV7_TRY(c.matrix, read_matrix16(reader));
  QV7_TRY(c.dims, read_floats<2>(reader));
  return c;
}

PResult<PhysicsConvex> read_convex(Reader& reader) {
  PhysicsConvex c;
  QV7_TRY(c.matrix, read_matrix16(reader));
  QV7_TRY(c.vertices, read_vec3_array(reader));
  return c;
}

}  // namespace

PResult<std::vector<ConvexFace>> read_convex_faces(Reader& reader) {
  return read_native_array(reader, read_convex_face);
}

PResult<std::vector<Quad32>> read_quad_list(Reader& reader) {
  return read_native_array(reader, read_quad);
}

// The shape readers above can call this before its definition because the header declares it.
PResult<Matrix16> read_matrix16(Reader& reader) { return read_floats<16>(reader); }

PResult<std::vector<PhysicsSphere>> read_physics_spheres(Reader& reader) {
  return read_native_array(reader, read_sphere);
}

PResult<std::vector<PhysicsBox>> read_physics_boxes(Reader& reader) {
  return read_native_array(reader, read_box);
}

PResult<std::vector<PhysicsCylinder>> read_physics_cylinders(Reader& reader) {
  return read_native_array(reader, read_cylinder);
}

PResult<std::vector<PhysicsConvex>> read_physics_convexes(Reader& reader) {
  return read_native_array(reader, read_convex);
}

PResult<ConvexVolumeData> decode_convex_volume(Reader& reader) {
  ConvexVolumeData volume;
  QV7_TRY(volume.bounding_box, read_bounding_box(reader));
  QV7_TRY(volume.bounding_sphere, read_vec4(reader));
  QV7_TRY(volume.faces, read_convex_faces(reader));
  QV7_TRY(volume.quad_list, read_quad_list(reader));
  // The second box follows both lists, apart from the bounding box that opens the record.
  QV7_TRY(volume.box_b, read_bounding_box(reader));
  return volume;
}

PResult<KMeshPropsData> decode_kmesh_props(Reader& reader) {
  KMeshPropsData props;
  QV7_TRY(props.floats_a, read_floats<6>(reader));
  QV7_TRY(props.vec3_a, read_vec3(reader));
  // All four arrays are read unconditionally; a kind of shape the mesh does not use is an empty
  // array, not a missing one.
  QV7_TRY(props.spheres, read_physics_spheres(reader));
  QV7_TRY(props.boxes, read_physics_boxes(reader));
  QV7_TRY(props.cylinders, read_physics_cylinders(reader));
  QV7_TRY(props.convexes, read_physics_convexes(reader));
  return props;
}

// The arguments follow the text, not the storage order: two spheres and one box give "boxes 1
// spheres 2 cylinders 0 convexes 0".
std::string describe_shape_counts(const KMeshPropsData& props) {
  return fmt::format("boxes {} spheres {} cylinders {} convexes {}", props.boxes.size(),
                     props.spheres.size(), props.cylinders.size(), props.convexes.size());
}

}  // namespace qv7::assets
