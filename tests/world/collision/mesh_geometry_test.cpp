/*
 * Checks the step from decoded static mesh data to collision geometry, and what can be read back
 * from mesh exports. The free tests build meshes and BSP models in memory and compare the results
 * with values worked out by hand. Local positions come first, since the triangles are built from
 * them; plane moves and slant counts work on BSP models alone. The fixture instead writes a map,
 * builds a world from it and decodes meshes out of that, so its tests rely on object references
 * noted while the map was written.
 */
#include "world/collision/mesh_geometry.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/collision_geometry.h"
#include "world/collision/collision_map_fixture.h"
#include "world/lib/export_object.h"

namespace qv7::world {
namespace {

using core::Vec3;
using testing::mesh_data;

constexpr core::Mat3 kIdentityRows = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};

TEST(MeshGeometry, PositionsAreScaledThenPlaced) {
  const assets::StaticMeshData mesh = mesh_data({{1, 2, 3}, {-4, 0, 2}}, {});
  EXPECT_EQ(mesh_local_positions(mesh, {2, 1, 1}, 0.5f), (std::vector<Vec3>{{1, 1, 1.5f}, {-4, 0, 1}}));
  // The first vertex scales to (1, 1, 1.5); the quarter turn of yaw takes x to y and y to -x,
  // giving (-1, 1, 1.5), and the translation then moves it to (9, 1, 1.5).
  const std::vector<Vec3> placed =
      mesh_world_positions(mesh, {10, 0, 0}, core::rotator_to_matrix3(0, 16384, 0), {2, 1, 1}, 0.5f);
  ASSERT_EQ(placed.size(), 2u);
  EXPECT_NEAR(placed[0].x, 9, 1e-5f);
  EXPECT_NEAR(placed[0].y, 1, 1e-5f);
  EXPECT_NEAR(placed[0].z, 1.5f, 1e-5f);
}

TEST(MeshGeometry, TrianglesComeFromTheCollisionListElseTheRenderIndices) {
  std::vector<Vec3> ten;
  for (int i = 0; i < 10; ++i) ten.push_back({static_cast<float>(i), 1, 0});
  std::vector<std::uint16_t> three_hundred(300);
  for (std::size_t i = 0; i < three_hundred.size(); ++i) three_hundred[i] = static_cast<std::uint16_t>(i % 10);
  struct Case {
    const char* what;
    assets::StaticMeshData mesh;
    std::vector<Triangle> triangles;
  };
  // Indices are taken in threes and an incomplete group is dropped: the seventh of 7 is ignored,
  // and 2 alone give no triangle.
  const Case cases[] = {
      {"one collision triangle beats 300 render indices", mesh_data(ten, three_hundred, {{1, 2, 3}}),
       {{ten[1], ten[2], ten[3]}}},
      {"7 render indices give two triangles", mesh_data(ten, {0, 1, 2, 3, 4, 5, 6}),
       {{ten[0], ten[1], ten[2]}, {ten[3], ten[4], ten[5]}}},
      {"an index past the vertices is the origin", mesh_data(ten, {}, {{0, 60000, 9}}),
       {{ten[0], Vec3{}, ten[9]}}},
      {"degenerate triangles stay", mesh_data(ten, {4, 4, 4}), {{ten[4], ten[4], ten[4]}}},
      {"nothing to read", mesh_data(ten, {0, 1}), {}},
  };
  for (const Case& c : cases) {
    const std::vector<Vec3> positions = mesh_local_positions(c.mesh, {1, 1, 1}, 1);
    EXPECT_EQ(static_mesh_triangles(c.mesh, positions), c.triangles) << c.what;
  }
}

TEST(MeshGeometry, PlanesMoveThroughTheInverseOfTheRows) {
  struct Case {
    const char* what;
    assets::Plane plane;
    core::Mat3 rows;
    Vec3 translation;
    assets::Plane moved;
  };
  // In the first case the point (1, 0, 0) stretches to x = 2 and moves to x = 7, while the normal
  // is brought back to length 1. A zero normal cannot be rescaled, so that plane keeps its
  // distance of 3 despite the translation.
  const Case cases[] = {
      {"stretched along x and moved", testing::plane({1, 0, 0}, 1), {{{2, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, {5, 0, 0},
       testing::plane({1, 0, 0}, 7)},
      {"a quarter turn about z", testing::plane({1, 0, 0}, 1), {{{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}}}, {0, 0, 0},
       testing::plane({0, 1, 0}, 1)},
      {"a normal that vanishes stays", testing::plane({0, 0, 0}, 3), kIdentityRows, {1, 2, 3},
       testing::plane({0, 0, 0}, 3)},
  };
  for (const Case& c : cases) {
    assets::BspModel model = testing::bsp_chain({c.plane});
    const std::optional<assets::BspModel> moved = transform_model_planes(model, c.translation, c.rows);
    ASSERT_TRUE(moved.has_value()) << c.what;
    EXPECT_EQ(moved->nodes[0].plane, c.moved) << c.what;
    // Nothing but the node planes changes.
    model.nodes[0].plane = c.moved;
    EXPECT_EQ(*moved, model) << c.what;
  }
  const assets::BspModel box = testing::bsp_box({0, 0, 0}, {1, 1, 1});
  // A zero row, a determinant of only 1e-10, and a second row that is twice the first: a nearly
  // singular matrix is refused just like an exactly singular one.
  for (const core::Mat3& singular : {core::Mat3{{{0, 0, 0}, {0, 1, 0}, {0, 0, 1}}},
                                     core::Mat3{{{1, 0, 0}, {0, 1e-5f, 0}, {0, 0, 1e-5f}}},
                                     core::Mat3{{{1, 2, 3}, {2, 4, 6}, {0, 0, 1}}}}) {
    EXPECT_FALSE(transform_model_planes(box, {}, singular).has_value());
  }
}

TEST(MeshGeometry, SlantedPlanesLieStrictlyBetweenTheLimits) {
  // The two counted planes have z of 0.5 and -0.5, so the sign does not matter; 0.05 and 0.95 sit
  // on the limits and stay out.
  const assets::BspModel model = testing::bsp_chain({testing::plane({0, 0.5f, 0.5f}, 0), testing::plane({0, 0, 1}, 0),
                                                     testing::plane({0, 0.05f, 0}, 0), testing::plane({0, 0, -0.5f}, 0),
                                                     testing::plane({1, 0, 0.05f}, 0), testing::plane({0, 0, 0.95f}, 0)});
  EXPECT_EQ(slanted_plane_count(model), 2u);
}

class MeshExportTest : public ::testing::Test {
 protected:
  // The map is filled inside the initialiser of the world, because the world needs the finished
  // map when it is constructed.
  MeshExportTest() : world_(write_map(map_)) {}

  CollisionMapWriter& write_map(CollisionMapWriter& map) {
    using Tags = std::vector<std::pair<std::string, bool>>;
    const assets::StaticMeshData cube = testing::box_mesh({0, 0, 0}, {1, 1, 1});
    assets::KMeshPropsData kmesh;
    // Three different counts, with cylinders left at none, so that a summary mixing up two kinds
    // would show.
    kmesh.boxes.resize(2);
    kmesh.spheres.resize(1);
    kmesh.convexes.resize(3);
    plain_ = map.static_mesh("Plain", cube);
    modelled_ = map.static_mesh("Modelled", cube,
                                {.collision_model = testing::bsp_box({0, 0, 0}, {1, 1, 1}), .kmesh = kmesh});
    line_ = map.static_mesh("Line", cube, {.bool_tags = Tags{{"usesimplelinecollision", true}}});
    // Names match whatever their case, so these are two tags set twice each: box ends true and
    // line ends false.
    last_wins_ = map.static_mesh(
        "LastWins", cube,
        {.bool_tags = Tags{{"UseSimpleBoxCollision", false}, {"UseSimpleLineCollision", true},
                           {"USESIMPLEBOXCOLLISION", true}, {"UseSimpleLineCollision", false}}});
    neither_ = map.static_mesh(
        "Neither", cube, {.bool_tags = Tags{{"UseSimpleBoxCollision", false}, {"UseSimpleLineCollision", false}}});
    wrong_kind_ = map.static_mesh("WrongKind", cube, {.kmesh = kmesh});
    return map;
  }

  // A static mesh export of the map, decoded.
  const assets::StaticMeshData& mesh(ObjRef ref) {
    // Each call overwrites the one decoded export, so a returned reference lasts only until the
    // next call; copy the data to keep it longer.
    decoded_ = read_object_export(world_.vm(), world_.object(ref));
    EXPECT_TRUE(decoded_.has_value());
    const assets::StaticMeshData* data = assets::native_as<assets::StaticMeshData>(decoded_->data);
    EXPECT_NE(data, nullptr);
    return *data;
  }

  // The order of these members matters: the map and the references must be initialised before the
  // world, whose initialiser writes to them. Declared later, the references would be reset to 0.
  CollisionMapWriter map_;
  ObjRef plain_ = 0, modelled_ = 0, line_ = 0, last_wins_ = 0, neither_ = 0, wrong_kind_ = 0;
  CollisionMapWorld world_;
  std::optional<ExportNative> decoded_;
};

TEST_F(MeshExportTest, SimpleCollisionFlagsFromTheBoolTags) {
  struct Case {
    ObjRef mesh;
    bool box, line;
  };
  // Without tags box is on and line is off; setting line alone leaves box at its default.
  for (const Case& c : {Case{plain_, true, false}, Case{line_, true, true}, Case{last_wins_, true, false},
                        Case{neither_, false, false}}) {
    // Export references count from 1 and export indices from 0.
    const SimpleCollision flags = static_mesh_simple_collision(world_.kit().packages(), *world_.package(),
                                                               static_cast<std::size_t>(c.mesh - 1));
    EXPECT_EQ(flags.box, c.box) << c.mesh;
    EXPECT_EQ(flags.line, c.line) << c.mesh;
  }
}

TEST_F(MeshExportTest, StatisticsOfTheCollisionModelAndPhysicsProps) {
  package::PackageSet& set = world_.kit().packages();
  const package::SharedPackage package = world_.package();
  EXPECT_EQ(collision_model_node_count(set, package, mesh(modelled_)), std::optional<std::size_t>(6));
  EXPECT_EQ(kmesh_summary(set, package, mesh(modelled_)), "boxes 2 spheres 1 cylinders 0 convexes 3");
  EXPECT_EQ(collision_model_node_count(set, package, mesh(plain_)), std::nullopt);
  EXPECT_EQ(kmesh_summary(set, package, mesh(plain_)), "none");
  // A collision reference that names KMeshProps is no model.
  assets::StaticMeshData pointing_elsewhere = mesh(wrong_kind_);
  // Must come before the physics reference is replaced below, since it borrows that reference.
  pointing_elsewhere.collision_model = pointing_elsewhere.physics_props;
  EXPECT_EQ(collision_model_node_count(set, package, pointing_elsewhere), std::nullopt);
  // The reverse mix-up: a static mesh where physics props are expected gives no summary.
  pointing_elsewhere.physics_props = modelled_;
  EXPECT_EQ(kmesh_summary(set, package, pointing_elsewhere), "none");
}

}  // namespace
}  // namespace qv7::world
