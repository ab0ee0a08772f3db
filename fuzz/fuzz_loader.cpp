// libFuzzer target: the asset loader and the material functions over one
// package in a set without files. Every export is loaded, drawn as a
// texture in each mode, followed as a material, read as a terrain's
// visibility bitmap and built into mesh geometry; any input must end
// without a crash.
//
// With QV7_FUZZ_SEEDS=<dir> set, writes a material package, a package with
// a skeletal mesh and a terrain, and every package of the demo game there
// as seeds.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "assets/loader.h"
#include "fuzz_seeds.h"
#include "assets/materials.h"
#include "core/vec3.h"
#include "package/set.h"
#include "render/level_actors.h"
#include "render/loader_scene_assets.h"
#include "render/mesh_geometry.h"
#include "support/demo_game_tags.h"
#include "support/material_package.h"
#include "support/native_mesh_samples.h"
#include "support/native_mesh_writer.h"
#include "support/native_writer.h"

using namespace qv7;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const auto seeds = fuzzing::seed_folder();
  if (!seeds) return 0;
  testing::MaterialPackageWriter w;
  const testing::ObjRef pal = w.add_palette("Pal", {{}, {.r = 255, .a = 255}});
  const testing::ObjRef tex = w.add_texture(
      {.name = "T", .format = testing::kFormatP8, .width = 2, .height = 2, .pixels = {0, 1, 1, 0}, .palette = pal});
  const testing::ObjRef shader = w.add_material("Shader", "S", {w.object_tag("Diffuse", tex), w.byte_tag("OutputBlending", 1)});
  w.add_material("TexPanner", "P", {w.float_tag("PanRate", 1.0f), w.object_tag("Material", shader)});
  fuzzing::write_seed(*seeds, "materials.utx", w.build().bytes);

  // A skeletal mesh over that texture, and a terrain with its bitmap.
  testing::MaterialPackageWriter m;
  const testing::ObjRef skin = m.add_texture(
      {.name = "Skin", .format = testing::kFormatRgba8, .width = 1, .height = 1, .pixels = {1, 2, 3, 4}});
  assets::SkeletalMeshData skeletal = testing::sample_skeletal_mesh();
  skeletal.body.textures = {skin};
  const testing::ObjRef mesh = m.script().add_object(m.engine_class("SkeletalMesh"), 0, "Mesh", {});
  testing::demo::append_native(m.script(), mesh, [skeletal](testing::ByteWriter& out, std::uint64_t base) {
    testing::write_skeletal_mesh(out, skeletal, base);
  });
  testing::ByteWriter bitmap;
  bitmap.compact(2).u32(0x5).u32(0xFFFFFFFF);
  const testing::ObjRef terrain = m.script().add_object(
      m.engine_class("TerrainInfo"), 0, "Terrain",
      {{.name = m.name("QuadVisibilityBitmap"), .type = testing::tag_type::kArray, .data = bitmap.take()}});
  assets::TerrainInfoData grid;
  grid.grid_width = grid.grid_height = 3;
  grid.vertices.resize(9);
  testing::demo::append_native(m.script(), terrain, [grid](testing::ByteWriter& out, std::uint64_t) {
    testing::write_terrain_info(out, grid);
  });
  fuzzing::write_seed(*seeds, "mesh_terrain.ukx", m.build().bytes);
  fuzzing::write_demo_package_seeds(*seeds, fuzzing::DemoPackages::All);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto parsed = package::parse_package("Fuzz", "Fuzz.utx", std::vector<std::uint8_t>(data, data + size));
  if (!parsed.ok()) return 0;
  const auto pkg = std::make_shared<const package::Package>(std::move(parsed).value());
  package::PackageSet set;
  assets::Loader loader(set);
  render::LoaderSceneAssets scene_assets(loader);
  const render::SkinList skins = {{pkg, 1}, {}, {pkg, -1}};
  const std::vector<core::Vec3> posed(3, core::Vec3{1, 2, 3});
  for (std::size_t i = 0; i < pkg->exports.size(); ++i) {
    (void)assets::load_asset(loader, pkg, i);
    (void)assets::texture_rgba(loader, pkg, i);
    (void)assets::texture_rgba_alpha(loader, pkg, i);
    (void)assets::texture_rgba_second_cache(loader, pkg, i);
    (void)assets::texture_channel_image(loader, pkg, i);
    (void)assets::mesh_materials(loader, pkg, i);
    const package::ObjRef ref = package::export_ref(i);
    (void)assets::resolve_material_texture(loader, pkg, ref);
    (void)assets::material_blend_mode(loader, pkg, ref);
    (void)assets::texture_panner(loader, pkg, ref);
    (void)render::read_quad_visibility_bitmap(set, pkg, i);
    const auto index = static_cast<std::uint32_t>(i);
    (void)render::build_mesh_geometry_plain(scene_assets, pkg, index, skins);
    (void)render::build_mesh_geometry(scene_assets, pkg, index, {}, posed);
  }
  return 0;
}
