/*
 * Answers the scene builder's asset requests from an asset loader. Requests for decoded records go
 * through load_asset and then record_of, which returns null when the asset gives no record of the
 * wanted type. Material and texture requests go to the functions of the assets namespace with the
 * same loader. The two functions at the end put a short-lived adapter around a loader and hand
 * over to the overloads that take a SceneAssets.
 */
#include "render/loader_scene_assets.h"

#include "assets/materials.h"

namespace qv7::render {
namespace {

// A record inside a shared asset, kept alive by the asset it lives in.
template <class T>
std::shared_ptr<const T> record_of(const assets::Asset& asset) {
  // The type asked for is the only check on what the export holds, so callers can use a null
  // result to learn that it is of another kind.
  const T* record = assets::native_as<T>(asset);
  if (!record) return nullptr;
  // The aliasing constructor shares the asset's reference count but points at the record inside
  // it. Nothing is copied, and the whole asset stays alive as long as this pointer does.
  return std::shared_ptr<const T>(asset, record);
}

}  // namespace

package::PackageSet& LoaderSceneAssets::packages() { return loader_.package_set(); }

std::optional<package::ObjRef> LoaderSceneAssets::level_model(const package::SharedPackage& package,
                                                              size_t export_index) {
  // The level record is needed only for this call. Its model reference is handed back unchecked,
  // and the record's share of the asset is dropped on return.
  const auto level = record_of<assets::LevelData>(assets::load_asset(loader_, package, export_index));
  if (!level) return std::nullopt;
  return level->model;
}

std::shared_ptr<const assets::BspModel> LoaderSceneAssets::bsp_model(
    const package::SharedPackage& package, size_t export_index) {
  return record_of<assets::BspModel>(assets::load_asset(loader_, package, export_index));
}

std::shared_ptr<const assets::StaticMeshData> LoaderSceneAssets::static_mesh(
    const package::SharedPackage& package, size_t export_index) {
  // Null here is an ordinary answer: build_mesh_geometry asks for a static mesh first and goes on
  // to skeletal_mesh when it gets none.
  return record_of<assets::StaticMeshData>(assets::load_asset(loader_, package, export_index));
}

std::shared_ptr<const assets::StaticMeshInstanceData> LoaderSceneAssets::static_mesh_instance(
    const package::SharedPackage& package, size_t export_index) {
  return record_of<assets::StaticMeshInstanceData>(
      assets::load_asset(loader_, package, export_index));
}

std::optional<std::pair<package::SharedPackage, size_t>>
LoaderSceneAssets::resolve_material_texture(const package::SharedPackage& package,
                                            package::ObjRef material) {
  return assets::resolve_material_texture(loader_, package, material);
}

std::optional<PanMotion> LoaderSceneAssets::texture_panner(const package::SharedPackage& package,
                                                           package::ObjRef material) {
  const auto pan = assets::texture_panner(loader_, package, material);
  if (!pan) return std::nullopt;
  // Only u and v cross over into the renderer's own type. A material without a panner stays empty
  // instead of becoming a pan of zero.
  return PanMotion{pan->u, pan->v};
}

SharedTextureImage LoaderSceneAssets::texture_rgba(const package::SharedPackage& package,
                                                   size_t export_index) {
  return assets::texture_rgba(loader_, package, export_index);
}

std::vector<package::ObjRef> LoaderSceneAssets::mesh_materials(
    const package::SharedPackage& package, size_t export_index) {
  return assets::mesh_materials(loader_, package, export_index);
}

std::shared_ptr<const assets::SkeletalMeshData> LoaderSceneAssets::skeletal_mesh(
    const package::SharedPackage& package, size_t export_index) {
  return record_of<assets::SkeletalMeshData>(assets::load_asset(loader_, package, export_index));
}

std::shared_ptr<const assets::TerrainInfoData> LoaderSceneAssets::terrain_info(
    const package::SharedPackage& package, size_t export_index) {
  return record_of<assets::TerrainInfoData>(assets::load_asset(loader_, package, export_index));
}

uint8_t LoaderSceneAssets::material_blend_mode(const package::SharedPackage& package,
                                               package::ObjRef material) {
  return assets::material_blend_mode(loader_, package, material);
}

SharedTextureImage LoaderSceneAssets::texture_rgba_alpha(const package::SharedPackage& package,
                                                         size_t export_index) {
  return assets::texture_rgba_alpha(loader_, package, export_index);
}

SharedTextureImage LoaderSceneAssets::texture_channel_image(const package::SharedPackage& package,
                                                            size_t export_index) {
  auto image = assets::texture_channel_image(loader_, package, export_index);
  if (!image) return nullptr;
  // The image is moved into a newly made shared record, so two calls for one export return two
  // separate objects.
  return std::make_shared<const TextureImage>(std::move(*image));
}

Scene build_scene_for_view(assets::Loader& loader, const package::SharedPackage& map) {
  LoaderSceneAssets assets(loader);
  // The cast names the SceneAssets overload, which shows that this is no recursion. The adapter
  // dies on return, so the scene must not keep a reference to it.
  return build_scene_for_view(static_cast<SceneAssets&>(assets), map);
}

Scene build_scene_for_play(assets::Loader& loader, const package::SharedPackage& map,
                           const ActorFilter& filter, const StaticWorldInputs& inputs) {
  LoaderSceneAssets assets(loader);
  return build_scene_for_play(static_cast<SceneAssets&>(assets), map, filter, inputs);
}

}  // namespace qv7::render
