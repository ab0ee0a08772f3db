/*
 * Builds small map packages and plain images for the scene tests. A MapBuilder collects exports,
 * with their names and property tags, in one package builder; build then serialises them, parses
 * the bytes back with the real package reader and puts the result into the package cache of the
 * assets it is given. The byte helpers supply the tag payloads. References handed out along the
 * way belong to that one builder, so exports must be added before build is called.
 */
#include "scene_fixtures.h"

#include <utility>

namespace qv7::render::scene_test {

SharedTextureImage solid_texture() { return grey_image(1, 1, 255); }

SharedTextureImage grey_image(uint32_t width, uint32_t height, uint8_t level) {
  return texel_image(width, height, {level, level, level, 255});
}

SharedTextureImage texel_image(uint32_t width, uint32_t height, std::array<uint8_t, 4> texel) {
  auto image = std::make_shared<TextureImage>();
  image->width = width;
  image->height = height;
  for (size_t i = 0; i < size_t{width} * height; ++i) {
    image->rgba.insert(image->rgba.end(), texel.begin(), texel.end());
  }
  return image;
}

ByteVec vector_bytes(float x, float y, float z) {
  ByteWriter w;
  w.f32(x).f32(y).f32(z);
  return w.take();
}

ByteVec rotator_bytes(int32_t pitch, int32_t yaw, int32_t roll) {
  ByteWriter w;
  w.i32(pitch).i32(yaw).i32(roll);
  return w.take();
}

ByteVec compacts(std::initializer_list<int32_t> values) {
  ByteWriter w;
  for (int32_t v : values) w.compact(v);
  return w.take();
}

// Actor comes first because add_class uses it as the super of every class that names none.
MapBuilder::MapBuilder() {
  actor_ = b_.add_export({.name = b_.name("Actor"), .body = compacts({0})});
  player_start_ = add_class("PlayerStart");
  sky_zone_ = add_class("SkyZoneInfo");
  mesh_actor_ = add_class("StaticMeshActor");
  zone_info_ = add_class("ZoneInfo");
  terrain_info_ = add_class("TerrainInfo");
  level_class_ = b_.add_import("Core", "Class", "Level");
  plain_class_ = b_.add_import("Core", "Class", "Texture");
}

ObjRef MapBuilder::add_class(std::string_view name, ObjRef super) {
  return b_.add_export({.name = b_.name(name), .body = compacts({super ? super : actor_})});
}

// The tags hold names from this builder's name table, so they must come from the same MapBuilder.
ObjRef MapBuilder::actor(ObjRef class_ref, std::vector<TagSpec> tags) {
  return b_.add_export({.class_ref = class_ref,
                        .name = b_.name(numbered("A")),
                        .body = qv7::testing::property_list(tags, b_.name("None"))});
}

ObjRef MapBuilder::plain(ObjRef class_ref) {
  return b_.add_export({.class_ref = class_ref,
                        .name = b_.name(numbered("P")),
                        .body = qv7::testing::property_list({}, b_.name("None"))});
}

// The export count is read before the new export is added, so it differs for each one and keeps
// the names unique.
std::string MapBuilder::numbered(std::string_view prefix) {
  std::string name(prefix);
  name += std::to_string(b_.export_count());
  return name;
}

TagSpec MapBuilder::tag(std::string_view name, uint8_t type, ByteVec data) {
  return {.name = b_.name(name), .type = type, .data = std::move(data)};
}

TagSpec MapBuilder::flag(std::string_view name, bool value) {
  return {.name = b_.name(name), .type = tag_type::kBool, .bool_value = value};
}

TagSpec MapBuilder::location(float x, float y, float z) {
  return {.name = b_.name("Location"), .type = tag_type::kStruct, .data = vector_bytes(x, y, z),
          .struct_name = b_.name("Vector")};
}

package::SharedPackage MapBuilder::build(FakeAssets& assets) {
  auto parsed = package::parse_package("TestMap", "TestMap.unr", b_.build().bytes);
  EXPECT_TRUE(parsed.ok());
  auto map = std::make_shared<const package::Package>(std::move(*parsed));
  // Every map goes under the same key, so building a second one into the same assets replaces the
  // first.
  assets.set.package_cache[std::string(kTestMapKey)] = map;
  return map;
}

}  // namespace qv7::render::scene_test
