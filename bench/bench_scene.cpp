// Static scene building and shot renders. The generated large map has
// 100,002 BSP triangles over 16 textures and 500 static-mesh actors of 200
// triangles each, its decoded assets served from memory, so its figures are
// the builder's own work (class chains, actor properties, batching,
// transforms), not the decoders'. The demo game's map goes through the real
// package set and asset loader, decoding included.

#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>

#include <filesystem>

#include "assets/loader.h"
#include "core/png_writer.h"
#include "package/package.h"
#include "package/set.h"
#include "render/loader_scene_assets.h"
#include "render/gpu.h"
#include "render/scene_build.h"
#include "render/scene_renderer.h"
#include "support/byte_writer.h"
#include "support/package_builder.h"
#include "support/tag_writer.h"

#include "demo_game_folder.h"

namespace qv7::render {
namespace {

using package::ObjRef;
using qv7::testing::ByteWriter;
using qv7::testing::PackageBuilder;

// Times scene building, rendering, PNG encoding and GPU context creation, separately and chained
// as one shot. For the large map, make_large_map writes a package of actors and classes in memory
// and parses it, while MemoryAssets answers the builder's requests for geometry and textures.
// build_scene_for_view reads both and yields the Scene that render_to_image draws. The demo map
// benchmarks replace MemoryAssets with assets::Loader over an opened game folder. Whatever is
// created before a benchmark's loop stays out of its figure.
constexpr int kBspNodes = 33334;  // five vertices each: three triangles
constexpr int kTextures = 16;
constexpr int kMeshActors = 500;
constexpr int kMeshTriangles = 200;

// Serves one BSP model, one static mesh and one texture for every request, whichever package or
// export is asked for. make_large_map must fill the public fields before a scene is built. Kinds
// the large map does not use, such as terrain and skeletal meshes, come back as null.
class MemoryAssets final : public SceneAssets {
 public:
  package::PackageSet set;
  ObjRef model_ref = 0;
  std::shared_ptr<const assets::BspModel> model;
  std::shared_ptr<const assets::StaticMeshData> mesh;
  SharedTextureImage texture;

  package::PackageSet& packages() override { return set; }
  std::optional<ObjRef> level_model(const package::SharedPackage&, size_t) override {
    return model_ref;
  }
  std::shared_ptr<const assets::BspModel> bsp_model(const package::SharedPackage&,
                                                    size_t) override {
    return model;
  }
  std::shared_ptr<const assets::StaticMeshData> static_mesh(const package::SharedPackage&,
                                                            size_t) override {
    return mesh;
  }
  std::shared_ptr<const assets::StaticMeshInstanceData> static_mesh_instance(
      const package::SharedPackage&, size_t) override {
    return nullptr;
  }
  std::optional<std::pair<package::SharedPackage, size_t>> resolve_material_texture(
      const package::SharedPackage& package, ObjRef ref) override {
    // Zero and negative references have no texture. A positive one is passed on unchanged as the
    // export index, which is enough because texture_rgba ignores it: materials 1 to 16 give 16
    // different indices that all lead to the same image.
    if (ref <= 0) return std::nullopt;
    return std::make_pair(package, static_cast<size_t>(ref));
  }
  std::optional<PanMotion> texture_panner(const package::SharedPackage&, ObjRef) override {
    return std::nullopt;
  }
  SharedTextureImage texture_rgba(const package::SharedPackage&, size_t) override { return texture; }
  // Every mesh uses material 1, which is also the material of the first BSP section.
  std::vector<ObjRef> mesh_materials(const package::SharedPackage&, size_t) override { return {1}; }
  std::shared_ptr<const assets::SkeletalMeshData> skeletal_mesh(const package::SharedPackage&,
                                                                size_t) override {
    return nullptr;
  }
  std::shared_ptr<const assets::TerrainInfoData> terrain_info(const package::SharedPackage&,
                                                              size_t) override {
    return nullptr;
  }
  uint8_t material_blend_mode(const package::SharedPackage&, ObjRef) override { return 0; }
  SharedTextureImage texture_rgba_alpha(const package::SharedPackage&, size_t) override {
    return texture;
  }
  SharedTextureImage texture_channel_image(const package::SharedPackage&, size_t) override {
    return nullptr;
  }
};

// The map is also held by the package cache inside assets, so both share ownership of one parsed
// package.
struct LargeMap {
  MemoryAssets assets;
  package::SharedPackage map;
};

// Builds the package first, since the asset fields need its references, then the BSP model, the
// mesh and the texture. The result depends on nothing but the constants above, so every call
// describes the same map.
std::unique_ptr<LargeMap> make_large_map() {
  auto large = std::make_unique<LargeMap>();
  PackageBuilder b;
  ByteWriter none;
  // A parent reference of 0 ends the class chain at Actor.
  none.compact(0);
  const ObjRef actor = b.add_export({.name = b.name("Actor"), .body = none.take()});
  ByteWriter super;
  // The other two classes name Actor as their parent. The bytes are read with data() rather than
  // take() because both exports use them.
  super.compact(actor);
  const ObjRef mesh_actor = b.add_export({.name = b.name("StaticMeshActor"), .body = super.data()});
  const ObjRef start = b.add_export({.name = b.name("PlayerStart"), .body = super.data()});
  b.add_export({.class_ref = b.add_import("Core", "Class", "Level"), .name = b.name("MyLevel")});
  // Has no body: the geometry comes from MemoryAssets, and only the reference to this export is
  // needed.
  const ObjRef model = b.add_export({.name = b.name("Model0")});
  b.add_export({.class_ref = start,
                .name = b.name("PlayerStart0"),
                .body = qv7::testing::property_list({}, b.name("None"))});
  for (int i = 0; i < kMeshActors; ++i) {
    ByteWriter location;
    // Lays the actors out 25 to a row, 300 units apart. Actor 499 is at column 24, row 19, so at
    // (7200, 5700, 0).
    location.f32(static_cast<float>(i % 25) * 300.0f).f32(static_cast<float>(i / 25) * 300.0f).f32(0);
    ByteWriter rotation;
    // The middle component grows by 997 per actor, so each one has a rotation of its own and its
    // transform differs from the others'.
    rotation.i32(0).i32(i * 997).i32(0);
    ByteWriter mesh_ref;
    // Reuses the model's reference as the mesh reference, since static_mesh returns the shared
    // mesh for any index.
    mesh_ref.compact(model);
    const std::vector<qv7::testing::TagSpec> tags = {
        {.name = b.name("Location"), .type = qv7::testing::tag_type::kStruct,
         .data = location.take(), .struct_name = b.name("Vector")},
        {.name = b.name("Rotation"), .type = qv7::testing::tag_type::kStruct,
         .data = rotation.take(), .struct_name = b.name("Rotator")},
        {.name = b.name("StaticMesh"), .type = qv7::testing::tag_type::kObject,
         .data = mesh_ref.take()},
    };
    b.add_export({.class_ref = mesh_actor,
                  .name = b.name("Mesh" + std::to_string(i)),
                  .body = qv7::testing::property_list(tags, b.name("None"))});
  }
  auto parsed = package::parse_package("Large", "Large.unr", b.build().bytes);
  // There is no benchmark state here to report to, and without a parsed map nothing can be
  // measured.
  if (!parsed) std::abort();
  large->map = std::make_shared<const package::Package>(std::move(*parsed));
  // Puts the map into the set's cache directly, as it has no file behind it. The key is the
  // lower-case form of the name it was parsed under.
  large->assets.set.package_cache["large"] = large->map;
  large->assets.model_ref = model;

  auto bsp = std::make_shared<assets::BspModel>();
  bsp->surfaces.resize(1);
  for (int t = 0; t < kTextures; ++t) {
    assets::BspSection section;
    // Starts at 1 because resolve_material_texture treats 0 as no texture.
    section.material = t + 1;
    section.page = -1;
    // Each section holds 64 groups of five vertices, one group per node position.
    for (int v = 0; v < 5 * 64; ++v) {
      assets::BspSectionVertex vertex;
      vertex.position = {static_cast<float>(v % 5) * 64.0f, static_cast<float>(v / 5) * 64.0f,
                         static_cast<float>(t) * 16.0f};
      section.vertices.push_back(vertex);
    }
    bsp->sections.push_back(std::move(section));
  }
  for (int n = 0; n < kBspNodes; ++n) {
    assets::BspNode node;
    node.section = n % kTextures;
    // Nodes go round the sections first and step to the next vertex group after every 16. Node
    // 1000 takes section 8 and group 62, so its first vertex is 310. Node 1024 is back at section
    // 0, vertex 0, so later nodes share vertices. The highest start is 315, which with five
    // vertices just fits the section's 320.
    node.first_vertex = (n / kTextures % 64) * 5;
    node.vertex_count = 5;
    bsp->nodes.push_back(node);
  }
  large->assets.model = bsp;

  auto mesh = std::make_shared<assets::StaticMeshData>();
  // A zigzag strip: n triangles need n + 2 vertices, as each triangle starts one vertex after the
  // last. Triangle 199 uses vertices 199, 200 and 201, the last of 202, well within 16-bit
  // indices.
  for (int v = 0; v < kMeshTriangles + 2; ++v) {
    mesh->vertices.push_back({{static_cast<float>(v % 2) * 20.0f, 0, static_cast<float>(v) * 2.0f},
                              {0, 1, 0}});
  }
  for (int t = 0; t < kMeshTriangles; ++t) {
    mesh->indices.insert(mesh->indices.end(), {static_cast<uint16_t>(t), static_cast<uint16_t>(t + 1),
                                               static_cast<uint16_t>(t + 2)});
  }
  mesh->sections.push_back({.first_index = 0, .triangle_count = kMeshTriangles});
  large->assets.mesh = mesh;

  auto texture = std::make_shared<assets::TextureRgba>();
  texture->width = texture->height = 64;
  // Four bytes per texel, all 180, alpha included.
  texture->rgba.assign(64 * 64 * 4, 180);
  large->assets.texture = texture;
  return large;
}

void BM_BuildSceneLargeMap(benchmark::State& state) {
  auto large = make_large_map();
  for (auto _ : state) {
    Scene scene = build_scene_for_view(large->assets, large->map);
    benchmark::DoNotOptimize(scene.batches.data());
    // Guards the figure: a builder that dropped nodes would look faster. All 33,334 nodes must
    // arrive as three triangles each, 100,002 in total. Mesh triangles are not checked.
    if (scene.stats.bsp_triangles != 3u * kBspNodes) state.SkipWithError("wrong triangle count");
  }
}
BENCHMARK(BM_BuildSceneLargeMap)->Unit(benchmark::kMillisecond);

// Upload, sky-less scene pass, copy and readback of the large map at the
// shot size, from above looking down on it.
void BM_ShotRenderLargeMap(benchmark::State& state) {
  auto gpu = gpu_context_new();
  if (!gpu) {
    state.SkipWithError(gpu.error().c_str());
    return;
  }
  auto large = make_large_map();
  // Built once outside the loop, so the figure covers rendering without scene building.
  const Scene scene = build_scene_for_view(large->assets, large->map);
  // Stands 500 units outside the actor grid's x = 0 edge, at a y within the grid's range.
  const Camera camera{.x = -500, .y = 2000, .z = 1500, .pitch = -6000, .yaw = 0, .fov = 90};
  for (auto _ : state) {
    auto pixels = render_to_image(*gpu, scene, camera, 1280, 720);
    benchmark::DoNotOptimize(pixels.data());
  }
}
BENCHMARK(BM_ShotRenderLargeMap)->Unit(benchmark::kMillisecond);

// A fresh package set and loader every time, as one shot command has.
void BM_BuildSceneDemoMap(benchmark::State& state) {
  const auto& folder = bench::demo_game_folder();
  for (auto _ : state) {
    // Created inside the loop so that nothing the set or loader caches carries over to the next
    // pass. The set is declared first and therefore outlives the loader built on it.
    auto set = package::open_game(folder);
    assets::Loader loader(*set);
    auto map = package::package_set_load(*set, "Demo");
    Scene scene = build_scene_for_view(loader, *map);
    benchmark::DoNotOptimize(scene.batches.data());
  }
}
BENCHMARK(BM_BuildSceneDemoMap)->Unit(benchmark::kMillisecond);

// Everything the shot command does after its GPU context exists: open the
// game, build the scene, render 1280 x 720 and encode the PNG.
void BM_ShotDemoMap(benchmark::State& state) {
  auto gpu = gpu_context_new();
  if (!gpu) {
    state.SkipWithError(gpu.error().c_str());
    return;
  }
  const auto& folder = bench::demo_game_folder();
  // A fixed camera keeps the view the same in every pass and leaves choosing one out of the
  // figure.
  const Camera camera{.x = 0, .y = 0, .z = 100, .fov = 90};
  for (auto _ : state) {
    auto set = package::open_game(folder);
    assets::Loader loader(*set);
    auto map = package::package_set_load(*set, "Demo");
    const Scene scene = build_scene_for_view(loader, *map);
    const auto pixels = render_to_image(*gpu, scene, camera, 1280, 720);
    // Encodes in memory only, so no file writing is counted.
    auto png = core::encode_png(1280, 720, pixels);
    benchmark::DoNotOptimize(png);
  }
}
BENCHMARK(BM_ShotDemoMap)->Unit(benchmark::kMillisecond);

// Opening the GPU context, which a shot command also pays once.
void BM_GpuContext(benchmark::State& state) {
  for (auto _ : state) {
    // The context is destroyed at the end of each pass, so the figure includes closing it as well
    // as opening it.
    auto gpu = gpu_context_new();
    if (!gpu) state.SkipWithError(gpu.error().c_str());
  }
}
BENCHMARK(BM_GpuContext)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qv7::render
