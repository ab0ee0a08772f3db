// The demo game's map builds into a full static scene: every BSP face and
// every static-mesh actor drawn with its texture, the player start and the
// sky zone found, no texture missing. Its play view, lit, with the water
// basin, a crate drawn live, particles and overlay quads, renders each of
// them where the camera puts them, the same bytes on every run.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <string_view>

#include "anim/skeleton.h"
#include "assets/loader.h"
#include "assets/materials.h"
#include "core/text.h"
#include "gpu_fixture.h"
#include "package/set.h"
#include "render/frame.h"
#include "render/loader_scene_assets.h"
#include "support/demo_game.h"
#include "support/demo_game_anim.h"
#include "support/demo_game_parts.h"
#include "support/demo_game_water.h"
#include "support/temp_dir.h"

namespace qv7::render {
namespace {

// One copy of the demo game for the whole program, removed at its end.
const std::filesystem::path& demo_folder() {
  // Both locals are static, so the first caller makes the folder and fills it, and later calls
  // only hand back the path. The folder has to come before the flag, because the write needs a
  // directory that already exists.
  static const testing::TempDir dir;
  static const bool written = testing::write_demo_game(dir.path());
  EXPECT_TRUE(written);
  return dir.path();
}

class DemoGameScene : public gpu_test::GpuTest {
 protected:
  void SetUp() override {
    GpuTest::SetUp();
    auto opened = package::package_set_open(demo_folder(), std::string_view("int"));
    // A fatal failure here makes GoogleTest skip the test body, which is why the tests may use
    // *set_ and *loader_ without checking them.
    ASSERT_TRUE(opened.ok()) << opened.error().text();
    set_ = std::make_unique<package::PackageSet>(std::move(*opened));
    loader_ = std::make_unique<assets::Loader>(*set_);
  }

  package::SharedPackage load(std::string_view name) {
    // A failed load is reported but does not end the test: the caller gets null and has to stop by
    // itself before it dereferences the package.
    auto loaded = package::package_set_load(*set_, name);
    EXPECT_TRUE(loaded.ok());
    return loaded.ok() ? *loaded : nullptr;
  }

  // The loader is built on *set_, so the set is declared first: members are destroyed in reverse
  // order, and the loader goes before the set it was built on.
  std::unique_ptr<package::PackageSet> set_;
  std::unique_ptr<assets::Loader> loader_;
};

// The counts pin the demo map as it is written: twelve quads of two triangles each make 24. A
// change to the generated room or its props has to be matched here.
TEST_F(DemoGameScene, ShotSceneHoldsTheWholeRoom) {
  const Scene scene = build_scene_for_view(*loader_, load("Demo"));
  EXPECT_EQ(scene.stats.bsp_triangles, 24u);  // twelve quads: the room and the sky box
  EXPECT_EQ(scene.stats.static_meshes, 12u);  // ten props, the lift and the floating prop
  EXPECT_GT(scene.stats.mesh_triangles, 100u);
  EXPECT_EQ(scene.stats.missing_textures, 0u);
  EXPECT_EQ(scene.textures.size(), 6u);  // every texture the room and props use
  ASSERT_EQ(scene.player_starts.size(), 2u);  // PlayerStart0 first, then SmartStart0
  EXPECT_EQ(scene.player_starts[0].location, (std::array<float, 3>{-440, -340, 90}));
  ASSERT_TRUE(scene.sky_zone.has_value());
  EXPECT_EQ(*scene.sky_zone, testing::demo::kSkyCentre);
  // Counting rather than searching shows that the sky's faces share one batch instead of being
  // split or repeated.
  std::size_t sky_batches = 0;
  for (const SceneBatch& b : scene.batches) sky_batches += b.sky ? 1 : 0;
  EXPECT_EQ(sky_batches, 1u);
  EXPECT_TRUE(scene.lightmaps.empty());  // shot scenes are unlit
}

TEST_F(DemoGameScene, TheFiguresSkeletalGeometryComesThroughTheLoader) {
  const package::SharedPackage figures = load(testing::kDemoAnimPackage);
  ASSERT_NE(figures, nullptr);
  const auto index = package::find_export_by_path(*figures, std::string(testing::demo::kFigureMesh));
  ASSERT_TRUE(index.has_value());
  LoaderSceneAssets assets(*loader_);
  const auto geometry = build_mesh_geometry_plain(assets, figures, static_cast<uint32_t>(*index), {});
  ASSERT_TRUE(geometry.has_value());
  ASSERT_FALSE(geometry->sections.empty());
  for (const MeshSection& section : geometry->sections) {
    EXPECT_EQ(section.point_indices.size(), section.vertices.size());
    EXPECT_FALSE(section.indices.empty());
  }
  // The same mesh is fetched straight from the loader, so the transform that came through the
  // scene assets can be compared with one computed from the mesh data itself.
  const auto* mesh = assets::native_as<assets::SkeletalMeshData>(assets::load_asset(*loader_, figures, *index));
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(geometry->transform, anim::actor_local_to_world(*mesh));
}

// Where a world point lands in a width x height image seen by the camera.
std::array<uint32_t, 2> project(const Camera& camera, uint32_t width, uint32_t height,
                                const core::Vec3& p) {
  // The matrix is stored by columns: m[12], m[13] and m[15] are the constant terms of x, y and w.
  // The depth row is left out, as only the position on screen is needed.
  const ViewProj m = view_projection(camera, static_cast<float>(width) / static_cast<float>(height));
  const float x = m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12];
  const float y = m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13];
  const float w = m[3] * p.x + m[7] * p.y + m[11] * p.z + m[15];
  // Dividing by w gives -1 to 1 across the image, which is scaled to pixels, with y turned over
  // because rows count downwards. In a 160 x 90 image a point at x / w = y / w = 0 lands on column
  // 80, row 45. The point must lie in front of the camera and not left of or above the image,
  // since a negative float has no defined conversion to uint32_t.
  return {static_cast<uint32_t>((x / w + 1.0f) * 0.5f * static_cast<float>(width)),
          static_cast<uint32_t>((1.0f - y / w) * 0.5f * static_cast<float>(height))};
}

TEST_F(DemoGameScene, PlayFrameDrawsTheLitRoomWaterCrateParticlesAndOverlay) {
  namespace demo = testing::demo;
  const package::SharedPackage map = load("Demo");
  ASSERT_NE(map, nullptr);
  LoaderSceneAssets assets(*loader_);

  // The running world's inputs: the map's lights (white, reaching the
  // whole room) and its basin.
  StaticWorldInputs inputs;
  LightSet lights;
  lights.mean_ambient = {0.1f, 0.1f, 0.12f};
  for (size_t i = 0; i < map->exports.size(); ++i) {
    if (!core::ascii_iequals(package::export_class_name(*map, i), "Light")) continue;
    // Keyed by export index, so each Light actor has an entry of its own. All of them get the same
    // position, colour and radius; the values stored in the map are not read.
    lights.actor_lights[i] = {.location = {0, 0, 300}, .color = {1, 1, 1}, .radius = 2000};
  }
  ASSERT_EQ(lights.actor_lights.size(), 3u);
  inputs.lights = lights;
  inputs.fluid_surfaces.push_back(
      {.texture = assets::lowercase_key(testing::kDemoTexturePackage, 0),
       .x_size = demo::kBasinXSize,
       .y_size = demo::kBasinYSize,
       .u_tiles = demo::kBasinUTiles,
       .v_tiles = demo::kBasinVTiles,
       .location = {demo::kBasinLocation[0], demo::kBasinLocation[1], demo::kBasinLocation[2]},
       .grid_spacing = demo::kBasinSpacing});
  const package::SharedPackage textures = load(testing::kDemoTexturePackage);
  inputs.fluid_surfaces[0].texture.export_ =
      *package::find_export_by_path(*textures, std::string(demo::kWaterTexture));

  const Scene scene = build_scene_for_play(assets, map, ActorFilter{}, inputs);
  EXPECT_EQ(scene.stats.missing_textures, 0u);
  ASSERT_EQ(scene.lightmaps.size(), 1u);
  // The page holds light, not the neutral grey.
  const auto& page = scene.lightmaps[0]->rgba;
  uint8_t brightest = 0;
  // Steps over RGBA texels and leaves alpha out, so an opaque alpha byte cannot pass for light.
  for (size_t i = 0; i < page.size(); i += 4) brightest = std::max({brightest, page[i], page[i + 1], page[i + 2]});
  EXPECT_GT(brightest, 160);

  const Gpu& g = gpu();
  DynamicPipelines dynamic = create_dynamic_pipelines(g);
  ParticlePipelines particle_pipelines = create_particle_pipelines(g);
  OverlayPipeline overlay = create_overlay_pipeline(g);
  const SceneRenderer renderer = scene_renderer_new(g, scene);
  // One lookup serves the crate, the particles and the overlay: the key's package is loaded, then
  // its export is turned into an RGBA image. A package that does not load gives null.
  const TextureSource source = [&](const TextureKey& key) -> SharedTextureImage {
    auto pkg = package::package_set_load(*set_, key.package);
    return pkg.ok() ? assets::texture_rgba(*loader_, *pkg, key.export_) : nullptr;
  };

  const package::SharedPackage meshes = load(testing::kDemoMeshPackage);
  const auto crate_index = package::find_export_by_path(*meshes, std::string(demo::kCrateMesh));
  ASSERT_TRUE(crate_index.has_value());
  const auto crate = build_mesh_geometry_plain(assets, meshes, static_cast<uint32_t>(*crate_index), {});
  ASSERT_TRUE(crate.has_value());
  const core::Vec3 crate_at{-250, -80, 160};
  DynamicDraw draw{.mesh = std::make_shared<const GpuMesh>(upload_mesh(dynamic, g, *crate, source))};
  draw.model[3] = {crate_at.x, crate_at.y, crate_at.z, 1};

  // The quad around this point is 16 units square in the plane x = -300, so the projected centre
  // falls inside it. Its colour is opaque magenta, which can be compared without tolerance.
  const core::Vec3 spark{-300, -250, 110};
  const std::vector<ParticleQuad> quads = {
      {.corners = {{{spark.x, spark.y - 8, spark.z + 8},
                    {spark.x, spark.y + 8, spark.z + 8},
                    {spark.x, spark.y + 8, spark.z - 8},
                    {spark.x, spark.y - 8, spark.z - 8}}},
       .uv = {0, 0, 1, 1},
       .colour = {1, 0, 1, 1}}};
  const auto particles = build_particle_vertices(particle_pipelines, g, quads, source);
  ASSERT_TRUE(particles.has_value());
  // Covers pixels 2 to 9 on both axes (2 + 8 = 10 is the first one outside), so the sample at (5,
  // 5) below lies inside it.
  const std::vector<OverlayQuad> hud = {
      {.x = 2, .y = 2, .w = 8, .h = 8, .uv = {0, 0, 1, 1}, .colour = {0, 1, 0, 1}}};

  constexpr uint32_t kWidth = 160, kHeight = 90;
  const Camera camera{.x = demo::kStartLocation[0],
                      .y = demo::kStartLocation[1],
                      .z = demo::kStartLocation[2] + 40,
                      .pitch = -900,
                      .yaw = 6600,
                      .fov = 90};
  auto render = [&] {
    return render_readback_frame(g, kWidth, kHeight,
                                 {.dynamic = dynamic,
                                  .scene = renderer,
                                  .draws = std::span(&draw, 1),
                                  .particles = ParticleSet{particle_pipelines, *particles},
                                  .camera = camera,
                                  .overlay = overlay,
                                  .quads = hud,
                                  .overlay_source = source});
  };
  // Two renders from the same resources must agree byte for byte, so drawing a frame may not alter
  // state that the next one depends on.
  const std::vector<uint8_t> image = render();
  EXPECT_EQ(render(), image);

  // An off-screen point fails the expectations but does not stop the test, so the coordinates are
  // clamped to keep the read inside the image.
  auto at = [&](const core::Vec3& p) {
    const auto [x, y] = project(camera, kWidth, kHeight, p);
    EXPECT_LT(x, kWidth);
    EXPECT_LT(y, kHeight);
    return gpu_test::pixel_at(image, kWidth, std::min(x, kWidth - 1), std::min(y, kHeight - 1));
  };
  const auto water = at({demo::kBasinLocation[0], demo::kBasinLocation[1], demo::kBasinLocation[2]});
  EXPECT_GT(water[2], water[0] + 40) << "blue-green water";
  const auto wood = at({crate_at.x, crate_at.y, crate_at.z + 32});
  EXPECT_GT(wood[0], wood[2] + 30) << "the crate's wood";
  EXPECT_TRUE(gpu_test::pixel_near(at(spark), {255, 0, 255, 255}, 0)) << "the particle";
  EXPECT_TRUE(gpu_test::pixel_near(gpu_test::pixel_at(image, kWidth, 5, 5), {0, 255, 0, 255}, 0));
}

}  // namespace
}  // namespace qv7::render
