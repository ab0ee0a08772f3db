// The play frame's pieces over a builder world set case by case: the camera
// and its precedence, the HUD tiles and screen flashes as overlay quads, and
// the live draw list with its upload caches (on the shared GPU context).

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "assets/loader.h"
#include "core/switch_text.h"
#include "package/set.h"
#include "render/gpu_fixture.h"
#include "script/value.h"
#include "support/material_package.h"
#include "support/scoped_env.h"
#include "support/world_kit/collision_map.h"
#include "support/world_kit/world_kit.h"
#include "tool_harness.h"
#include "view/draw_list.h"
#include "view/overlay_quads.h"
#include "view/particle_quads.h"
#include "view/play_camera.h"
#include "world/lib/world.h"
#include "world/lib/world_access.h"

namespace qv7::view {
namespace {

using script::ObjId;
using script::Value;
using testing::ScopedEnv;
using T = testing::PropertyType;

constexpr std::optional<std::string> kUnset = std::nullopt;

// Exports of the package Props.
uint32_t kBoxExport = 0;
// Both indices are filled in by frame_world, so they mean nothing until a fixture has built its
// world.
uint32_t kNotAMeshExport = 0;

// The kit's Actor with what the frame reads, a Pawn and a PlayerController
// class, Textures/Hud.utx with Wide (64 x 32) and Square (64 x 64), and the
// package Props with a box static mesh of one section and a plain object
// that is no mesh.
testing::KitWorld frame_world() {
  testing::WorldKit kit;
  testing::add_collision_classes(kit);
  kit.add_property(kit.actor, testing::kit_field("DrawType", T::Byte));
  kit.add_property(kit.actor, testing::kit_field("bSpecialHidden", T::Bool));
  kit.add_property(kit.actor, {.name = "Skins", .type = T::Array,
                               .inner = {testing::kit_field("Skins", T::Object, kit.object)}});
  kit.add_class({.name = "Pawn"});
  const auto controller = kit.add_class({.name = "PlayerController"});
  // The controller's Pawn field refers to an actor, while the two flash fields below are structs
  // of the kit's vector type. The camera tests and the flash tests set them by these names.
  kit.add_property(controller, testing::kit_field("Pawn", T::Object, kit.actor));
  kit.add_property(controller, testing::kit_field("FlashScale", T::Struct, kit.vector));
  kit.add_property(controller, testing::kit_field("FlashFog", T::Struct, kit.vector));

  testing::MaterialPackageWriter hud;
  // The order of the two textures is relied on: the tests ask for Wide as export 0 and Square as
  // export 1 of Hud. The pixel buffers hold four bytes for each pixel, so Wide needs 64 * 32 * 4 =
  // 8192.
  hud.add_texture({.name = "Wide", .format = testing::kFormatRgba8, .width = 64, .height = 32,
                   .pixels = testing::ByteVec(64 * 32 * 4, 200)});
  hud.add_texture({.name = "Square", .format = testing::kFormatRgba8, .width = 64, .height = 64,
                   .pixels = testing::ByteVec(64 * 64 * 4, 100)});
  kit.add_file("Textures/Hud.utx", hud.build().bytes);

  testing::CollisionMapWriter props("Props");
  assets::StaticMeshData box = testing::box_mesh({-10, -10, -10}, {10, 10, 10});
  // The single section takes in the whole box: six faces of two triangles each make 12.
  box.sections = {{.first_index = 0, .triangle_count = 12}};
  // The writer's return value is one higher than the export index that package_object expects,
  // hence the subtraction here and on the next line.
  kBoxExport = props.static_mesh("Box", box) - 1;
  kNotAMeshExport = props.plain("Texture", "NotAMesh") - 1;
  kit.add_file(props.file_path(), props.build());
  return kit.build();
}

// Gives each test a freshly built world and a loader over the same packages. Tests change actors,
// properties and the controller freely because nothing of the world is carried over to the next
// test.
class FrameTest : public ::testing::Test {
 public:
  script::Vm& vm() { return world_.vm(); }
  world::World& world() { return world::world_of(vm()); }

  ObjId package_object(std::string_view package, std::size_t export_index) {
    return testing::package_export_object(world_, package, export_index);
  }
  // An object whose package is not in the folder.
  ObjId gone() { return testing::object_of_missing_package(world_, "Actor"); }
  // Adding the actor is not enough: the camera and flash code find the player through the world's
  // player_controller, so it is set here. Tests of the case without a player simply do not call
  // this first.
  ObjId controller() {
    const ObjId pc = world_.add_actor("PlayerController", "Player0");
    world().player_controller = pc;
    return pc;
  }

  // The world must be declared before the loader, since members are initialised in this order and
  // the loader takes the world's packages.
  testing::KitWorld world_ = frame_world();
  assets::Loader loader_{world_.packages()};
};

// ---- camera ----

TEST_F(FrameTest, ChaseCameraAndClassFraming) {
  const ObjId pc = controller();
  const ObjId first = world_.add_actor("Pawn", "Pawn0");
  const ObjId second = world_.add_actor("Pawn", "Pawn1");
  // The controller does have a pawn, so the first case below shows that an empty class name counts
  // as set and ends in an error instead of falling back to the player's pawn.
  world_.set(pc, "Pawn", Value::of_object(first));
  world_.set(second, "Location", Value::vector(100, 0, 0));
  world_.set(second, "Rotation", Value::rotator(0, 16384, 0));
  // A camera given in QV7_VIEW_CAM would win over the class, as CameraPrecedence shows, so a value
  // left in the environment has to be out of the way.
  ScopedEnv no_cam("QV7_VIEW_CAM", kUnset);

  struct Case {
    std::optional<std::string> view_class;
    Value first_rotation;
    core::Camera expected;
    std::string framing;  // expected error text when `error`
    bool error = false;
  };
  // The camera stands 160 units behind its target and 50 above it. The first pawn is at the origin
  // with yaw 0, which gives x = -160. The second is at x = 100 with yaw 16384, a quarter turn that
  // makes it face along y, so there the 160 units come off y.
  const core::Camera behind_first{.x = -160, .y = 0, .z = 50, .pitch = -1500, .yaw = 0, .roll = 0, .fov = 90};
  const core::Camera behind_second{.x = 100, .y = -160, .z = 50, .pitch = -1500, .yaw = 16384, .roll = 0, .fov = 90};
  core::Camera saturated = behind_first;
  // 1e10 does not fit a 32-bit integer, so the yaw is expected at the largest one, 2147483647, and
  // not wrapped round.
  saturated.yaw = 2147483647;
  const Case cases[] = {
      {"", Value::rotator(0, 0, 0), {}, "no actor of that class", true},
      {"Pawn", Value::rotator(0, 0, 0), behind_first, "framing Pawn at Struct([Float(0.0), Float(0.0), Float(0.0)])\n"},
      {"Pawn:1", Value::rotator(0, 0, 0), behind_second, "framing Pawn:1 at Struct([Float(100.0), Float(0.0), Float(0.0)])\n"},
      {"PAWN", Value::rotator(0, 0, 0), behind_first, "framing PAWN at Struct([Float(0.0), Float(0.0), Float(0.0)])\n"},
      {"Pawn:x", Value::rotator(0, 0, 0), behind_first, "framing Pawn:x at Struct([Float(0.0), Float(0.0), Float(0.0)])\n"},
      {"Pawn:2", Value::rotator(0, 0, 0), {}, "no actor of that class", true},
      {"Actor", Value::rotator(0, 0, 0), {}, "no actor of that class", true},  // parents do not count
      // A Float yaw truncates and saturates.
      {"Pawn", Value::of_struct({Value::of_int(0), Value::of_float(1e10f), Value::of_int(0)}), saturated,
       "framing Pawn at Struct([Float(0.0), Float(0.0), Float(0.0)])\n"},
  };
  for (const Case& c : cases) {
    ScopedEnv view_class("QV7_VIEW_CLASS", c.view_class);
    // The cases share one pawn, so its rotation is written every time; otherwise the Float yaw of
    // one case would carry over to later ones.
    world_.set(first, "Rotation", c.first_rotation);
    std::ostringstream err;
    const auto camera = choose_play_camera(vm(), err);
    if (c.error) {
      ASSERT_FALSE(camera.ok()) << *c.view_class;
      // In an error case the framing field holds the returned error text; in the other cases it is
      // the line written to the error stream.
      EXPECT_EQ(camera.error(), c.framing);
      continue;
    }
    ASSERT_TRUE(camera.ok()) << *c.view_class;
    EXPECT_EQ(err.str(), c.framing) << *c.view_class;
    // For the saturated case only the yaw is compared. Its other members are merely copied from
    // behind_first and are not meant as expected values.
    if (c.expected.yaw == saturated.yaw) {
      EXPECT_EQ(camera->yaw, saturated.yaw);
      continue;
    }
    // x and y depend on the direction the target faces and get a small tolerance, while z is the
    // target's height plus 50 and must be exact.
    EXPECT_NEAR(camera->x, c.expected.x, 1e-3) << *c.view_class;
    EXPECT_NEAR(camera->y, c.expected.y, 1e-3) << *c.view_class;
    EXPECT_EQ(camera->z, c.expected.z);
    EXPECT_EQ(std::tie(camera->pitch, camera->yaw, camera->roll), std::tie(c.expected.pitch, c.expected.yaw, c.expected.roll));
    EXPECT_EQ(camera->fov, 90.0f);
  }
}

TEST_F(FrameTest, CameraPrecedence) {
  std::ostringstream err;
  {
    ScopedEnv view_class("QV7_VIEW_CLASS", kUnset);
    // With neither a controller nor a class to look for there is nothing to follow, and that is an
    // error, not a default camera.
    EXPECT_EQ(choose_play_camera(vm(), err).error(), "no player");
  }
  const ObjId pc = controller();
  world_.set(pc, "Location", Value::vector(10, 20, 30));
  // The controller itself is the target without a pawn; the class switch
  // keeps the game's view out.
  ScopedEnv view_class("QV7_VIEW_CLASS", "PlayerController");
  // The usual chase offsets from the controller's place (10, 20, 30): 10 - 160 = -150 along x and
  // 30 + 50 = 80 in height.
  const core::Camera chase{.x = -150, .y = 20, .z = 80, .pitch = -1500, .yaw = 0, .roll = 0, .fov = 90};
  struct Case {
    const char* cam;
    core::Camera expected;
  };
  // The switch needs exactly five numbers, x, y, z, pitch and yaw; four, six or an unreadable one
  // drop the whole text and the chase camera is used. Blanks round a number are allowed, -400.9 is
  // cut to -400, and 1e10 stops at the 32-bit maximum.
  const Case cases[] = {
      {"1, 2 ,3,-400.9,1e10", {.x = 1, .y = 2, .z = 3, .pitch = -400, .yaw = 2147483647, .roll = 0, .fov = 90}},
      {"1,2,3,4", chase},
      {"1,2,3,4,5,6", chase},
      {"1,2,3,x,5", chase},
  };
  for (const Case& c : cases) {
    ScopedEnv cam("QV7_VIEW_CAM", c.cam);
    EXPECT_EQ(*choose_play_camera(vm(), err), c.expected) << c.cam;
  }
}

TEST(ClassIndexText, ParsesTheIndexOrGivesZero) {
  struct Case {
    const char* text;
    const char* name;
    uint64_t index;
  };
  // The name ends at the first colon and all the rest must be one number. So A:1:2 gives the name
  // A and index 0, because 1:2 is not a number. A value one above the 64-bit maximum also gives 0;
  // it does not stop at the maximum.
  const Case cases[] = {{"Pawn:1", "Pawn", 1},
                        {"Pawn:x", "Pawn", 0},
                        {"Pawn:", "Pawn", 0},
                        {"Pawn", "Pawn", 0},
                        {"Pawn:18446744073709551615", "Pawn", 18446744073709551615ull},
                        {"Pawn:18446744073709551616", "Pawn", 0},
                        {"A:1:2", "A", 0}};
  for (const Case& c : cases) {
    const core::ClassIndex parsed = core::parse_class_index(c.text);
    EXPECT_EQ(parsed.class_name, c.name) << c.text;
    EXPECT_EQ(parsed.index, c.index) << c.text;
  }
}

TEST(ParticleCameraAxes, RightAndUpFromPitchAndYaw) {
  struct Case {
    core::Camera camera;
    core::Vec3 right;
    core::Vec3 up;
  };
  // Angles count 65536 to the full turn, so 16384 is 90 degrees and 8192 is 45. With pitch 45 the
  // up axis leans back to (-0.707, 0, 0.707). The roll of 5000 in that case must have no effect on
  // either axis.
  const Case cases[] = {
      {{.pitch = 0, .yaw = 0}, {0, 1, 0}, {0, 0, 1}},
      {{.pitch = 0, .yaw = 16384}, {-1, 0, 0}, {0, 0, 1}},
      {{.pitch = 8192, .yaw = 0, .roll = 5000}, {0, 1, 0}, {-0.70710677f, 0, 0.70710677f}},
  };
  const auto member = [](const core::Vec3& v, int i) { return i == 0 ? v.x : i == 1 ? v.y : v.z; };
  for (const Case& c : cases) {
    const CameraAxes axes = camera_axes(c.camera);
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(member(axes.right, i), member(c.right, i), 1e-6) << c.camera.pitch << " " << c.camera.yaw;
      EXPECT_NEAR(member(axes.up, i), member(c.up, i), 1e-6) << c.camera.pitch << " " << c.camera.yaw;
    }
  }
}

// ---- overlay quads ----

TEST_F(FrameTest, ScreenFlashes) {
  EXPECT_TRUE(build_flash_quads(vm(), 800, 600).empty());  // no controller
  const ObjId pc = controller();
  const float nan = std::nanf("");
  using Colour = std::array<float, 4>;
  struct Case {
    const char* what;
    std::optional<Value> scale;  // none: left unset (reads as (0, 0, 0))
    Value fog;
    std::vector<std::pair<Colour, uint8_t>> expected;
  };
  // Each scale member is halved and held between 0 and 1: 0.5 gives 0.25, and 3 gives 1. A scale
  // of all ones adds no quad, nor does one whose members are all negative, but a largest member of
  // exactly 0 still draws black. NaN becomes 0. Fog is held to 1 without halving, uses blend 1,
  // and comes after the scale's quad, which uses blend 2.
  const Case cases[] = {
      {"neutral", Value::vector(1, 1, 1), Value::vector(0, 0, 0), {}},
      {"half", Value::vector(0.5f, 0.5f, 1), Value::vector(0, 0, 0), {{{0.25f, 0.25f, 0.5f, 1}, 2}}},
      {"over two", Value::vector(3, 1, 1), Value::vector(0, 0, 0), {{{1, 0.5f, 0.5f, 1}, 2}}},
      {"all negative", Value::vector(-1, -2, -0.5f), Value::vector(0, 0, 0), {}},
      {"largest zero", Value::vector(-1, 0, -1), Value::vector(0, 0, 0), {{{0, 0, 0, 1}, 2}}},
      {"NaN member", Value::vector(nan, 1, 1), Value::vector(0, 0, 0), {{{0, 0.5f, 0.5f, 1}, 2}}},
      {"missing scale", std::nullopt, Value::vector(0, 0, 0), {{{0, 0, 0, 1}, 2}}},
      {"fog", Value::vector(1, 1, 1), Value::vector(0.2f, 0, 0), {{{0.2f, 0, 0, 1}, 1}}},
      {"bright fog after the scale", Value::vector(0.5f, 0.5f, 1), Value::vector(2, 0.5f, 0),
       {{{0.25f, 0.25f, 0.5f, 1}, 2}, {{1, 0.5f, 0, 1}, 1}}},
  };
  for (const Case& c : cases) {
    // An empty Value clears the scale left by the case before, so that the missing scale really is
    // missing on the shared controller.
    world_.set(pc, "FlashScale", c.scale.value_or(Value()));
    world_.set(pc, "FlashFog", c.fog);
    const std::vector<render::OverlayQuad> quads = build_flash_quads(vm(), 800, 600);
    ASSERT_EQ(quads.size(), c.expected.size()) << c.what;
    for (std::size_t i = 0; i < quads.size(); ++i) {
      EXPECT_EQ(quads[i].colour, c.expected[i].first) << c.what;
      EXPECT_EQ(quads[i].blend, c.expected[i].second) << c.what;
      EXPECT_FALSE(quads[i].texture);
      // A flash covers the whole screen, so its rectangle is the 800 x 600 handed to the builder.
      EXPECT_EQ(std::tie(quads[i].x, quads[i].y, quads[i].w, quads[i].h), std::make_tuple(0.f, 0.f, 800.f, 600.f));
      EXPECT_EQ(quads[i].uv, (std::array<float, 4>{0, 0, 1, 1}));
    }
  }
}

TEST_F(FrameTest, HudTilesBecomeQuads) {
  const ObjId wide = package_object("Hud", 0);
  const ObjId square = package_object("Hud", 1);
  const ObjId missing = gone();
  const ObjId glyphs = world_.add_object("Actor", "Glyphs");
  auto atlas = std::make_shared<assets::TextureRgba>();
  atlas->width = 8;
  atlas->height = 4;
  atlas->rgba.assign(8 * 4 * 4, 255);
  // This texture exists only in the world's runtime table, under the object's id; the object
  // itself is a plain Actor with no image in a package.
  world().runtime_textures[glyphs] = atlas;

  const uint32_t kHalfAlpha = 0x80FF8040;  // R 0x40, G 0x80, B 0xFF, A 0x80
  using world::TileCommand;
  // Of these seven tiles the one without a texture and the two with the missing object give no
  // quad, which leaves four in their original order. The missing object comes twice so that the
  // cache can be checked for repeated lookups.
  const std::vector<TileCommand> tiles = {
      {.texture = std::nullopt, .w = 5, .h = 5},
      {.texture = missing, .w = 5, .h = 5},
      {.texture = wide, .x = 1, .y = 2, .w = -1, .h = -0.5f, .u = 0, .v = 0, .ul = 64, .vl = 32, .color = kHalfAlpha, .style = 5},
      {.texture = square, .w = 10, .h = 10, .u = 16, .v = 0, .ul = 32, .vl = 32, .style = 3},
      {.texture = square, .w = 10, .h = 10, .u = 16, .v = 0, .ul = -1, .vl = 7, .color = kHalfAlpha, .style = 1},
      {.texture = missing, .w = 5, .h = 5},
      {.texture = glyphs, .w = 8, .h = 4, .u = 0, .v = 0, .ul = 4, .vl = 4, .style = 4},
  };
  OverlayTextureCache cache;
  const std::vector<render::OverlayQuad> quads = hud_quads_from_tiles(vm(), loader_, cache, tiles);
  ASSERT_EQ(quads.size(), 4u);
  // Package keys carry the name in lower case although the file is Hud.utx. A runtime texture has
  // no package, so its key pairs the fixed word <runtime> with the object's index.
  const assets::AssetKey wide_key{"hud", 0}, square_key{"hud", 1}, glyph_key{"<runtime>", glyphs.index};

  EXPECT_EQ(quads[0].texture, wide_key);
  // A negative size is a factor on the texture's extent: -1 keeps the width of 64, and -0.5 turns
  // the height of 32 into 16.
  EXPECT_EQ(std::tie(quads[0].x, quads[0].y, quads[0].w, quads[0].h), std::make_tuple(1.f, 2.f, 64.f, 16.f));
  // The style picks the blend: 5 gives 0 here, 3 gives 1 and 4 gives 2 in the quads further down.
  EXPECT_EQ(quads[0].blend, 0);
  EXPECT_EQ(quads[0].colour, (std::array<float, 4>{0x40 / 255.f, 0x80 / 255.f, 1, 128 / 255.f}));
  EXPECT_EQ(quads[0].uv, (std::array<float, 4>{0, 0, 1, 1}));

  EXPECT_EQ(quads[1].texture, square_key);
  EXPECT_EQ(quads[1].blend, 1);
  EXPECT_EQ(quads[1].colour, (std::array<float, 4>{1, 1, 1, 1}));  // an unset colour is white
  // Texel positions are divided by the texture's size of 64: from 16 / 64 = 0.25 to (16 + 32) / 64
  // = 0.75 across, and down to 32 / 64 = 0.5.
  EXPECT_EQ(quads[1].uv, (std::array<float, 4>{0.25f, 0, 0.75f, 0.5f}));
  // ul below 0: the whole texture from (u, v); alpha only comes from style 5.
  EXPECT_EQ(quads[2].uv, (std::array<float, 4>{0.25f, 0, 1.25f, 1}));
  EXPECT_EQ(quads[2].colour[3], 1.0f);

  EXPECT_EQ(quads[3].texture, glyph_key);
  EXPECT_EQ(quads[3].blend, 2);
  EXPECT_EQ(quads[3].uv, (std::array<float, 4>{0, 0, 0.5f, 1}));
  EXPECT_EQ(resolve_overlay_texture(cache, loader_, glyph_key), atlas);

  // The failing object was looked up once, like each texture.
  EXPECT_EQ(cache.package_lookups, 3u);
  // Four objects were named, so there are four entries, but just three lookups went to a package:
  // the glyph texture came from the runtime table. The missing object keeps an entry without a
  // key, and that is how its failure is remembered.
  EXPECT_EQ(cache.entries.size(), 4u);
  EXPECT_FALSE(cache.entries.at(missing).key);
  EXPECT_TRUE(resolve_overlay_texture(cache, loader_, wide_key));
  EXPECT_FALSE(resolve_overlay_texture(cache, loader_, {"gone", 0}));
}

TEST(OverlayTextureStore, AnEqualKeyKeepsOneEntryAndGivesBackTheOldImage) {
  std::unordered_map<assets::AssetKey, render::SharedTextureImage, assets::AssetKeyHash> textures;
  auto first = std::make_shared<assets::TextureRgba>();
  auto second = std::make_shared<assets::TextureRgba>();
  EXPECT_EQ(texture_cache_insert(textures, {"<runtime>", 3}, first), nullptr);
  // The second insert replaces the image under the same key and hands the first one back, so the
  // caller decides when to let go of it. A null result, as on the line before, means that the key
  // was new.
  EXPECT_EQ(texture_cache_insert(textures, {"<runtime>", 3}, second), first);
  ASSERT_EQ(textures.size(), 1u);
  EXPECT_EQ(textures.begin()->second, second);
}

// ---- live draw list ----

class DrawListTest : public FrameTest {
 protected:
  // Validation is begun before each test and ended after it, so the uploads and draw lists made in
  // between are covered.
  void SetUp() override { render::gpu_test::begin_validated_test(); }
  void TearDown() override { render::gpu_test::end_validated_test(); }

  std::vector<render::DynamicDraw> draws(const render::LightSet* lights = nullptr) {
    // The caches belong to the fixture, so they last over several calls in one test but start
    // empty in the next. That is what makes the upload counts below predictable.
    return build_live_draw_list({vm(), loader_, gpu(), pipelines(), caches_, lights, err_});
  }
  static const render::Gpu& gpu() { return render::gpu_test::shared_gpu(); }
  static render::DynamicPipelines& pipelines() {
    // Created at the first call and then shared by the later tests, as the GPU they are made from
    // is shared too.
    static render::DynamicPipelines made = render::create_dynamic_pipelines(gpu());
    return made;
  }
  ObjId mesh_actor(std::string_view name, uint8_t draw_type = 8) {
    const ObjId a = world_.add_actor("Actor", name);
    world_.set(a, "DrawType", Value::of_byte(draw_type));
    // Draw type 8 reads its mesh from StaticMesh and the other drawn type from Mesh, so the box
    // goes into the property that matches the type.
    world_.set(a, draw_type == 8 ? "StaticMesh" : "Mesh", Value::of_object(package_object("Props", kBoxExport)));
    return a;
  }

  DrawCaches caches_;
  std::ostringstream err_;
};

TEST_F(DrawListTest, WhichActorsDraw) {
  struct Case {
    const char* what;
    std::function<void(DrawListTest&, ObjId)> set;
    bool drawn;
  };
  const Case cases[] = {
      {"static mesh, not static", {}, true},
      {"static mesh, static", [](auto& t, ObjId a) { t.world_.set(a, "bStatic", Value::of_bool(true)); }, false},
      {"mesh, static", [](auto& t, ObjId a) {
         t.world_.set(a, "DrawType", Value::of_byte(2));
         t.world_.set(a, "Mesh", t.world_.get(a, "StaticMesh"));
         t.world_.set(a, "bStatic", Value::of_bool(true));
       }, true},
      {"draw type 258 as an Int", [](auto& t, ObjId a) {
         // The draw type is cut to one byte: 258 - 256 = 2, so the actor is drawn from Mesh like
         // one of type 2.
         t.world_.set(a, "DrawType", Value::of_int(258));
         t.world_.set(a, "Mesh", t.world_.get(a, "StaticMesh"));
       }, true},
      {"draw type 1", [](auto& t, ObjId a) { t.world_.set(a, "DrawType", Value::of_byte(1)); }, false},
      {"draw type 0", [](auto& t, ObjId a) { t.world_.set(a, "DrawType", Value::of_byte(0)); }, false},
      {"hidden", [](auto& t, ObjId a) { t.world_.set(a, "bHidden", Value::of_bool(true)); }, false},
      {"specially hidden", [](auto& t, ObjId a) { t.world_.set(a, "bSpecialHidden", Value::of_bool(true)); }, false},
      {"destroyed", [](auto& t, ObjId a) { t.vm().db.objects.at(a).destroyed = true; }, false},
      {"mesh of a static-mesh actor", [](auto& t, ObjId a) {
         // Moving the box from StaticMesh to Mesh shows that type 8 does not fall back on the
         // other property.
         t.world_.set(a, "Mesh", t.world_.get(a, "StaticMesh"));
         t.world_.set(a, "StaticMesh", Value());
       }, false},
      {"no mesh object", [](auto& t, ObjId a) { t.world_.set(a, "StaticMesh", Value::of_object(std::nullopt)); }, false},
  };
  for (const Case& c : cases) {
    // Only the actor of the present case may be in the list, or the drawn ones from earlier cases
    // would be counted again.
    world().actors.clear();
    const ObjId a = mesh_actor("Thing");
    // The plain case has an empty function, and calling that would throw.
    if (c.set) c.set(*this, a);
    EXPECT_EQ(draws().size(), c.drawn ? 1u : 0u) << c.what;
  }
}

TEST_F(DrawListTest, PlacementScaleAndLight) {
  struct Case {
    const char* what;
    std::function<void(DrawListTest&, ObjId)> set;
    std::array<float, 3> x_axis;  // column 0
    std::array<float, 3> y_axis;
    std::array<float, 3> translation;
  };
  const Case cases[] = {
      {"plain", {}, {1, 0, 0}, {0, 1, 0}, {5, 6, 7}},
      {"yaw 16384", [](auto& t, ObjId a) { t.world_.set(a, "Rotation", Value::rotator(0, 16384, 0)); },
       {0, 1, 0}, {-1, 0, 0}, {5, 6, 7}},
      {"draw scale 0 counts as 1", [](auto& t, ObjId a) { t.world_.set(a, "DrawScale", Value::of_float(0)); },
       {1, 0, 0}, {0, 1, 0}, {5, 6, 7}},
      {"zero DrawScale3D: uniform", [](auto& t, ObjId a) {
         t.world_.set(a, "DrawScale", Value::of_float(2));
         t.world_.set(a, "DrawScale3D", Value::vector(0, 0, 0));
       }, {2, 0, 0}, {0, 2, 0}, {5, 6, 7}},
      {"DrawScale3D (2, 0, 0) collapses", [](auto& t, ObjId a) {
         // Only a DrawScale3D of all zeros counts as unset. Here one member is not zero, so the
         // vector is used as it stands: 3 * 2 = 6 along x and 3 * 0 = 0 along y, which flattens
         // the mesh.
         t.world_.set(a, "DrawScale", Value::of_float(3));
         t.world_.set(a, "DrawScale3D", Value::vector(2, 0, 0));
       }, {6, 0, 0}, {0, 0, 0}, {5, 6, 7}},
      {"PrePivot moves a static mesh", [](auto& t, ObjId a) { t.world_.set(a, "PrePivot", Value::vector(1, 1, 1)); },
       {1, 0, 0}, {0, 1, 0}, {6, 7, 8}},
  };
  for (const Case& c : cases) {
    world().actors.clear();
    const ObjId a = mesh_actor("Thing");
    world_.set(a, "Location", Value::vector(5, 6, 7));
    if (c.set) c.set(*this, a);
    const std::vector<render::DynamicDraw> list = draws();
    ASSERT_EQ(list.size(), 1u) << c.what;
    const core::Mat4& m = list[0].model;
    for (int i = 0; i < 3; ++i) {
      // The matrix is indexed by column first: columns 0 and 1 are the mesh's scaled x and y axes,
      // and column 3 is its place in the world.
      EXPECT_NEAR(m[0][i], c.x_axis[i], 1e-6) << c.what;
      EXPECT_NEAR(m[1][i], c.y_axis[i], 1e-6) << c.what;
      EXPECT_EQ(m[3][i], c.translation[i]) << c.what;
    }
    // Without a light set a mesh gets an even middle grey.
    EXPECT_EQ(list[0].light, (core::Vec3{0.5f, 0.5f, 0.5f}));
  }
  render::LightSet lights;
  lights.mean_ambient = {3.0f, 1.0f, 0.0f};
  // This draws the actor left by the last case once more, now with lights. The result is not in
  // proportion to the ambient value: 3 gives 0.625 where 1 gives 0.5, and 0 stays 0.
  EXPECT_EQ(draws(&lights)[0].light, (core::Vec3{0.625f, 0.5f, 0.0f}));
}

TEST_F(DrawListTest, UploadsAreSharedPerMeshAndSkinsAndFailuresRemembered) {
  const ObjId a = mesh_actor("A");
  const ObjId b = mesh_actor("B");
  std::vector<render::DynamicDraw> list = draws();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].mesh, list[1].mesh);
  // Two actors with the same mesh and no skins share one upload, so the geometry is built once for
  // both draws.
  EXPECT_EQ(caches_.geometry_builds, 1u);

  // A skin (and a slot naming nothing) makes a key of its own.
  world_.set(b, "Skins", Value::of_array({Value::of_object(package_object("Hud", 0)), Value::of_object(std::nullopt)}));
  list = draws();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_NE(list[0].mesh, list[1].mesh);
  EXPECT_EQ(caches_.static_uploads.size(), 2u);
  // The key holds the mesh and then the skins slot by slot. The slot that names nothing stays in
  // it as an empty value, so its length still tells how many slots the actor has.
  const MeshUploadKey skinned{{"props", kBoxExport}, {assets::AssetKey{"hud", 0}, std::nullopt}};
  EXPECT_TRUE(caches_.static_uploads.contains(skinned));

  // An object that is no mesh is tried once.
  world_.set(a, "StaticMesh", Value::of_object(package_object("Props", kNotAMeshExport)));
  EXPECT_EQ(draws().size(), 1u);
  EXPECT_EQ(draws().size(), 1u);
  // Three builds in all: the plain box, the skinned box and one failed try at the object that is
  // no mesh. The second of the two draws above adds none, because the failure is cached, while
  // actor B keeps drawing.
  EXPECT_EQ(caches_.geometry_builds, 3u);
  // Both actors have draw type 8, so nothing may have gone through the skinned uploads.
  EXPECT_EQ(caches_.skinned_upload_count, 0u);
}

}  // namespace
}  // namespace qv7::view
