/*
 * Declares the adapter through which the scene builder reads an asset loader, and the two entry
 * points that build a scene straight from a loader. The adapter keeps no state besides the loader
 * reference, so its answers depend on the loader and the arguments alone. Decoded records come
 * back as shared pointers that hold their asset, and may therefore outlive the adapter.
 */
#pragma once
// The scene builder's assets served by the asset loader and its material
// functions.

#include "assets/loader.h"
#include "render/play_scene.h"
#include "render/scene_build.h"

namespace qv7::render {

class LoaderSceneAssets final : public SceneAssets {
 public:
  explicit LoaderSceneAssets(assets::Loader& loader) : loader_(loader) {}

  package::PackageSet& packages() override;
  std::optional<package::ObjRef> level_model(const package::SharedPackage& package,
                                             size_t export_index) override;
  std::shared_ptr<const assets::BspModel> bsp_model(const package::SharedPackage& package,
                                                    size_t export_index) override;
  std::shared_ptr<const assets::StaticMeshData> static_mesh(const package::SharedPackage& package,
                                                            size_t export_index) override;
  std::shared_ptr<const assets::StaticMeshInstanceData> static_mesh_instance(
      const package::SharedPackage& package, size_t export_index) override;
  // The texture found may live in another package than the material, so decode it with the
  // returned package and export index, as resolve_section_texture does.
  std::optional<std::pair<package::SharedPackage, size_t>> resolve_material_texture(
      const package::SharedPackage& package, package::ObjRef material) override;
  std::optional<PanMotion> texture_panner(const package::SharedPackage& package,
                                          package::ObjRef material) override;
  SharedTextureImage texture_rgba(const package::SharedPackage& package,
                                  size_t export_index) override;
  // Indexed by section number. The list can be shorter than the mesh's sections, so check the
  // index first.
  std::vector<package::ObjRef> mesh_materials(const package::SharedPackage& package,
                                              size_t export_index) override;
  std::shared_ptr<const assets::SkeletalMeshData> skeletal_mesh(const package::SharedPackage& package,
                                                                size_t export_index) override;
  std::shared_ptr<const assets::TerrainInfoData> terrain_info(const package::SharedPackage& package,
                                                              size_t export_index) override;
  // Uses the kBlend numbers of mesh_geometry.h: for 0 resolve_section_texture decodes with
  // texture_rgba, for anything else with texture_rgba_alpha.
  uint8_t material_blend_mode(const package::SharedPackage& package,
                              package::ObjRef material) override;
  SharedTextureImage texture_rgba_alpha(const package::SharedPackage& package,
                                        size_t export_index) override;
  SharedTextureImage texture_channel_image(const package::SharedPackage& package,
                                           size_t export_index) override;

 private:
  // Not owned: the loader must outlive the adapter.
  assets::Loader& loader_;
};

// Shot mode over the loader.
Scene build_scene_for_view(assets::Loader& loader, const package::SharedPackage& map);
// Play mode over the loader.
Scene build_scene_for_play(assets::Loader& loader, const package::SharedPackage& map,
                           const ActorFilter& filter, const StaticWorldInputs& inputs);

}  // namespace qv7::render
