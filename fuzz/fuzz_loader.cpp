// libFuzzer target: the asset loader and the material functions over one
// package in a set without files. Every export is loaded, drawn as a
// texture in each mode and followed as a material; any input must end
// without a crash.
//
// With QV7_FUZZ_SEEDS=<dir> set, writes a material package and every
// package of the demo game there as seeds.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "assets/loader.h"
#include "fuzz_seeds.h"
#include "assets/materials.h"
#include "package/set.h"
#include "support/material_package.h"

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
  fuzzing::write_demo_package_seeds(*seeds, fuzzing::DemoPackages::All);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto parsed = package::parse_package("Fuzz", "Fuzz.utx", std::vector<std::uint8_t>(data, data + size));
  if (!parsed.ok()) return 0;
  const auto pkg = std::make_shared<const package::Package>(std::move(parsed).value());
  package::PackageSet set;
  assets::Loader loader(set);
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
  }
  return 0;
}
