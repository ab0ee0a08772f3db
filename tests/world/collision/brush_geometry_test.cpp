/*
 * Tests the geometry read from an actor's brush. brush_polygons follows the Brush property to a
 * model's polys and gives them as triangles, moved by the pivot and scaled; volume_bounds gives
 * the axis-aligned box of a static volume, scaled and turned with its actor. Both give nothing
 * when the brush does not lead to polys. The fixture writes a few brushes into a map, and each
 * test points actors at them. The last test covers the QV7_BRUSH_POLYS switch, which lists the
 * polys on stderr as they are read.
 */
#include "world/collision/brush_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "script/objects.h"
#include "script/value.h"
#include "world/collision/collision_map_fixture.h"

namespace qv7::world {
namespace {

using core::Vec3;
using script::ObjId;
using script::Value;

// Normal and flags matter only to the listing test; the triangles expected here come from the
// vertices alone.
assets::Poly poly_of(std::vector<Vec3> vertices, Vec3 normal = {0, 0, 1}, std::uint32_t flags = 0) {
  assets::Poly p;
  p.vertices = std::move(vertices);
  p.normal = normal;
  p.poly_flags = flags;
  return p;
}

// Corners of a 4 by 4 square at z = 0, counter-clockwise seen from above.
const Vec3 kP{0, 0, 0}, kQ{4, 0, 0}, kR{4, 4, 0}, kS{0, 4, 0};

class BrushGeometryTest : public ::testing::Test {
 protected:
  // write_map needs map_ and the ObjRef members already initialised, so world_ has to be declared
  // after them.
  BrushGeometryTest() : map_(), world_(write_map(map_)) {}

  CollisionMapWriter& write_map(CollisionMapWriter& map) {
    quad_ = map.brush("Quad", {poly_of({kP, kQ, kR, kS})});
    pivot_ = map.brush("Pivot", {poly_of({{20, 4, 0}, {0, 0, 0}, {0, 4, 0}})});
    slab_ = map.box_brush("Slab", {0, 0, 0}, {10, 2, 2});
    // Polys with too few vertices to fan, and one without any.
    listed_ = map.brush("Listed", {poly_of({{1, 2, 3}, {-1, 5, 0.5f}, {2, 2, 2}}, {0.5f, -0.25f, 1}, 0x108),
                                   poly_of({{1, 1, 1}, {2, 2, 2}}), poly_of({}, {0, 0, -1}, 0)});
    no_polys_ = map.model("NoPolys", {});
    // A polygon list placed in the map with no model around it, for the case where Brush names the
    // wrong kind of object.
    lone_polys_ = map.plain("Polys", "LonePolys");
    return map;
  }

  ObjId actor_with_brush(std::string_view cls, std::string_view name, ObjRef brush) {
    const ObjId actor = world_.kit().add_actor(cls, name);
    world_.kit().set(actor, "Brush", Value::of_object(world_.object(brush)));
    return actor;
  }

  CollisionMapWriter map_;
  ObjRef quad_ = 0, pivot_ = 0, slab_ = 0, listed_ = 0, no_polys_ = 0, lone_polys_ = 0;
  CollisionMapWorld world_;
  // Unsets the switch for the whole test, so a value in the surrounding environment cannot turn
  // the listing on. The scopes opened inside a test override it and give way to it again when they
  // end.
  SwitchScope no_listing_{"QV7_BRUSH_POLYS", std::nullopt};
};

TEST_F(BrushGeometryTest, PolysBecomeFansAfterPivotAndScale) {
  const ObjId quad = actor_with_brush("Brush", "QuadBrush", quad_);
  // Each triangle of the fan starts at the first vertex, so a poly of n vertices gives n - 2 of
  // them, here 2 from 4.
  EXPECT_EQ(brush_polygons(world_.vm(), quad, {1, 1, 1}, 1.0f),
            (std::vector<Triangle>{{kP, kQ, kR}, {kP, kR, kS}}));

  const ObjId pivoted = actor_with_brush("Brush", "PivotBrush", pivot_);
  world_.kit().set(pivoted, "PrePivot", Value::vector(10, 0, 0));
  // The factors are 2 * 0.5 = 1 along x and 1 * 0.5 along y. Vertex (20, 4, 0) less the pivot 10
  // gives (10, 2, 0), and (0, 0, 0) gives (-10, 0, 0).
  const auto triangles = brush_polygons(world_.vm(), pivoted, {2, 1, 1}, 0.5f);
  ASSERT_TRUE(triangles.has_value());
  ASSERT_EQ(triangles->size(), 1u);
  EXPECT_EQ((*triangles)[0][0], (Vec3{10, 2, 0}));
  EXPECT_EQ((*triangles)[0][1], (Vec3{-10, 0, 0}));

  // Polys of fewer than three vertices give nothing; the list may be empty.
  const ObjId listed = actor_with_brush("Brush", "ListedBrush", listed_);
  // Only the first poly, with exactly three vertices, gives a triangle; those with two and none
  // are skipped without failing the brush.
  EXPECT_EQ(brush_polygons(world_.vm(), listed, {1, 1, 1}, 1.0f)->size(), 1u);
}

TEST_F(BrushGeometryTest, BrushesThatDoNotLeadToPolysGiveNone) {
  // Of class Brush but created at run time, so it has no package data to read polys from.
  const ObjId plain = world_.kit().add_object("Brush", "NotFromAPackage");
  struct Case {
    const char* what;
    std::optional<Value> brush;
  };
  // The third case passes the index of a good brush as a plain int: the value must be an object
  // reference, the right number is not enough.
  const Case cases[] = {
      {"no brush", std::nullopt},
      {"an unset object", Value::none_object()},
      {"not an object", Value::of_int(static_cast<std::int32_t>(world_.object(quad_).index))},
      {"an object of no package", Value::of_object(plain)},
      {"a polygon list, not a model", Value::of_object(world_.object(lone_polys_))},
      {"a model without polys", Value::of_object(world_.object(no_polys_))},
  };
  for (const Case& c : cases) {
    const ObjId actor = world_.kit().add_actor("BlockingVolume", c.what);
    // A static BlockingVolume otherwise qualifies, so volume_bounds can only be refusing because
    // of the brush.
    world_.kit().set(actor, "bStatic", Value::of_bool(true));
    if (c.brush) world_.kit().set(actor, "Brush", *c.brush);
    EXPECT_FALSE(brush_polygons(world_.vm(), actor, {1, 1, 1}, 1.0f).has_value()) << c.what;
    EXPECT_FALSE(volume_bounds(world_.vm(), actor).has_value()) << c.what;
  }
}

TEST_F(BrushGeometryTest, VolumeBoundsOfStaticVolumes) {
  struct Case {
    const char* cls;
    bool is_static;
    std::optional<Value> scale3d;
    float draw_scale;
    std::int32_t yaw;
    std::optional<CollisionBox> box;
  };
  // The brush's own box, expected wherever the scale counts as 1.
  const CollisionBox slab{{0, 0, 0}, {10, 2, 2}};
  // Both scales multiply: (2, 1, 0.5) times 3 is (6, 3, 1.5), which turns (10, 2, 2) into (60, 6,
  // 3). An all-zero DrawScale3D counts as unscaled here, whereas static_mesh_collision takes it as
  // zero.
  const Case cases[] = {
      {"BlockingVolume", true, std::nullopt, 1, 0, slab},
      {"BlockingVolume", false, std::nullopt, 1, 0, std::nullopt},
      // An all-zero scale and a zero draw scale are unscaled.
      {"BlockingVolume", true, Value::vector(0, 0, 0), 0, 0, slab},
      // A scale that is not three members is unscaled too.
      {"BlockingVolume", true, Value::of_struct({Value::of_float(2), Value::of_float(2)}), 1, 0, slab},
      {"BlockingVolume", true, Value::vector(2, 1, 0.5f), 3, 0, CollisionBox{{0, 0, 0}, {60, 6, 3}}},
      // Several classes down from Volume still qualifies; an unrelated class never.
      {"DeepVolume", true, std::nullopt, 1, 0, slab},
      {"StaticMeshActor", true, std::nullopt, 1, 0, std::nullopt},
      {"Brush", true, std::nullopt, 1, 0, std::nullopt},
  };
  for (const Case& c : cases) {
    const ObjId actor = actor_with_brush(c.cls, "Slab", slab_);
    world_.kit().set(actor, "bStatic", Value::of_bool(c.is_static));
    if (c.scale3d) world_.kit().set(actor, "DrawScale3D", *c.scale3d);
    world_.kit().set(actor, "DrawScale", Value::of_float(c.draw_scale));
    const std::optional<CollisionBox> box = volume_bounds(world_.vm(), actor);
    // Checks that box and expectation agree on having a value, so the loop can move on when there
    // is none and read both when there is.
    ASSERT_EQ(box.has_value(), c.box.has_value()) << c.cls << " static " << c.is_static;
    if (!box) continue;
    EXPECT_EQ(box->min, c.box->min) << c.cls;
    EXPECT_EQ(box->max, c.box->max) << c.cls;
  }
}

TEST_F(BrushGeometryTest, AQuarterTurnOfYawTurnsTheBoxOntoY) {
  const ObjId actor = actor_with_brush("BlockingVolume", "Turned", slab_);
  world_.kit().set(actor, "bStatic", Value::of_bool(true));
  world_.kit().set(actor, "Location", Value::vector(0, 0, 0));
  world_.kit().set(actor, "Rotation", Value::rotator(0, 16384, 0));
  // The quarter turn takes (x, y) to (-y, x): the length 0 to 10 now lies along y, and the width 0
  // to 2 becomes -2 to 0 along x. The smallest corner is therefore not the old one turned, and the
  // bounds have to be taken from the turned corners.
  const std::optional<CollisionBox> box = volume_bounds(world_.vm(), actor);
  ASSERT_TRUE(box.has_value());
  EXPECT_NEAR(box->min.y, 0, 1e-5f);
  EXPECT_NEAR(box->max.y, 10, 1e-5f);
  EXPECT_NEAR(box->min.x, -2, 1e-5f);
  EXPECT_NEAR(box->max.x, 0, 1e-5f);
  EXPECT_NEAR(box->max.z, 2, 1e-5f);
}

TEST_F(BrushGeometryTest, TheSwitchListsThePolysOfMatchingBrushes) {
  const ObjId listed = actor_with_brush("Brush", "ListedBrush", listed_);
  const ObjId quad = actor_with_brush("Brush", "QuadBrush", quad_);
  // lo and hi are the smallest and largest coordinates over a poly's vertices: (1, 2, 3), (-1, 5,
  // 0.5) and (2, 2, 2) give [-1, 2, 0.5] and [2, 5, 3]. A poly without vertices keeps the starting
  // values, the largest float for lo and its negative for hi. Polys too short for a triangle are
  // listed as well.
  const std::string listing =
      "brush poly 0: 3 verts normal (0.50,-0.25,1.00) flags 0x108 lo [-1, 2, 0.5] hi [2, 5, 3]\n"
      "brush poly 1: 2 verts normal (0.00,0.00,1.00) flags 0x0 lo [1, 1, 1] hi [2, 2, 2]\n"
      "brush poly 2: 0 verts normal (0.00,0.00,-1.00) flags 0x0 "
      "lo [340282350000000000000000000000000000000, 340282350000000000000000000000000000000, "
      "340282350000000000000000000000000000000] "
      "hi [-340282350000000000000000000000000000000, -340282350000000000000000000000000000000, "
      "-340282350000000000000000000000000000000]\n";
  {
    // Empty: every brush read is listed.
    SwitchScope on("QV7_BRUSH_POLYS", "");
    // Scaled by 2 and 3, yet the text is the same as for scale 1 below: the listing shows the
    // vertices as stored in the brush.
    EXPECT_EQ(captured_stderr([&] { (void)brush_polygons(world_.vm(), listed, {2, 2, 2}, 3.0f); }), listing);
  }
  {
    // A suffix of the actor's name, byte for byte.
    SwitchScope on("QV7_BRUSH_POLYS", "edBrush");
    EXPECT_EQ(captured_stderr([&] { (void)brush_polygons(world_.vm(), listed, {1, 1, 1}, 1.0f); }), listing);
    // "QuadBrush" ends in "adBrush", so it does not match and prints nothing.
    EXPECT_EQ(captured_stderr([&] { (void)brush_polygons(world_.vm(), quad, {1, 1, 1}, 1.0f); }), "");
  }
  {
    // Differs from the name's ending only in the case of the b, which is enough to miss.
    SwitchScope on("QV7_BRUSH_POLYS", "edbrush");
    EXPECT_EQ(captured_stderr([&] { (void)brush_polygons(world_.vm(), listed, {1, 1, 1}, 1.0f); }), "");
  }
  // With the inner scopes gone the switch is unset again, and the same brush prints nothing: it is
  // read on each call, not remembered from the first.
  EXPECT_EQ(captured_stderr([&] { (void)brush_polygons(world_.vm(), listed, {1, 1, 1}, 1.0f); }), "");
}

}  // namespace
}  // namespace qv7::world
