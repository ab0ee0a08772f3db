/*
 * Checks which geometry a map's actors, terrain and level model contribute when they are built
 * into a collision world. The fixture writes one small map, loads it into a VM and makes its
 * actors live; each test then builds a fresh world from that state and inspects its triangles,
 * solid models and mover shapes. Switches are held off for the fixture's lifetime, and a test
 * turns one on in an inner scope before it builds, to remove geometry or to capture the lines
 * printed to stderr. The remaining tests build mover and mesh shapes directly, or send damaged
 * copies of a map through the same load and build steps.
 */
#include "world/collision/level_collision.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "script/objects.h"
#include "script/value_readers.h"
#include "support/collision_geometry.h"
#include "world/collision/collision_map_fixture.h"
#include "world/collision/collision_trace.h"
#include "world/collision/collision_grid.h"
#include "world/collision/mover_model.h"
#include "world/lib/level_objects.h"
#include "world/lib/world.h"
#include "world/lib/world_access.h"

namespace qv7::world {
namespace {

using core::Vec3;
using script::ObjId;
using testing::box_mesh;

// The map: one actor per row of the build's categories, movers of every
// kind, terrain and a level model.
class LevelCollisionTest : public ::testing::Test {
 protected:
  // write_map has to run inside the initializer list, because world_ is constructed from the
  // finished map. The actors are made live in the body, once world_ and the switch members exist.
  LevelCollisionTest() : world_(write_map(map_)) {
    objects_ = instantiate_map_objects(world_.vm(), world_.package());
  }

  // Fills the writer it is given and returns the same one, so that the call can serve as the
  // constructor argument of world_. Actors are written in the order the tests expect to see them.
  CollisionMapWriter& write_map(CollisionMapWriter& map) {
    using Tags = std::vector<std::pair<std::string, bool>>;
    level_model_ = map.model("LevelModel", testing::bsp_box({-1000, -1000, -100}, {1000, 1000, 0}));
    map.level_model(level_model_);
    const ObjRef box_brush = map.box_brush("BoxBrush", {0, 0, 0}, {10, 10, 10});
    // Reaches from -8 to 8 in x but starts at 0 in y and z, so a wrong offset or a lost sign shows
    // in the mover's bounds.
    const ObjRef lift_brush = map.box_brush("LiftBrush", {-8, 0, 0}, {8, 8, 8});
    assets::KMeshPropsData kmesh;
    kmesh.boxes.resize(1);
    // Sets neither simple collision flag, so actors using it show the defaults: its solid model
    // serves box traces but not line traces. The mesh has no collision triangles, and its 12
    // render triangles are used instead.
    const ObjRef cube = map.static_mesh("Cube", box_mesh({0, 0, 0}, {100, 10, 10}),
                                        {.collision_model = testing::bsp_box({0, 0, 0}, {100, 10, 10}), .kmesh = kmesh});
    // Has a solid model like Cube but turns off both uses of it, so that only its triangles may
    // reach the world.
    const ObjRef no_simple = map.static_mesh(
        "NoSimple", box_mesh({0, 0, 0}, {10, 10, 10}),
        {.collision_model = testing::bsp_box({0, 0, 0}, {10, 10, 10}),
         .bool_tags = Tags{{"UseSimpleBoxCollision", false}, {"UseSimpleLineCollision", false}}});
    const ObjRef lift_mesh = map.static_mesh("LiftMesh", box_mesh({-32, -32, 0}, {32, 32, 8}),
                                             {.collision_model = testing::bsp_box({-32, -32, 0}, {32, 32, 8}),
                                              .bool_tags = Tags{{"UseSimpleLineCollision", true}}});
    // The fourth vertex belongs to no triangle. It must not widen the bounds: doubled, it would
    // push them out to 18.
    const ObjRef block_mesh = map.static_mesh(
        "CR_Block_SM", testing::mesh_data({{0, 0, 0}, {4, 0, 0}, {0, 4, 0}, {9, 9, 9}}, {0, 1, 2}, {{0, 1, 2}}));

    auto on = [&](const char* flag) { return map.bool_tag(flag, true); };
    auto at = [&](Vec3 v) { return map.vector_tag("Location", v); };
    auto brush = [&](ObjRef b) { return map.object_tag("Brush", b); };
    auto mesh = [&](ObjRef m) { return map.object_tag("StaticMesh", m); };
    const auto zero_scale = map.vector_tag("DrawScale3D", {0, 0, 0});

    map.actor("LevelInfo", "LevelInfo0", {});
    map.actor("BlockingVolume", "Wall", {on("bCollideActors"), on("bBlockActors"), brush(box_brush), at({200, 0, 0})});
    // Same brush as Wall, but without a blocking flag. Colliding alone does not bring a volume
    // into the world.
    map.actor("BlockingVolume", "Open", {on("bCollideActors"), brush(box_brush)});
    map.actor("BlockingVolume", "MeshVolume", {on("bCollideActors"), on("bBlockActors"), mesh(cube), at({0, 300, 0})});
    // Flags and brush match Wall; only the class differs, and that is enough to leave it out.
    map.actor("Brush", "PlainBrush", {on("bCollideActors"), on("bBlockActors"), brush(box_brush)});
    map.actor("StaticMeshActor", "Crate", {on("bCollideActors"), on("bBlockPlayers"), mesh(cube)});
    map.actor("StaticMeshActor", "Flat", {on("bCollideActors"), on("bBlockActors"), mesh(no_simple), at({0, -300, 0})});
    // With a zero scale the mesh actor's triangles shrink to a point and are dropped. The volume
    // below has the same zero scale but is built at its normal size.
    map.actor("StaticMeshActor", "Zero", {on("bCollideActors"), on("bBlockActors"), mesh(cube), zero_scale});
    map.actor("BlockingVolume", "ZeroVolume",
              {on("bCollideActors"), on("bBlockActors"), brush(box_brush), zero_scale, at({-200, 0, 0})});
    map.actor("StaticMeshActor", "Loose", {on("bBlockActors"), mesh(cube)});
    // The movers set no blocking flag. Unlike volumes and static mesh actors, they get a shape
    // from bCollideActors and usable geometry alone.
    map.actor("Mover", "MeshLift", {on("bCollideActors"), mesh(lift_mesh), at({0, 0, 500})});
    map.actor("Mover", "BrushLift", {on("bCollideActors"), brush(lift_brush), at({100, 0, 0})});
    // Its StaticMesh points at a brush rather than a mesh. The expected result is no shape at all,
    // so the valid Brush beside it is not used as a fallback.
    map.actor("Mover", "TexLift", {on("bCollideActors"), mesh(box_brush), brush(box_brush)});
    map.actor("Mover", "Idle", {brush(box_brush)});
    map.actor("Mover", "BlockLift", {on("bCollideActors"), mesh(block_mesh), map.float_tag("DrawScale", 2)});
    map.actor("Mover", "ZeroLift",
              {on("bCollideActors"), brush(lift_brush), zero_scale, map.float_tag("DrawScale", 0)});

    assets::TerrainInfoData grid;
    grid.grid_width = 3;
    grid.grid_height = 2;
    // Listed row by row, three to a row. Two rows of three enclose two cells, and each cell gives
    // two triangles.
    grid.vertices = {{0, 0, 0}, {10, 0, 0}, {20, 0, 1}, {0, 10, 0}, {10, 10, 2}, {20, 10, 0}};
    map.terrain("Grid", grid);
    assets::TerrainInfoData one_row = grid;
    one_row.grid_height = 1;
    map.terrain("OneRow", one_row);
    // Headers that claim billions of vertices over a list of six.
    assets::TerrainInfoData lying = grid;
    // With a width of about four billion, not even one row fits in six vertices, so no cell is
    // complete and nothing is added.
    lying.grid_width = lying.grid_height = std::numeric_limits<std::uint32_t>::max();
    map.terrain("Lying", lying);
    assets::TerrainInfoData tall = grid;
    // The width is right and only the height is false. The six vertices still hold two full rows,
    // so the same four triangles come out as for the plain grid.
    tall.grid_height = std::numeric_limits<std::uint32_t>::max();
    map.terrain("Tall", tall);
    return map;
  }

  ObjId actor(std::string_view name) {
    for (const ObjId a : objects_.actors) {
      if (world_.vm().db.name_text_or_bad(world_.vm().db.objects.at(a).name) == name) return a;
    }
    ADD_FAILURE() << "no actor " << name;
    return {};
  }

  // Makes a new world on each call, with the switches as they are at that moment; a test therefore
  // sets its switches first.
  CollisionWorld build() {
    return build_level_collision(world_.vm(), world_.package(), objects_.model, objects_.actors);
  }

  // Owner name of every primitive, run-length coded: "Wall x12".
  std::vector<std::string> primitive_runs(const CollisionWorld& world) {
    std::vector<std::string> runs;
    std::string last;
    std::size_t count = 0;
    // Adds nothing while the count is zero, so the first change of name leaves no empty run and a
    // world without primitives gives an empty list.
    auto flush = [&] {
      if (count) runs.push_back(last + " x" + std::to_string(count));
    };
    for (const CollisionPrimitive& p : world.primitives) {
      const std::string name =
          p.kind == kHitLevel ? "level" : std::string(world_.vm().db.name_text_or_bad(world_.vm().db.objects.at(p.owner).name));
      // A name that comes back later starts a new run, so triangles of two actors mixed together
      // would show up as extra entries.
      if (name != last) {
        flush();
        last = name;
        count = 0;
      }
      ++count;
    }
    // The loop writes a run only when the name changes, so the last one has to be written here.
    flush();
    return runs;
  }

  std::string name_of(ObjId id) { return std::string(world_.vm().db.name_text_or_bad(world_.vm().db.objects.at(id).name)); }

  // The order of these members matters. map_ must exist before world_ is built from it, and
  // level_model_ must come before world_ too: write_map assigns it during that construction, and a
  // later initializer would set it back to 0.
  CollisionMapWriter map_;
  ObjRef level_model_ = 0;
  CollisionMapWorld world_;
  LevelObjects objects_;
  // Holding each switch off keeps values from the surrounding environment from removing geometry
  // or adding lines to the captured output.
  SwitchScope stats_{"QV7_COLLISION_STATS", std::nullopt};
  SwitchScope debug_{"QV7_COLLISION_DEBUG", std::nullopt};
  SwitchScope mover_mesh_{"QV7_MOVER_MESH", std::nullopt};
  SwitchScope brush_polys_{"QV7_BRUSH_POLYS", std::nullopt};
  SwitchScope no_mover_{"QV7_NO_MOVER_COLLISION", std::nullopt};
  SwitchScope no_mesh_models_{"QV7_NO_MESH_MODELS", std::nullopt};
};

TEST_F(LevelCollisionTest, TheMapsActorsAreLiveInLevelOrder) {
  // Ten entries from LevelInfo0 to Loose plus six movers. The four terrains are not among the
  // actors.
  ASSERT_EQ(objects_.actors.size(), 16u);
  EXPECT_EQ(objects_.model, std::optional<package::ObjRef>(level_model_));
  ASSERT_TRUE(objects_.level_info.has_value());
  EXPECT_EQ(name_of(*objects_.level_info), "LevelInfo0");
  EXPECT_EQ(name_of(objects_.actors[1]), "Wall");
  EXPECT_EQ(script::arg_vector(world_.kit().get(actor("Wall"), "Location")), (Vec3{200, 0, 0}));
  EXPECT_EQ(script::object_name(world_.vm().db, actor("Wall")), "CollisionMap.TheLevel.Wall");
}

TEST_F(LevelCollisionTest, TheLevelModelWhenTheReferenceLeadsToOne) {
  EXPECT_NE(build().level_model, nullptr);
  // One node for each side of the level's box.
  EXPECT_EQ(build().level_model->nodes.size(), 6u);
  EXPECT_EQ(build_level_collision(world_.vm(), world_.package(), std::nullopt, objects_.actors).level_model, nullptr);
  // A reference to the Level itself, and ones past the tables.
  for (const package::ObjRef ref : {package::ObjRef{1}, package::ObjRef{100000}, package::ObjRef{-100000}}) {
    // A reference that leads to no model leaves level_model null; the build still returns a world.
    EXPECT_EQ(build_level_collision(world_.vm(), world_.package(), ref, objects_.actors).level_model, nullptr) << ref;
  }
}

TEST_F(LevelCollisionTest, EachActorContributesByItsCategoryInListOrderTerrainLast) {
  const CollisionWorld world = build();
  // Open does not block, PlainBrush is no Volume, Zero's triangles all
  // vanish, Loose does not collide; terrain: the 3 x 2 grid, nothing of
  // the one-row grid nor of the lying one, and the two cells of the tall
  // one that its six vertices hold.
  EXPECT_EQ(primitive_runs(world), (std::vector<std::string>{"Wall x12", "MeshVolume x12", "Crate x12", "Flat x12",
                                                             "ZeroVolume x12", "level x8"}));
  // Simple-collision models: the mesh volume's and the crate's, not Flat's
  // (both flags false) nor Zero's (its planes cannot be moved).
  ASSERT_EQ(world.bsp_models.size(), 2u);
  // The list position follows level order, so MeshVolume comes before Crate although both use the
  // same mesh.
  EXPECT_EQ(world.bsp_models[0].owner, actor("MeshVolume"));
  EXPECT_EQ(world.bsp_models[1].owner, actor("Crate"));
  EXPECT_EQ(world.model_use_flags.at(actor("Crate")).for_extent, true);
  EXPECT_EQ(world.model_use_flags.at(actor("Crate")).for_line, false);
  // Its box is the mesh's x 0..100 widened by 8: it reaches the cell left of 0.
  EXPECT_TRUE(world.model_grid.cells.contains(GridCell{-1, 0}));
  // The widened box starts at x = -8, which is in column -1. Column -2 would need it to reach
  // below -64.
  EXPECT_FALSE(world.model_grid.cells.contains(GridCell{-2, 0}));
  // The zero-scaled volume is unscaled, at its location.
  EXPECT_EQ(world.primitives[48].p0.x, -200);
  EXPECT_EQ(collision_actor_list(const_cast<CollisionWorld&>(world)),
            (std::vector<ObjId>{actor("Wall"), actor("MeshVolume"), actor("Crate"), actor("Flat"), actor("ZeroVolume")}));

  std::vector<std::string> mover_owners;
  for (const MeshCollisionModel& m : world.mesh_models) mover_owners.push_back(name_of(m.owner));
  // TexLift and Idle are missing: the first has no usable mesh, the second does not collide.
  EXPECT_EQ(mover_owners, (std::vector<std::string>{"MeshLift", "BrushLift", "BlockLift", "ZeroLift"}));
}

TEST_F(LevelCollisionTest, MoverModels) {
  const CollisionWorld world = build();
  ASSERT_EQ(world.mesh_models.size(), 4u);
  const MeshCollisionModel& mesh_lift = world.mesh_models[0];
  EXPECT_EQ(mesh_lift.primitives.size(), 12u);
  ASSERT_NE(mesh_lift.bsp, nullptr);
  EXPECT_TRUE(mesh_lift.bsp_for_extent);
  EXPECT_TRUE(mesh_lift.bsp_for_line);
  // The mesh spans z 0 to 8 and the mover stands at z = 500, so the stored bounds are already in
  // world space.
  EXPECT_EQ(mesh_lift.bounds_min, (Vec3{-32, -32, 500}));
  EXPECT_EQ(mesh_lift.bounds_max, (Vec3{32, 32, 508}));

  // The brush corner (-8, 0, 0) at Location (100, 0, 0).
  const MeshCollisionModel& brush_lift = world.mesh_models[1];
  // A brush supplies triangles but no solid model; the mesh lift above has both.
  EXPECT_EQ(brush_lift.bsp, nullptr);
  EXPECT_EQ(brush_lift.bounds_min, (Vec3{92, 0, 0}));
  EXPECT_EQ(brush_lift.bounds_max, (Vec3{108, 8, 8}));

  // The block mesh's own triangle and the wall along -y, all doubled.
  const MeshCollisionModel& block = world.mesh_models[2];
  // One triangle from the mesh and two for the added wall.
  ASSERT_EQ(block.primitives.size(), 3u);
  EXPECT_EQ(block.primitives[0].p1, (Vec3{8, 0, 0}));
  EXPECT_EQ(block.bounds_min, (Vec3{0, -240, 0}));
  // x and y reach 8 through the mesh's doubled corners, while z reaches 16 through the wall. The
  // lower bound's y of -240 also comes from the wall, at -120 before scaling.
  EXPECT_EQ(block.bounds_max, (Vec3{8, 8, 16}));
  EXPECT_EQ(block.primitives[1].p0, (Vec3{0, -18, 16}));
  EXPECT_EQ(block.primitives[2].p1, (Vec3{0, -240, 0}));

  // An all-zero scale and a zero draw scale leave the mover unscaled.
  EXPECT_EQ(world.mesh_models[3].bounds_min, (Vec3{-8, 0, 0}));
  EXPECT_EQ(world.mesh_models[3].bounds_max, (Vec3{8, 8, 8}));
}

TEST_F(LevelCollisionTest, SwitchesThatTakeGeometryAway) {
  {
    SwitchScope no_mover("QV7_NO_MOVER_COLLISION", "");
    SwitchScope stats("QV7_COLLISION_STATS", "");
    CollisionWorld world;
    const std::string out = captured_stderr([&] { world = build(); });
    EXPECT_TRUE(world.mesh_models.empty());
    // Both directions are checked: no mover may report a built shape, and a skipped mover must
    // still print its line, now with NONE.
    EXPECT_EQ(out.find("collision shape: built"), std::string::npos) << out;
    EXPECT_NE(out.find("mover CollisionMap.TheLevel.MeshLift collision shape: NONE\n"), std::string::npos) << out;
  }
  {
    SwitchScope no_models("QV7_NO_MESH_MODELS", "");
    const CollisionWorld world = build();
    EXPECT_TRUE(world.bsp_models.empty());
    // Five actors with 12 triangles each plus 8 from terrain, the same as without the switch.
    // Removing the solid models leaves the triangles alone.
    EXPECT_EQ(world.primitives.size(), 68u);
  }
}

TEST_F(LevelCollisionTest, StatisticsLines) {
  SwitchScope stats("QV7_COLLISION_STATS", "");
  const std::string out = captured_stderr([&] { (void)build(); });
  // Compares the whole output, so an extra line fails as well as a missing one. Zero has a
  // meshstats line but no meshmodel line, because its model could not be placed. Open and Loose
  // print nothing, while Idle is still reported as NONE.
  EXPECT_EQ(out,
            "volume CollisionMap.TheLevel.Wall collision: 12 triangles\n"
            "meshstats MeshVolume tris=0 model=true planes/slanted=Some((6, 0)) "
            "karma=boxes 1 spheres 0 cylinders 0 convexes 0\n"
            "meshmodel MeshVolume boxes=true lines=false\n"
            "meshstats Crate tris=0 model=true planes/slanted=Some((6, 0)) "
            "karma=boxes 1 spheres 0 cylinders 0 convexes 0\n"
            "meshmodel Crate boxes=true lines=false\n"
            "meshstats Flat tris=0 model=true planes/slanted=Some((6, 0)) karma=none\n"
            "meshstats Zero tris=0 model=true planes/slanted=Some((6, 0)) "
            "karma=boxes 1 spheres 0 cylinders 0 convexes 0\n"
            "volume CollisionMap.TheLevel.ZeroVolume collision: 12 triangles\n"
            "movermesh CollisionMap.TheLevel.LiftMesh tris=0 model_nodes=Some(6) simple boxes=true lines=true\n"
            "mover CollisionMap.TheLevel.MeshLift collision shape: built\n"
            "mover CollisionMap.TheLevel.BrushLift collision shape: built\n"
            "mover CollisionMap.TheLevel.TexLift collision shape: NONE\n"
            "mover CollisionMap.TheLevel.Idle collision shape: NONE\n"
            "movermesh CollisionMap.TheLevel.CR_Block_SM tris=1 model_nodes=None simple boxes=true lines=false\n"
            "mover CollisionMap.TheLevel.BlockLift collision shape: built\n"
            "mover CollisionMap.TheLevel.ZeroLift collision shape: built\n");
}

TEST_F(LevelCollisionTest, DebugLinesOfOneMeshActorAndOfMatchingMovers) {
  {
    // The filter ignores letter case, and the output repeats the spelling it was given rather than
    // the actor's name.
    SwitchScope debug("QV7_COLLISION_DEBUG", "cRATE");
    // Cube has no collision triangles, so that box keeps its starting values, the largest float as
    // minimum and its negative as maximum. The render triangles give the real extent.
    EXPECT_EQ(captured_stderr([&] { (void)build(); }),
              "collision debug cRATE: 0 collision tris bounds (Vec3(3.4028235e38, 3.4028235e38, 3.4028235e38), "
              "Vec3(-3.4028235e38, -3.4028235e38, -3.4028235e38)); 12 render tris bounds "
              "(Vec3(0.0, 0.0, 0.0), Vec3(100.0, 10.0, 10.0))\n");
  }
  {
    SwitchScope mover_mesh("QV7_MOVER_MESH", "BlockLift");
    // The filter names the mover but the line names its mesh. The triangle is printed after
    // scaling, 4 becoming 8, and the counts leave out the two wall triangles.
    EXPECT_EQ(captured_stderr([&] { (void)build(); }),
              "mover mesh CollisionMap.TheLevel.CR_Block_SM: 4 vertices, 1 render triangles, 1 collision triangles, "
              "scale [1, 1, 1] 2\n"
              "render tri (0,0,0) (8,0,0) (0,8,0)\n");
  }
}

// The low wall belongs to meshes whose own name is CR_Block_SM in any
// letter case, and to no other name ending in those letters.
TEST(MoverBlockMesh, TheWallFollowsTheMeshsOwnNameInAnyCase) {
  CollisionMapWriter map;
  // With a single triangle in the mesh, a count of 1 means no wall and 3 means the wall's two
  // triangles were added.
  const assets::StaticMeshData triangle = testing::mesh_data({{0, 0, 0}, {4, 0, 0}, {0, 4, 0}}, {0, 1, 2});
  struct Case {
    const char* mesh;
    std::size_t primitives;
  };
  const Case cases[] = {{"cr_BLOCK_sm", 3}, {"CR_BLOCK_SM", 3}, {"XCR_Block_SM", 1}, {"CR_Block_SMs", 1}};
  std::vector<ObjRef> meshes;
  // The meshes must all be written before the world is constructed from the map.
  for (const Case& c : cases) meshes.push_back(map.static_mesh(c.mesh, triangle));
  CollisionMapWorld world(map);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const ObjId mover = world.kit().add_actor("Mover", "Lift");
    world.kit().set(mover, "bCollideActors", script::Value::of_bool(true));
    world.kit().set(mover, "StaticMesh", script::Value::of_object(world.object(meshes[i])));
    // Builds the shape straight from a live actor, without a level build. The mover therefore
    // needs just the flag and the mesh set above.
    const std::optional<MeshCollisionModel> model = build_mover_collision_model(world.vm(), mover);
    ASSERT_TRUE(model.has_value()) << cases[i].mesh;
    EXPECT_EQ(model->primitives.size(), cases[i].primitives) << cases[i].mesh;
  }
}

TEST(MeshCollisionModel, KeepsFiniteTrianglesAndPlacesTheirBox) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // One sound triangle, one with a NaN corner and one with two equal corners. The last two reach
  // out to 100 and 60, so keeping either would also show in the radius and the bounds.
  const std::vector<Triangle> triangles = {{Vec3{-8, 0, 0}, Vec3{0, 4, 0}, Vec3{0, 0, 3}},
                                           {Vec3{nan, 0, 0}, Vec3{100, 0, 0}, Vec3{0, 100, 0}},
                                           {Vec3{50, 0, 0}, Vec3{50, 0, 0}, Vec3{60, 0, 0}}};
  MeshCollisionModel model = build_mesh_collision_model(ObjId{7}, triangles);
  ASSERT_EQ(model.primitives.size(), 1u);
  // Measured from the local origin, where (-8, 0, 0) is the farthest corner. From the middle of
  // the box it would be about 4.7.
  EXPECT_EQ(model.radius, 8);
  EXPECT_EQ(model.bounds_min, (Vec3{-8, 0, 0}));
  EXPECT_EQ(model.primitives[0].owner, ObjId{7});
  EXPECT_EQ(model.primitives[0].kind, kHitActor);
  core::Mat4 placement = core::kMat4Identity;
  // The translation sits in the fourth row, which is also where the inverse is read below.
  placement[3] = {100, 0, 0, 1};
  transform_mesh_bounds(model, placement);
  EXPECT_EQ(model.bounds_min, (Vec3{92, 0, 0}));
  // The centre is the moved local origin, the point the radius is measured from, and not the
  // middle of the box, which would be (96, 2, 1.5).
  EXPECT_EQ(model.centre, (Vec3{100, 0, 0}));
  EXPECT_EQ(model.world_to_local[3][0], -100);

  MeshCollisionModel empty = build_mesh_collision_model(ObjId{7}, {});
  transform_mesh_bounds(empty, placement);
  // Without triangles the box stays inverted, minimum above maximum, even after placement, so it
  // does not look like a real box at the mover's position.
  EXPECT_EQ(empty.bounds_min.x, std::numeric_limits<float>::max());
  EXPECT_EQ(empty.bounds_max.x, -std::numeric_limits<float>::max());
}

// Damaged copies of a whole map: cut short, or with bytes overwritten along
// the file. Each loads what it can and builds a collision world.
TEST(LevelCollisionDamage, DamagedMapsBuildWhatTheyCan) {
  testing::WorldKit kit;
  testing::add_collision_classes(kit);
  const std::vector<testing::DemoFile> library = kit.files();
  const testing::ByteVec good = testing::generated_collision_map({});
  std::vector<testing::ByteVec> damaged;
  constexpr std::size_t kCuts = 24;
  // Cuts at 1/25 to 24/25 of the length, so no copy is empty by design or complete.
  for (std::size_t i = 1; i <= kCuts; ++i) damaged.emplace_back(good.begin(), good.begin() + good.size() * i / (kCuts + 1));
  constexpr std::size_t kStrides = 24;
  for (std::size_t i = 0; i < kStrides; ++i) {
    testing::ByteVec bytes = good;
    // Every byte of a stretch set high: counts and sizes turn huge.
    const std::size_t from = bytes.size() * i / kStrides;
    // Overwrites 16 bytes at the start of each stretch and stops at the end of the file, which
    // matters when the last stretch is shorter than that.
    for (std::size_t k = from; k < std::min(bytes.size(), from + 16); ++k) bytes[k] = 0xFF;
    damaged.push_back(std::move(bytes));
  }
  std::size_t built = 0;
  for (const testing::ByteVec& bytes : damaged) {
    std::vector<testing::DemoFile> files = library;
    files.push_back({"Maps/CollisionMap.unr", bytes});
    // A new VM for each copy, so objects left from one damaged map cannot affect the next.
    testing::MemoryVm vm = testing::memory_vm(files);
    auto map = package::package_set_load(*vm.packages, testing::kCollisionMapPackage);
    // Refusing a damaged map when loading it is a valid outcome. For the others the test asks that
    // objects and collision world get built to the end; it does not look at the result.
    if (!map.ok()) continue;
    attach_world(*vm.vm, std::make_unique<World>());
    const LevelObjects objects = instantiate_map_objects(*vm.vm, *map);
    (void)build_level_collision(*vm.vm, *map, objects.model, objects.actors);
    // Counts the copies that got through the whole build. The minimum below keeps the test from
    // passing when nearly every copy is refused at loading.
    ++built;
  }
  // Most overwritten copies still parse.
  EXPECT_GT(built, kStrides / 2);
}

}  // namespace
}  // namespace qv7::world
