#pragma once
// The native data of "ConvexVolume" (a convex body as planar faces) and
// "KMeshProps" (a mesh's simple physics shapes) exports.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "assets/native_records.h"

namespace qv7::assets {

struct ConvexFace {
  Plane plane;
  std::vector<Vec3> vertices;  // the corners in order
  bool operator==(const ConvexFace&) const = default;
};

using Quad32 = std::array<std::uint32_t, 4>;

struct ConvexVolumeData {
  BoundingBox bounding_box;
  Vec4 bounding_sphere;
  std::vector<ConvexFace> faces;
  std::vector<Quad32> quad_list;
  BoundingBox box_b;
  bool operator==(const ConvexVolumeData&) const = default;
};

// A 4 by 4 matrix, sixteen floats in file order.
using Matrix16 = std::array<float, 16>;

struct PhysicsSphere {
  Matrix16 matrix{};
  float radius = 0;
  bool operator==(const PhysicsSphere&) const = default;
};

struct PhysicsBox {
  Matrix16 matrix{};
  std::array<float, 3> extents{};
  bool operator==(const PhysicsBox&) const = default;
};

struct PhysicsCylinder {
  Matrix16 matrix{};
  std::array<float, 2> dims{};
  bool operator==(const PhysicsCylinder&) const = default;
};

struct PhysicsConvex {
  Matrix16 matrix{};
  std::vector<Vec3> vertices;
  bool operator==(const PhysicsConvex&) const = default;
};

struct KMeshPropsData {
  std::array<float, 6> floats_a{};
  Vec3 vec3_a;
  // Stored in this order: spheres, boxes, cylinders, convexes.
  std::vector<PhysicsSphere> spheres;
  std::vector<PhysicsBox> boxes;
  std::vector<PhysicsCylinder> cylinders;
  std::vector<PhysicsConvex> convexes;
  bool operator==(const KMeshPropsData&) const = default;
};

PResult<std::vector<ConvexFace>> read_convex_faces(Reader& reader);
PResult<std::vector<Quad32>> read_quad_list(Reader& reader);
PResult<Matrix16> read_matrix16(Reader& reader);
PResult<std::vector<PhysicsSphere>> read_physics_spheres(Reader& reader);
PResult<std::vector<PhysicsBox>> read_physics_boxes(Reader& reader);
PResult<std::vector<PhysicsCylinder>> read_physics_cylinders(Reader& reader);
PResult<std::vector<PhysicsConvex>> read_physics_convexes(Reader& reader);

// Each `reader` stands just after the export's tagged property list.
PResult<ConvexVolumeData> decode_convex_volume(Reader& reader);
PResult<KMeshPropsData> decode_kmesh_props(Reader& reader);

// "boxes {} spheres {} cylinders {} convexes {}": how the collision build
// describes a mesh's physics shapes (note: not the order they are stored in).
std::string describe_shape_counts(const KMeshPropsData& props);

}  // namespace qv7::assets
