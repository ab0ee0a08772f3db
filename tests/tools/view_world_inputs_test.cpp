// What the play view takes from the running world: the static inputs (water,
// static-mesh placements, terrain layers), the lights and zone ambients, and
// the static-mesh actor filter, over a builder world whose actors are set
// case by case.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "assets/loader.h"
#include "package/set.h"
#include "script/value.h"
#include "support/material_package.h"
#include "support/world_kit/view_kit.h"
#include "support/world_kit/world_kit.h"
#include "tool_harness.h"
#include "view/light_gathering.h"
#include "view/static_inputs.h"
#include "view/static_mesh_filter.h"
#include "world/lib/property_access.h"

namespace qv7::view {
namespace {

using script::ObjId;
using script::Value;
using T = testing::PropertyType;

// Eight more than the 32 layer slots that reach the terrain inputs, so TerrainLayers can write a
// good layer to slot 32 and show that it is left out.
constexpr uint16_t kLayerSlots = 40;

// An Actor with the viewer's properties, the zone, water, terrain and
// static-mesh classes, and Textures/Skins.utx with Red (export 0) and Blue
// (export 1).
testing::KitWorld inputs_world() {
  testing::WorldKit kit;
  const testing::ViewKitClasses view = testing::add_view_classes(kit, kLayerSlots);
  // Declared on Actor so that any class of this world can carry it. It is a dynamic array of
  // objects, of which the water cases use the first entry.
  kit.add_property(kit.actor, {.name = "Skins", .type = T::Array,
                               .inner = {testing::kit_field("Skins", T::Object, kit.object)}});
  // Derives from the kit's zone class, so a sky zone is gathered among the zone ambients.
  // ZoneAmbients relies on that, and on the sky zone being kept out of the mean.
  kit.add_class({.name = "SkyZoneInfo", .super = view.zone});
  const auto fluid = kit.add_class({.name = "FluidSurfaceInfo"});
  // The sizes are declared Int and the spacing and tiling Float. The water cases also store other
  // kinds of value in them, to pin down how a mismatched value is read.
  for (const char* name : {"FluidXSize", "FluidYSize"}) kit.add_property(fluid, testing::kit_field(name, T::Int));
  for (const char* name : {"FluidGridSpacing", "UTiles", "VTiles"}) {
    kit.add_property(fluid, testing::kit_field(name, T::Float));
  }
  // These two classes differ in nothing but their name, so a placement refused for one and made
  // for the other can only come from the class check. Statue also serves as the ordinary actor in
  // the light and filter tests.
  kit.add_class({.name = "StaticMeshActor"});
  kit.add_class({.name = "Statue"});

  testing::MaterialPackageWriter skins;
  // The order of the names fixes the export indexes, which skin(), kRed and kBlue depend on.
  // Swapping or inserting a name shifts them all.
  for (const char* name : {"Red", "Blue"}) {
    skins.add_texture({.name = name, .format = testing::kFormatRgba8, .width = 1, .height = 1,
                       .pixels = {1, 2, 3, 255}});
  }
  kit.add_file("Textures/Skins.utx", skins.build().bytes);
  return kit.build();
}

// Public: the case tables' setters reach the world through the fixture.
class WorldInputsTest : public ::testing::Test {
 public:
  script::Vm& vm() { return world_.vm(); }

  // An actor of the map package "arena" (as the object table stores it) at
  // that export index.
  ObjId map_actor(std::string_view class_name, uint32_t export_index, std::string_view package = "arena") {
    const ObjId id = world_.add_actor(class_name, fmt_name(export_index));
    // The export key marks an actor as part of the map, and its index is the key under which
    // placements, terrain layers and lights are looked up. The package name is stored exactly as
    // given, which lets tests try "Arena" against the default "arena".
    vm().db.objects.at(id).export_key =
        script::PackageKey{std::make_shared<const std::string>(package), export_index};
    return id;
  }
  // Gives the actor no export key of its own, in contrast to map_actor. That is the difference the
  // tests use to stand for an actor made during play.
  ObjId spawned(std::string_view class_name) { return world_.add_actor(class_name, "Spawned"); }
  static std::string fmt_name(uint32_t index) { return "Actor" + std::to_string(index); }

  // The object of a texture export of Skins; `Gone` names a package that is
  // not in the folder.
  Value skin(uint32_t export_index) {
    return Value::of_object(testing::package_export_object(world_, "Skins", export_index));
  }
  Value gone() { return Value::of_object(testing::object_of_missing_package(world_, "Statue")); }

  // Must stay declared before loader_: members are built in this order, and loader_ is built from
  // this world's packages.
  testing::KitWorld world_ = inputs_world();
  assets::Loader loader_{world_.packages()};
};

// The package part is lower case although the file is Skins.utx, because the keys in the built
// inputs are expected with a lower-case package name.
const assets::AssetKey kRed{"skins", 0};
const assets::AssetKey kBlue{"skins", 1};

TEST_F(WorldInputsTest, WaterSurfaces) {
  // Each case starts from one water actor whose first skin is Red, then changes it through `set`.
  // An empty `set` leaves it alone, and an empty `expected` means that no surface may come out.
  struct Case {
    const char* what;
    std::function<void(WorldInputsTest&, ObjId)> set;
    bool spawned = false;
    std::optional<render::FluidSurface> expected{};
  };
  // Fields other than the texture keep the defaults of FluidSurface, so the plain cases also check
  // that an actor with nothing set yields those defaults.
  render::FluidSurface plain{.texture = kRed};
  // Edits a copy of `plain`, so each expectation names just the fields that differ from the
  // defaults.
  auto with = [&](std::function<void(render::FluidSurface&)> f) {
    render::FluidSurface s = plain;
    f(s);
    return std::optional<render::FluidSurface>(s);
  };
  const Case cases[] = {
      {"plain", {}, false, plain},
      {"spawned during play", {}, true, plain},
      {"hidden", [](auto& t, ObjId a) { t.world_.set(a, "bHidden", Value::of_bool(true)); }},
      {"destroyed", [](auto& t, ObjId a) { t.vm().db.objects.at(a).destroyed = true; }},
      {"no skins", [](auto& t, ObjId a) { t.world_.set(a, "Skins", Value::of_array({})); }},
      {"first skin not an object",
       [](auto& t, ObjId a) { t.world_.set(a, "Skins", Value::of_array({Value::of_int(1), t.skin(0)})); }},
      {"first skin without a texture",
       [](auto& t, ObjId a) { t.world_.set(a, "Skins", Value::of_array({t.gone(), t.skin(0)})); }},
      {"sizes, tiling, spacing and yaw",
       [](auto& t, ObjId a) {
         t.world_.set(a, "Skins", Value::of_array({t.skin(1)}));
         // A negative size is not taken over: x_size is missing from the changes below, so the
         // default is expected.
         t.world_.set(a, "FluidXSize", Value::of_int(-5));
         // A Float in an Int property is still read, with its fraction cut off: 3.7 gives 3.
         t.world_.set(a, "FluidYSize", Value::of_float(3.7f));
         // Tiling of 0 here and of -2 on the next line both count as unset, as does the empty
         // spacing value after them. All three are expected at their defaults.
         t.world_.set(a, "UTiles", Value::of_float(0));
         t.world_.set(a, "VTiles", Value::of_float(-2));
         t.world_.set(a, "FluidGridSpacing", Value());
         // The yaw is the middle member. The 100 and 200 around it differ from it, so reading the
         // wrong member would show.
         t.world_.set(a, "Rotation", Value::rotator(100, 16384, 200));
         t.world_.set(a, "Location", Value::vector(1, 2, 3));
       },
       false, with([](auto& s) {
         s.texture = kBlue;
         s.y_size = 3;
         s.yaw = 16384;
         s.location = {1, 2, 3};
       })},
      {"sizes and tiling as given",
       [](auto& t, ObjId a) {
         t.world_.set(a, "FluidXSize", Value::of_int(7));
         t.world_.set(a, "FluidYSize", Value::of_int(5));
         t.world_.set(a, "UTiles", Value::of_float(3));
         t.world_.set(a, "VTiles", Value::of_float(0.5f));
         t.world_.set(a, "FluidGridSpacing", Value::of_float(32));
       },
       false, with([](auto& s) {
         s.x_size = 7;
         s.y_size = 5;
         s.u_tiles = 3;
         s.v_tiles = 0.5f;
         s.grid_spacing = 32;
       })},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases share one world, so the actor of the case before has to go or it would add a
    // second surface.
    world_.world().actors.clear();
    const ObjId water = c.spawned ? spawned("FluidSurfaceInfo") : map_actor("FluidSurfaceInfo", 4);
    world_.set(water, "Skins", Value::of_array({skin(0)}));
    if (c.set) c.set(*this, water);
    const render::StaticWorldInputs inputs = build_static_batches(vm(), loader_, "Arena", false);
    // An assertion rather than an expectation, since the code below indexes the first surface.
    ASSERT_EQ(inputs.fluid_surfaces.size(), c.expected ? 1u : 0u);
    if (!c.expected) continue;
    const render::FluidSurface& got = inputs.fluid_surfaces[0];
    EXPECT_EQ(got.texture, c.expected->texture);
    EXPECT_EQ(got.x_size, c.expected->x_size);
    EXPECT_EQ(got.y_size, c.expected->y_size);
    EXPECT_EQ(got.u_tiles, c.expected->u_tiles);
    EXPECT_EQ(got.v_tiles, c.expected->v_tiles);
    EXPECT_EQ(got.grid_spacing, c.expected->grid_spacing);
    EXPECT_EQ(got.yaw, c.expected->yaw);
    EXPECT_EQ(got.location, c.expected->location);
  }
}

TEST_F(WorldInputsTest, StaticMeshPlacements) {
  // Each case changes an actor that would otherwise be placed with mesh Blue, so an empty
  // `expected` shows that this one change is enough to keep it out.
  struct Case {
    const char* what;
    const char* class_name;
    std::function<void(WorldInputsTest&, ObjId)> set;
    std::optional<render::StaticMeshPlacement> expected{};
  };
  const render::StaticMeshPlacement plain{.mesh = kBlue};
  auto with = [&](float scale, core::Vec3 scale_3d) {
    render::StaticMeshPlacement p = plain;
    p.draw_scale = scale;
    p.draw_scale_3d = scale_3d;
    return std::optional<render::StaticMeshPlacement>(p);
  };
  auto set = [](const char* name, Value v) {
    // Captures name and value by copy, because the returned setter runs long after this call has
    // ended.
    return [name, v](WorldInputsTest& t, ObjId a) { t.world_.set(a, name, v); };
  };
  // DrawType is read as a byte: 264 - 256 = 8, the same as the common setup below, so that case is
  // placed. A missing mesh package and a null mesh both leave the actor out.
  const Case cases[] = {
      {"any other class", "Statue", {}, plain},
      {"a StaticMeshActor", "StaticMeshActor", {}, std::nullopt},
      {"DrawType 264 as an Int", "Statue", set("DrawType", Value::of_int(264)), plain},
      {"DrawType 2", "Statue", set("DrawType", Value::of_byte(2)), std::nullopt},
      {"not static", "Statue", set("bStatic", Value::of_bool(false)), std::nullopt},
      {"hidden", "Statue", set("bHidden", Value::of_bool(true)), std::nullopt},
      {"specially hidden", "Statue", set("bSpecialHidden", Value::of_bool(true)), std::nullopt},
      {"mesh package missing", "Statue", [](auto& t, ObjId a) { t.world_.set(a, "StaticMesh", t.gone()); },
       std::nullopt},
      {"no mesh", "Statue", set("StaticMesh", Value::of_object(std::nullopt)), std::nullopt},
      {"DrawScale 0, DrawScale3D all 0", "Statue",
       [](auto& t, ObjId a) {
         // A zero DrawScale is read as 1. A DrawScale3D is replaced by ones if all three axes are
         // zero, so this actor comes out at its plain size.
         t.world_.set(a, "DrawScale", Value::of_float(0));
         t.world_.set(a, "DrawScale3D", Value::vector(0, 0, 0));
       },
       with(1, {1, 1, 1})},
      {"DrawScale 0.5, DrawScale3D one axis", "Statue",
       [](auto& t, ObjId a) {
         t.world_.set(a, "DrawScale", Value::of_float(0.5f));
         // One axis other than zero is enough for the vector to be taken as it stands, so the
         // zeros in X and Z survive and (0, 2, 0) is expected.
         t.world_.set(a, "DrawScale3D", Value::vector(0, 2, 0));
       },
       with(0.5f, {0, 2, 0})},
      {"DrawScale3D not a struct", "Statue", set("DrawScale3D", Value::of_int(3)), with(1, {1, 1, 1})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    world_.world().actors.clear();
    const ObjId actor = map_actor(c.class_name, 9);
    // This value, bStatic and a mesh that can be found are what a placement needs. They are set
    // before the case's own change, which may overwrite them.
    world_.set(actor, "DrawType", Value::of_byte(8));
    world_.set(actor, "bStatic", Value::of_bool(true));
    world_.set(actor, "StaticMesh", skin(1));
    world_.set(actor, "PrePivot", Value::vector(4, 5, 6));
    if (c.set) c.set(*this, actor);
    const render::StaticWorldInputs inputs = build_static_batches(vm(), loader_, "arena", false);
    ASSERT_EQ(inputs.static_mesh_placements.size(), c.expected ? 1u : 0u);
    if (!c.expected) continue;
    // Placements are keyed by the actor's export index, here the 9 given to map_actor, and not by
    // position.
    const render::StaticMeshPlacement& got = inputs.static_mesh_placements.at(9);
    EXPECT_EQ(got.mesh, c.expected->mesh);
    EXPECT_EQ(got.draw_scale, c.expected->draw_scale);
    EXPECT_EQ(got.draw_scale_3d, c.expected->draw_scale_3d);
    EXPECT_EQ(got.pre_pivot, (core::Vec3{4, 5, 6}));
  }
  // Actors made during play are never placed.
  world_.world().actors.clear();
  const ObjId made = spawned("Statue");
  world_.set(made, "DrawType", Value::of_byte(8));
  world_.set(made, "bStatic", Value::of_bool(true));
  world_.set(made, "StaticMesh", skin(1));
  EXPECT_TRUE(build_static_batches(vm(), loader_, "arena", false).static_mesh_placements.empty());
}

TEST_F(WorldInputsTest, TerrainLayers) {
  const ObjId terrain = map_actor("TerrainInfo", 3);
  // A terrain with no layers set. It must still get an entry of its own, holding an empty list.
  const ObjId bare = map_actor("TerrainInfo", 5);
  (void)bare;
  // The elements of Layers lie in consecutive slots from this one on. `put` below reaches element
  // i by adding i, which would write to the wrong property if the lookup had failed.
  const world::PropertySlot layers = world::find_property(vm(), terrain, "Layers");
  ASSERT_TRUE(layers.found);
  auto row = [](float a, float b, float c, float d) {
    return Value::of_struct({Value::of_float(a), Value::of_float(b), Value::of_float(c), Value::of_float(d)});
  };
  // Builds a layer struct as the reader expects it: texture at member 0, alpha map at 1 and matrix
  // at 9. Without a matrix the struct ends after two members, which must be read as a zero matrix.
  auto layer = [&](Value texture, Value alpha, std::optional<Value> matrix) {
    std::vector<Value> members = {std::move(texture), std::move(alpha)};
    if (matrix) {
      while (members.size() < 9) members.push_back(Value::of_int(0));
      // Members 2 to 8 have been filled with zero Ints by now, so the matrix lands at index 9.
      members.push_back(*matrix);
    }
    return Value::of_struct(std::move(members));
  };
  // Writes the slot directly, so nothing here stops an index at 32; the array has 40 slots, which
  // leaves room for it.
  auto put = [&](uint64_t i, Value v) { world::set_property_slot(vm(), terrain, {true, layers.slot + i}, std::move(v)); };
  // Two rows, then a row that is no struct: rows 2 and 3 stay zero.
  put(0, layer(skin(0), skin(1), Value::of_struct({row(1, 2, 3, 4), row(5, 6, 7, 8), Value::of_int(9)})));
  put(1, layer(gone(), skin(1), std::nullopt));            // no texture: left out
  put(2, layer(skin(1), Value::of_int(1), Value::of_int(7)));  // no alpha map, matrix not a struct
  put(3, Value::of_int(4));
  put(31, layer(skin(0), gone(), std::nullopt));  // the last slot read
  put(32, layer(skin(1), skin(0), std::nullopt));  // past the first 32 slots
  const render::StaticWorldInputs inputs = build_static_batches(vm(), loader_, "arena", false);

  ASSERT_EQ(inputs.terrain_layers.size(), 2u);
  EXPECT_TRUE(inputs.terrain_layers.at(5).empty());
  const std::vector<render::TerrainLayerInput>& got = inputs.terrain_layers.at(3);
  // Of the six slots written, 0, 2 and 31 give a layer. The list is packed, so got[1] comes from
  // slot 2 and got[2] from slot 31.
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].texture, kRed);
  EXPECT_EQ(got[0].alpha_map, kBlue);
  // The rows follow one another in the flat array. The eight values not listed are zero, which
  // stands for rows 2 and 3.
  EXPECT_EQ(got[0].matrix, (std::array<float, 16>{1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(got[1].texture, kBlue);
  EXPECT_EQ(got[1].alpha_map, std::nullopt);
  EXPECT_EQ(got[1].matrix, (std::array<float, 16>{}));
  EXPECT_EQ(got[2].texture, kRed);
  EXPECT_EQ(got[2].alpha_map, std::nullopt);
}

TEST_F(WorldInputsTest, LightColoursRadiiAndSuns) {
  struct Case {
    const char* what;
    std::function<void(WorldInputsTest&, ObjId)> set;
    std::optional<core::Vec3> color{};  // none: no light
    // The results fit 25 * (LightRadius + 1): a value of 3 gives 25 * 4 = 100, and a missing value
    // counts as 0 and gives 25.
    float radius = 25;
  };
  // Saturation runs backwards here: 0 is the full colour and 255 is white. Brightness is divided
  // by 255 and not capped, so 510 gives 2 in each channel.
  auto bytes = [](uint8_t hue, uint8_t saturation, float brightness) {
    return [=](WorldInputsTest& t, ObjId a) {
      t.world_.set(a, "LightHue", Value::of_byte(hue));
      t.world_.set(a, "LightSaturation", Value::of_byte(saturation));
      t.world_.set(a, "LightBrightness", Value::of_float(brightness));
    };
  };
  // Hue goes round in 255 steps: 85 is a third of the way, pure green, and 255 is back at red.
  // LightType is read as a byte, so 256 becomes 0 and the actor is no light.
  const Case cases[] = {
      {"red", bytes(0, 0, 255), core::Vec3{1, 0, 0}},
      {"white", bytes(0, 255, 255), core::Vec3{1, 1, 1}},
      {"green", bytes(85, 0, 255), core::Vec3{0, 1, 0}},
      {"hue 255", bytes(255, 0, 255), core::Vec3{1, 0, 0}},
      {"twice as bright", bytes(0, 255, 510), core::Vec3{2, 2, 2}},
      {"dark", bytes(0, 0, 0), std::nullopt},
      {"LightType 256", [](auto& t, ObjId a) { t.world_.set(a, "LightType", Value::of_int(256)); }, std::nullopt},
      {"LightRadius 3", [](auto& t, ObjId a) { t.world_.set(a, "LightRadius", Value::of_byte(3)); },
       core::Vec3{1, 1, 1}, 100},
      {"LightRadius missing", [](auto& t, ObjId a) { t.world_.set(a, "LightRadius", Value()); },
       core::Vec3{1, 1, 1}, 25},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    world_.world().actors.clear();
    const ObjId light = map_actor("Statue", 7);
    world_.set(light, "LightType", Value::of_byte(1));
    world_.set(light, "LightBrightness", Value::of_float(255));
    world_.set(light, "LightSaturation", Value::of_byte(255));
    world_.set(light, "Location", Value::vector(1, 2, 3));
    // Called without a check for an empty function, unlike in the tests above, so each case must
    // supply a setter or std::bad_function_call is thrown.
    c.set(*this, light);
    const render::LightSet set = collect_lights(vm(), "arena");
    ASSERT_EQ(set.actor_lights.size(), c.color ? 1u : 0u);
    if (!c.color) continue;
    const render::SceneLight& got = set.actor_lights.at(7);
    EXPECT_EQ(got.color, *c.color);
    EXPECT_EQ(got.radius, c.radius);
    EXPECT_EQ(got.location, (core::Vec3{1, 2, 3}));
    EXPECT_EQ(got.directional, 0u);
  }

  // Suns shine along their rotation, its members read as whole integers.
  world_.world().actors.clear();
  const ObjId east = map_actor("Statue", 1), down = map_actor("Statue", 2);
  const ObjId made = spawned("Statue");
  for (const ObjId a : {east, down, made}) {
    world_.set(a, "LightType", Value::of_byte(1));
    world_.set(a, "LightBrightness", Value::of_float(255));
    // This effect value is what makes these lights directional; the lights in the table above
    // leave LightEffect unset and expect 0.
    world_.set(a, "LightEffect", Value::of_byte(19));
  }
  // A full turn is 65536 units, so a yaw of 16384 is a quarter turn, from +X to +Y.
  world_.set(east, "Rotation", Value::rotator(0, 16384, 0));
  // The fraction is cut off, which leaves a pitch of -16384, straight down. The struct has one
  // member, so the missing yaw and roll must be read as 0.
  world_.set(down, "Rotation", Value::of_struct({Value::of_float(-16384.9f)}));
  const render::LightSet set = collect_lights(vm(), "arena");
  ASSERT_EQ(set.actor_lights.size(), 2u);  // not the one made during play
  const render::SceneLight& e = set.actor_lights.at(1);
  EXPECT_EQ(e.directional, 1u);
  // Compared with a tolerance because the sine and cosine of a quarter turn are not exact in
  // floating point.
  EXPECT_NEAR(e.direction.x, 0, 1e-6);
  EXPECT_NEAR(e.direction.y, 1, 1e-6);
  EXPECT_NEAR(e.direction.z, 0, 1e-6);
  const render::SceneLight& d = set.actor_lights.at(2);
  EXPECT_NEAR(d.direction.x, 0, 1e-6);
  EXPECT_NEAR(d.direction.z, -1, 1e-6);
}

TEST_F(WorldInputsTest, ZoneAmbients) {
  const ObjId a = map_actor("ZoneInfo", 1), b = map_actor("ZoneInfo", 2);
  const ObjId dark = map_actor("ZoneInfo", 3), sky = map_actor("SkyZoneInfo", 4);
  const ObjId other_map = map_actor("ZoneInfo", 5, "Arena");  // stored with capitals: never the map's
  world_.set(a, "AmbientVector", Value::vector(10, 10, 10));
  world_.set(b, "AmbientVector", Value::vector(20, 0, 0));
  world_.set(dark, "AmbientVector", Value::vector(0, 0, 0));
  world_.set(sky, "AmbientVector", Value::vector(100, 100, 100));
  world_.set(other_map, "AmbientVector", Value::vector(1, 1, 1));
  // The argument's case does not matter: "ARENA" finds the actors stored as "arena". The stored
  // name is not folded, which is why export 5 is missing from the four zones.
  render::LightSet set = collect_lights(vm(), "ARENA");
  EXPECT_EQ(set.zone_ambients.size(), 4u);
  EXPECT_EQ(set.zone_ambients.at(3), (core::Vec3{0, 0, 0}));
  EXPECT_EQ(set.zone_ambients.at(4), (core::Vec3{100, 100, 100}));
  // The mean covers the two lit zones: (10 + 20) / 2 = 15 and (10 + 0) / 2 = 5. The black zone and
  // the sky zone are listed above but do not enter it.
  EXPECT_EQ(set.mean_ambient, (core::Vec3{15, 5, 5}));

  // A NaN component counts as light; no zone that counts gives zero.
  world_.set(dark, "AmbientVector", Value::vector(std::nanf(""), 0, 0));
  // NaN compares unequal to 0, so the zone joins the mean and turns its X into NaN.
  EXPECT_TRUE(std::isnan(collect_lights(vm(), "arena").mean_ambient.x));
  world_.world().actors = {dark, sky};
  // Clears the NaN set above. With a black zone and a sky zone left, nothing counts, and the mean
  // must be zero rather than 0 / 0.
  world_.set(dark, "AmbientVector", Value::vector(0, 0, 0));
  EXPECT_EQ(collect_lights(vm(), "arena").mean_ambient, (core::Vec3{0, 0, 0}));
}

TEST_F(WorldInputsTest, UnlitInputsCarryNoLightSet) {
  const ObjId light = map_actor("Statue", 1);
  world_.set(light, "LightType", Value::of_byte(1));
  world_.set(light, "LightBrightness", Value::of_float(255));
  // The last argument decides whether the lights are gathered. Without it the light set is absent,
  // not merely empty, although the world has a light.
  EXPECT_FALSE(build_static_batches(vm(), loader_, "arena", false).lights.has_value());
  const auto lit = build_static_batches(vm(), loader_, "arena", true);
  ASSERT_TRUE(lit.lights.has_value());
  EXPECT_EQ(lit.lights->actor_lights.size(), 1u);
}

TEST_F(WorldInputsTest, TheStaticMeshFilterTakesStaticMapActors) {
  const ObjId still = map_actor("Statue", 1), moving = map_actor("Statue", 2);
  const ObjId two = map_actor("Statue", 3), one_float = map_actor("Statue", 4);
  const ObjId hidden = map_actor("Statue", 5), other = map_actor("Statue", 6, "Arena");
  const ObjId made = spawned("Statue");
  // All of them begin as static; the lines below then change one thing per actor, so the order of
  // these writes matters.
  for (const ObjId a : {still, moving, hidden, other, made}) world_.set(a, "bStatic", Value::of_bool(true));
  world_.set(moving, "bStatic", Value::of_bool(false));
  // Any Int other than 0 counts as true, while the Float 1.0 on the next line does not, so export
  // 3 is taken and export 4 is not.
  world_.set(two, "bStatic", Value::of_int(2));
  world_.set(one_float, "bStatic", Value::of_float(1.0f));
  world_.set(hidden, "bHidden", Value::of_bool(true));
  const render::ActorFilter filter = static_mesh_actor_filter(vm(), "ARENA");
  std::vector<size_t> members;
  // Ten indexes cover exports 1 to 6 and some that no actor has, for which the filter must answer
  // false.
  for (size_t i = 0; i < 10; ++i) {
    if (filter(i)) members.push_back(i);
  }
  // Export 5 is taken although it is hidden, unlike in the placements. Export 2 is not static, and
  // 6 is stored under "Arena", which does not match.
  EXPECT_EQ(members, (std::vector<size_t>{1, 3, 5}));
  world_.world().actors.clear();
  EXPECT_FALSE(static_mesh_actor_filter(vm(), "arena")(1));
}

}  // namespace
}  // namespace qv7::view
