#pragma once
// What the scene, mesh and play-scene tests build on: a real map package
// with its own small class tree, and a stand-in for the loader that serves
// decoded assets by export index of that package (texture and material
// references name their exports directly).

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "package/package.h"
#include "package/set.h"
#include "render/scene_build.h"
#include "render/texture_record.h"
#include "support/byte_writer.h"
#include "support/package_builder.h"
#include "support/tag_writer.h"

namespace qv7::render::scene_test {

using package::ObjRef;
using qv7::testing::ByteVec;
using qv7::testing::ByteWriter;
using qv7::testing::PackageBuilder;
using qv7::testing::TagSpec;
namespace tag_type = qv7::testing::tag_type;

class FakeAssets final : public SceneAssets {
 public:
  package::PackageSet set;
  std::optional<ObjRef> model_ref;
  std::map<size_t, std::shared_ptr<const assets::BspModel>> models;
  std::map<size_t, std::shared_ptr<const assets::StaticMeshData>> meshes;
  std::map<size_t, std::shared_ptr<const assets::SkeletalMeshData>> skeletal_meshes;
  std::map<size_t, std::shared_ptr<const assets::StaticMeshInstanceData>> instances;
  std::map<size_t, std::shared_ptr<const assets::TerrainInfoData>> terrains;
  std::map<size_t, SharedTextureImage> textures;  // null: fails to decode
  std::map<size_t, SharedTextureImage> channel_images;
  std::map<ObjRef, PanMotion> pans;
  std::map<ObjRef, uint8_t> blends;
  std::map<size_t, std::vector<ObjRef>> materials;
  int decodes = 0;        // opaque and alpha-mode decodes together
  int alpha_decodes = 0;  // alpha-mode decodes

  package::PackageSet& packages() override { return set; }
  std::optional<ObjRef> level_model(const package::SharedPackage&, size_t) override {
    return model_ref;
  }
  std::shared_ptr<const assets::BspModel> bsp_model(const package::SharedPackage&,
                                                    size_t index) override {
    return find(models, index);
  }
  std::shared_ptr<const assets::StaticMeshData> static_mesh(const package::SharedPackage&,
                                                            size_t index) override {
    return find(meshes, index);
  }
  std::shared_ptr<const assets::StaticMeshInstanceData> static_mesh_instance(
      const package::SharedPackage&, size_t index) override {
    return find(instances, index);
  }
  std::optional<std::pair<package::SharedPackage, size_t>> resolve_material_texture(
      const package::SharedPackage& package, ObjRef ref) override {
    if (ref <= 0 || !textures.contains(static_cast<size_t>(ref) - 1)) return std::nullopt;
    return std::make_pair(package, static_cast<size_t>(ref) - 1);
  }
  std::optional<PanMotion> texture_panner(const package::SharedPackage&, ObjRef ref) override {
    auto found = pans.find(ref);
    if (found == pans.end()) return std::nullopt;
    return found->second;
  }
  SharedTextureImage texture_rgba(const package::SharedPackage&, size_t index) override {
    ++decodes;
    return find(textures, index);
  }
  std::vector<ObjRef> mesh_materials(const package::SharedPackage&, size_t index) override {
    auto found = materials.find(index);
    return found == materials.end() ? std::vector<ObjRef>{} : found->second;
  }
  std::shared_ptr<const assets::SkeletalMeshData> skeletal_mesh(const package::SharedPackage&,
                                                                size_t index) override {
    return find(skeletal_meshes, index);
  }
  std::shared_ptr<const assets::TerrainInfoData> terrain_info(const package::SharedPackage&,
                                                              size_t index) override {
    return find(terrains, index);
  }
  uint8_t material_blend_mode(const package::SharedPackage&, ObjRef ref) override {
    auto found = blends.find(ref);
    return found == blends.end() ? 0 : found->second;
  }
  SharedTextureImage texture_rgba_alpha(const package::SharedPackage&, size_t index) override {
    ++decodes;
    ++alpha_decodes;
    return find(textures, index);
  }
  SharedTextureImage texture_channel_image(const package::SharedPackage&, size_t index) override {
    return find(channel_images, index);
  }

 private:
  template <class T>
  static T find(const std::map<size_t, T>& table, size_t index) {
    auto found = table.find(index);
    return found == table.end() ? T{} : found->second;
  }
};

// A 1x1 white image, or a side x side image of one grey level.
SharedTextureImage solid_texture();
SharedTextureImage grey_image(uint32_t width, uint32_t height, uint8_t level);
// A width x height image whose every texel is `texel` (RGBA).
SharedTextureImage texel_image(uint32_t width, uint32_t height, std::array<uint8_t, 4> texel);

ByteVec vector_bytes(float x, float y, float z);
ByteVec rotator_bytes(int32_t pitch, int32_t yaw, int32_t roll);
ByteVec compacts(std::initializer_list<int32_t> values);

// The map package "TestMap" with its own actor classes, so class chains
// need no other package: Actor, and PlayerStart, SkyZoneInfo,
// StaticMeshActor, ZoneInfo and TerrainInfo below it.
class MapBuilder {
 public:
  MapBuilder();

  ObjRef add_class(std::string_view name, ObjRef super = 0);
  ObjRef actor(ObjRef class_ref, std::vector<TagSpec> tags);
  // An export of a class without properties of interest (textures,
  // meshes, models).
  ObjRef plain(ObjRef class_ref);
  // A unique object name: the prefix and the export count.
  std::string numbered(std::string_view prefix);
  TagSpec tag(std::string_view name, uint8_t type, ByteVec data);
  TagSpec flag(std::string_view name, bool value);
  TagSpec location(float x, float y, float z);

  // Registers the map in the set's cache, where class chains and loads by
  // name look for it.
  package::SharedPackage build(FakeAssets& assets);

  PackageBuilder b_;
  ObjRef actor_, player_start_, sky_zone_, mesh_actor_, zone_info_, terrain_info_, level_class_,
      plain_class_;
};

// The map package's name as texture keys spell it.
inline constexpr std::string_view kTestMapKey = "testmap";

// The export index a reference to one of the map's exports names.
inline size_t map_export(ObjRef ref) { return static_cast<size_t>(ref) - 1; }
// The texture key of one of the map's exports.
inline TextureKey map_key(ObjRef ref) { return {std::string(kTestMapKey), map_export(ref)}; }

}  // namespace qv7::render::scene_test
