#pragma once
// Builds the static scene of a map package: the BSP surfaces of its level,
// its static-mesh actors, player starts and sky zone, batched by texture
// state. Every failure skips just the item in hand; a scene always results.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "assets/bsp_model.h"
#include "assets/skeletal_mesh.h"
#include "assets/static_mesh.h"
#include "assets/terrain.h"
#include "package/package.h"
#include "package/set.h"
#include "render/level_actors.h"
#include "render/light_set.h"
#include "render/scene.h"

namespace qv7::render {

// The decoded assets the builder reads, as the asset loader serves them
// (decoded once, shared). An answer of nothing means the export does not
// load as that kind of asset.
class SceneAssets {
 public:
  virtual ~SceneAssets() = default;
  virtual package::PackageSet& packages() = 0;
  // The BSP model reference of a Level export, relative to its package.
  virtual std::optional<package::ObjRef> level_model(const package::SharedPackage& package,
                                                      size_t export_index) = 0;
  virtual std::shared_ptr<const assets::BspModel> bsp_model(const package::SharedPackage& package,
                                                            size_t export_index) = 0;
  virtual std::shared_ptr<const assets::StaticMeshData> static_mesh(
      const package::SharedPackage& package, size_t export_index) = 0;
  virtual std::shared_ptr<const assets::StaticMeshInstanceData> static_mesh_instance(
      const package::SharedPackage& package, size_t export_index) = 0;
  // The texture a material finally shows.
  virtual std::optional<std::pair<package::SharedPackage, size_t>> resolve_material_texture(
      const package::SharedPackage& package, package::ObjRef material) = 0;
  virtual std::optional<PanMotion> texture_panner(const package::SharedPackage& package,
                                                  package::ObjRef material) = 0;
  // The top mip as RGBA8 (opaque mode); nothing when it does not decode.
  virtual SharedTextureImage texture_rgba(const package::SharedPackage& package,
                                          size_t export_index) = 0;
  // Per section, the material reference relative to the mesh package.
  virtual std::vector<package::ObjRef> mesh_materials(const package::SharedPackage& package,
                                                      size_t export_index) = 0;
  virtual std::shared_ptr<const assets::SkeletalMeshData> skeletal_mesh(
      const package::SharedPackage& package, size_t export_index) = 0;
  virtual std::shared_ptr<const assets::TerrainInfoData> terrain_info(
      const package::SharedPackage& package, size_t export_index) = 0;
  // The blend kind of a material chain: 0 opaque, 1 masked, 2 alpha-blended,
  // 3 additive.
  virtual uint8_t material_blend_mode(const package::SharedPackage& package,
                                      package::ObjRef material) = 0;
  // The top mip decoded in alpha mode. It takes the opaque image's place in
  // the loader's cache, so later opaque reads of it give this image.
  virtual SharedTextureImage texture_rgba_alpha(const package::SharedPackage& package,
                                                size_t export_index) = 0;
  // One channel of a plain texture's top mip (alpha where the format has
  // one, else red) in all four bytes; made anew on every call.
  virtual SharedTextureImage texture_channel_image(const package::SharedPackage& package,
                                                   size_t export_index) = 0;
};

using ActorFilter = std::function<bool(size_t export_index)>;

// Polygon flags that keep a BSP node from being drawn, and the flag that
// leaves it unlit.
inline constexpr uint32_t kHiddenPolyFlags = assets::kPolyFlagsHidden;
inline constexpr uint32_t kUnlitPolyFlag = assets::kPolyFlagNoLightmap;

Scene build_scene(SceneAssets& assets, const package::SharedPackage& map, const ActorFilter& filter,
                  const LightSet* lights, const StaticMeshPlacements& placements);

// Shot mode: every actor, no lights, no overrides.
Scene build_scene_for_view(SceneAssets& assets, const package::SharedPackage& map);

}  // namespace qv7::render
