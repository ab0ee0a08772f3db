/*
 * Checks that the native answers true for an actor whose Location lies inside the volume's brush
 * model and false otherwise. A kit builds a map package, its exports are loaded as script objects,
 * and one of them becomes the volume's Brush. The first test varies how the brush is placed,
 * scaled and turned; the second varies what is given as brush, argument and calling object.
 * Results are compared as printed text, so a script error shows up as a mismatch instead of
 * passing for false.
 */
#include "world/natives/volume_encompasses.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "package/set.h"
#include "script/vm.h"
#include "support/collision_geometry.h"
#include "support/world_kit/collision_map.h"
#include "support/world_kit/natives_kit.h"

namespace qv7::world {
namespace {

using core::Vec3;
using script::ObjId;
using script::Value;
using testing::KitWorld;
using testing::ObjRef;
using testing::show_result;

constexpr std::string_view kMap = "Volumes";

// A map package holding two solid box models and a brush with polygons but
// no BSP nodes; its first export is the Level.
struct VolumeKit {
  testing::CollisionMapWriter map{std::string(kMap)};
  ObjRef cube = map.model("Cube", testing::bsp_box({-10, -10, -10}, {10, 10, 10}));
  ObjRef bar = map.model("Bar", testing::bsp_box({0, -5, -5}, {40, 5, 5}));  // 0..40 along x
  ObjRef outline = map.box_brush("Outline", {-10, -10, -10}, {10, 10, 10});
  static constexpr ObjRef kLevel = 1;
  // Has to follow the models above: members are initialised in declaration order, and build()
  // writes out the map, so a model added later would be absent from the package.
  KitWorld w = build(map);

  static KitWorld build(testing::CollisionMapWriter& map) {
    testing::ActorKit parts = testing::natives_kit_parts();
    parts.kit.add_file(map.file_path(), map.build());
    return testing::build_natives_world(parts);
  }

  ObjId export_object(ObjRef ref) {
    auto package = package::package_set_load(w.packages(), std::string(kMap));
    if (!package.ok()) ADD_FAILURE() << package.error().text();
    // Refs count exports from one while this lookup takes an index from zero, so kLevel, ref 1,
    // becomes index 0.
    return w.vm().db.object_for_export(**package, static_cast<std::size_t>(ref - 1));
  }
};

// In the last case the bar's 0..40 becomes -10..30 after PrePivot 10, then -20..60 after scale 2,
// and the yaw lays it along y, raised to z 100. So y -15 and 55 are inside while 65 and -25 are
// not. Points exactly on a face, such as x 110 and 90 for the cube at 100, count as outside.
TEST(VolumeEncompasses, PointsAgainstPlacedScaledAndTurnedBrushes) {
  VolumeKit k;
  KitWorld& w = k.w;
  const ObjId volume = w.add_actor("PhysicsVolume", "Volume0");
  const ObjId other = w.add_actor("Thing", "Other");
  const struct {
    const char* name;
    ObjRef brush;
    Vec3 location;
    float draw_scale;
    std::int32_t yaw;
    Vec3 pre_pivot;
    std::vector<std::pair<Vec3, bool>> points;
  } cases[] = {
      {"scale 0 counts as 1", k.cube, {100, 0, 0}, 0.0f, 0, {},
       {{{105, 0, 0}, true}, {{100, 9, -9}, true}, {{111, 0, 0}, false}, {{110, 0, 0}, false}, {{90, 0, 0}, false}}},
      {"scale 2", k.cube, {100, 0, 0}, 2.0f, 0, {},
       {{{119, 0, 0}, true}, {{100, -19, 19}, true}, {{121, 0, 0}, false}, {{120, 0, 0}, false}}},
      {"yaw 16384 turns x onto y", k.bar, {0, 0, 0}, 1.0f, 16384, {},
       {{{0, 30, 0}, true}, {{-4, 1, 0}, true}, {{30, 0, 0}, false}, {{0, -30, 0}, false}}},
      {"PrePivot moves the brush back", k.bar, {0, 0, 0}, 1.0f, 0, {10, 0, 0},
       {{{-5, 0, 0}, true}, {{29, 0, 0}, true}, {{31, 0, 0}, false}, {{-11, 0, 0}, false}}},
      {"all at once", k.bar, {0, 0, 100}, 2.0f, 16384, {10, 0, 0},
       {{{0, -15, 100}, true}, {{0, 55, 100}, true}, {{0, 65, 100}, false}, {{0, -25, 100}, false}}},
  };
  for (const auto& c : cases) {
    // One volume serves all the cases, so its five properties are written anew for each; one left
    // out would carry over from the case before.
    w.set(volume, "Brush", Value::of_object(k.export_object(c.brush)));
    w.set(volume, "Location", testing::vector_value(c.location));
    w.set(volume, "DrawScale", Value::of_float(c.draw_scale));
    w.set(volume, "Rotation", Value::rotator(0, c.yaw, 0));
    w.set(volume, "PrePivot", testing::vector_value(c.pre_pivot));
    for (const auto& [point, inside] : c.points) {
      w.set(other, "Location", testing::vector_value(point));
      std::vector<Value> args{Value::of_object(other)};
      EXPECT_EQ(show_result(w.vm(), native_volume_encompasses(w.vm(), volume, args)),
                inside ? "Bool(true)" : "Bool(false)")
          << c.name << " at " << point.x << ", " << point.y << ", " << point.z;
    }
  }
}

TEST(VolumeEncompasses, AnswersFalseForEverythingThatIsNotAPackagedModel) {
  VolumeKit k;
  KitWorld& w = k.w;
  const ObjId volume = w.add_actor("PhysicsVolume", "Volume0");
  const ObjId other = w.add_actor("Thing", "Other");
  const auto encompasses = [&](std::vector<Value> args, std::optional<ObjId> self) {
    return show_result(w.vm(), native_volume_encompasses(w.vm(), self, args));
  };
  const Value other_arg = Value::of_object(other);
  w.set(volume, "Brush", Value::of_object(k.export_object(k.cube)));
  // An actor without a Location is tested at the origin.
  w.set(other, "Location", Value());
  EXPECT_EQ(encompasses({other_arg}, volume), "Bool(true)");
  // The cube now spans x 40..60, so the origin falls outside it. The fallback is therefore the
  // world's origin, not the volume's own position.
  w.set(volume, "Location", testing::vector_value({50, 0, 0}));
  EXPECT_EQ(encompasses({other_arg}, volume), "Bool(false)");
  // Back around the origin, so that the false answers below can't come from distance.
  w.set(volume, "Location", testing::vector_value({0, 0, 0}));

  EXPECT_EQ(encompasses({}, volume), "Bool(false)");
  EXPECT_EQ(encompasses({Value::none_object()}, volume), "Bool(false)");
  // The number is the actor's own index, yet an Int is not accepted as a reference to it.
  EXPECT_EQ(encompasses({Value::of_int(other.index)}, volume), "Bool(false)");
  EXPECT_EQ(encompasses({other_arg}, std::nullopt), "Bool(false)");
  // A brush made at run time, one that is not a model, and none at all.
  w.set(volume, "Brush", Value::of_object(w.add_object("Thing", "MadeAtRunTime")));
  EXPECT_EQ(encompasses({other_arg}, volume), "Bool(false)");
  for (ObjRef not_a_solid_model : {k.outline, VolumeKit::kLevel}) {
    w.set(volume, "Brush", Value::of_object(k.export_object(not_a_solid_model)));
    EXPECT_EQ(encompasses({other_arg}, volume), "Bool(false)");
  }
  w.set(volume, "Brush", Value::none_object());
  EXPECT_EQ(encompasses({other_arg}, volume), "Bool(false)");

  // Comes last because a missing world is an error, not false, and would mask the answers checked
  // above.
  w.detach_world();
  EXPECT_EQ(encompasses({other_arg}, volume), "error: no world loaded");
}

}  // namespace
}  // namespace qv7::world
