// The geometry of static and skeletal meshes: section numbering and
// skipping, per-section vertex sharing, skins over materials, the texture
// index clamp, alpha-mode decoding of blended materials, and posed points.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "anim/skeleton.h"
#include "render/mesh_geometry.h"
#include "scene_fixtures.h"

namespace qv7::render::scene_test {
namespace {

// Texture exports of the map package; each names a texture directly.
std::vector<ObjRef> add_textures(MapBuilder& m, int count) {
  std::vector<ObjRef> refs;
  for (int i = 0; i < count; ++i) refs.push_back(m.plain(m.plain_class_));
  return refs;
}

void serve(FakeAssets& assets, const std::vector<ObjRef>& textures) {
  for (ObjRef ref : textures) assets.textures[map_export(ref)] = solid_texture();
}

TEST(MeshGeometryTest, StaticSectionsKeepTheirNumberWhenOneIsSkipped) {
  MapBuilder m;
  const ObjRef mesh_ref = m.plain(m.plain_class_);
  const std::vector<ObjRef> t = add_textures(m, 5);  // four materials and a skin
  FakeAssets assets;
  const package::SharedPackage map = m.build(assets);
  serve(assets, t);

  auto mesh = std::make_shared<assets::StaticMeshData>();
  mesh->vertices = {{{1, 0, 0}, {}}, {{0, 1, 0}, {}}, {{0, 0, 1}, {}}, {{1, 1, 0}, {}}};
  mesh->uv_streams.resize(1);
  mesh->uv_streams[0].uvs = {{0.5f, 0.25f}, {0.75f, 1}};  // vertices 2 and 3 have none
  mesh->indices = {0, 1, 2, 2, 1, 9};  // 9: past the vertex list
  mesh->sections = {{.first_index = 0, .triangle_count = 1},
                    {.first_index = 3, .triangle_count = 5},  // past the index list
                    {.first_index = 3, .triangle_count = 1},
                    {.first_index = 6, .triangle_count = 0}};
  assets.meshes[map_export(mesh_ref)] = mesh;
  assets.materials[map_export(mesh_ref)] = {t[0], t[1], t[2], t[3]};
  const SkinList skins = {{}, {map, t[4]}, {map, t[4]}};

  const auto geometry = build_mesh_geometry_plain(assets, map, map_export(mesh_ref), skins);
  ASSERT_TRUE(geometry.has_value());
  EXPECT_EQ(geometry->transform, core::kMat4Identity);
  ASSERT_EQ(geometry->sections.size(), 3u);
  const MeshSection& first = geometry->sections[0];
  const MeshSection& third = geometry->sections[1];
  const MeshSection& empty = geometry->sections[2];
  EXPECT_EQ(first.texture->export_, map_export(t[0]));
  EXPECT_EQ(first.texture->package, kTestMapKey);
  // Section 2 takes skin 2; section 1's skin went with the skipped section.
  EXPECT_EQ(third.texture->export_, map_export(t[4]));
  EXPECT_EQ(empty.texture->export_, map_export(t[3]));
  EXPECT_TRUE(empty.vertices.empty());
  EXPECT_TRUE(empty.indices.empty());

  // Each section has its own copy of the vertices it uses.
  EXPECT_EQ(first.indices, (std::vector<uint32_t>{0, 1, 2}));
  EXPECT_EQ(third.indices, (std::vector<uint32_t>{0, 1, 2}));
  ASSERT_EQ(third.vertices.size(), 3u);
  EXPECT_EQ(third.vertices[0].position[2], 1.0f);  // vertex 2
  EXPECT_EQ(third.vertices[1].uv[0], 0.75f);       // vertex 1
  EXPECT_EQ(third.vertices[0].uv[0], 0.0f);        // past the uv list
  const SceneVertex& far = third.vertices[2];      // index 9
  EXPECT_EQ((std::array<float, 3>{far.position[0], far.position[1], far.position[2]}),
            (std::array<float, 3>{0, 0, 0}));
  EXPECT_EQ(far.color[1], 0.5f);
  EXPECT_EQ(far.light_uv[0], 0.0f);
  EXPECT_TRUE(first.point_indices.empty());
}

// A skeletal mesh whose faces all use material slot 2, over three textures.
struct SkeletalCase {
  const char* name;
  std::vector<uint32_t> texture_indices;  // of the material list
  bool skin;                              // a skin for section 2
  size_t expected;                        // 0..2 a texture, 3 the skin
};

TEST(MeshGeometryTest, SkeletalSectionTakesSkinOrClampedTexture) {
  const SkeletalCase cases[] = {
      {"entry 2 has index 7", {0, 0, 7}, false, 2},
      {"entry 2 has index -1", {0, 0, 0xFFFFFFFFu}, false, 2},
      {"entry 2 has index 1", {0, 0, 1}, false, 1},
      {"no entry 2: the section number", {0}, false, 2},
      {"skin 2", {0, 0, 0}, true, 3},
  };
  for (const SkeletalCase& c : cases) {
    SCOPED_TRACE(c.name);
    MapBuilder m;
    const ObjRef mesh_ref = m.plain(m.plain_class_);
    const std::vector<ObjRef> t = add_textures(m, 4);
    FakeAssets assets;
    const package::SharedPackage map = m.build(assets);
    serve(assets, t);
    auto mesh = std::make_shared<assets::SkeletalMeshData>();
    mesh->points = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    mesh->wedges = {{.vertex = 2, .u = 0.5f, .v = 0.5f}, {.vertex = 0}, {.vertex = 1}};
    mesh->faces = {{.wedge_a = 0, .wedge_b = 1, .wedge_c = 2, .material = 2},
                   {.wedge_a = 2, .wedge_b = 1, .wedge_c = 7, .material = 2}};  // 7: no such wedge
    mesh->body.textures = {t[0], t[1], t[2]};
    for (uint32_t index : c.texture_indices) mesh->body.materials.push_back({.texture_index = index});
    assets.skeletal_meshes[map_export(mesh_ref)] = mesh;
    SkinList skins(3);
    if (c.skin) skins[2] = {map, t[3]};

    const auto geometry = build_mesh_geometry_plain(assets, map, map_export(mesh_ref), skins);
    ASSERT_TRUE(geometry.has_value());
    ASSERT_EQ(geometry->sections.size(), 1u);  // slots 0 and 1 have no faces
    const MeshSection& s = geometry->sections[0];
    EXPECT_EQ(s.texture->export_, map_export(t[c.expected]));
    EXPECT_EQ(s.indices, (std::vector<uint32_t>{0, 1, 2, 2, 1, 3}));
    EXPECT_EQ(s.point_indices, (std::vector<uint32_t>{2, 0, 1, 0}));
    EXPECT_EQ(s.vertices[0].uv[1], 0.5f);
    EXPECT_EQ(s.vertices[0].position[2], 1.0f);
    EXPECT_EQ(s.vertices[3].position[0], 1.0f);  // the missing wedge: point 0, uv (0, 0)
    EXPECT_EQ(s.vertices[3].uv[0], 0.0f);
  }
}

TEST(MeshGeometryTest, SkeletalMeshesArePlacedAndPosedInMeshSpace) {
  MapBuilder m;
  const ObjRef mesh_ref = m.plain(m.plain_class_);
  FakeAssets assets;
  const package::SharedPackage map = m.build(assets);
  auto mesh = std::make_shared<assets::SkeletalMeshData>();
  mesh->points = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  mesh->wedges = {{.vertex = 0}, {.vertex = 1}, {.vertex = 2}};
  mesh->faces = {{.wedge_a = 0, .wedge_b = 1, .wedge_c = 2}};
  mesh->body.scale = {2, 3, 4};
  mesh->body.mesh_origin = {5, -6, 7};
  mesh->body.rot_origin = {.pitch = 1000, .yaw = 16384, .roll = -3000};
  assets.skeletal_meshes[map_export(mesh_ref)] = mesh;
  const auto placed = build_mesh_geometry_plain(assets, map, map_export(mesh_ref), {});
  ASSERT_TRUE(placed.has_value());
  EXPECT_EQ(placed->transform, anim::actor_local_to_world(*mesh));
  EXPECT_NE(placed->transform, core::kMat4Identity);

  // Posed points take the mesh's place; one past their list sits at the
  // origin.
  const std::vector<core::Vec3> posed = {{5, 5, 5}, {6, 6, 6}};
  const auto geometry = build_mesh_geometry(assets, map, map_export(mesh_ref), {}, posed);
  ASSERT_TRUE(geometry.has_value());
  const auto& v = geometry->sections[0].vertices;
  EXPECT_EQ(v[0].position[0], 5.0f);
  EXPECT_EQ(v[1].position[1], 6.0f);
  EXPECT_EQ(v[2].position[2], 0.0f);  // point 2 is past the posed list
  EXPECT_FALSE(geometry->sections[0].texture.has_value());  // no textures at all

  // Neither a static nor a skeletal mesh (a vertex mesh, for one): nothing.
  EXPECT_FALSE(build_mesh_geometry_plain(assets, map, map_export(mesh_ref) + 1, {}).has_value());
}

TEST(MeshGeometryTest, ReposingMovesOnlyVerticesWhosePointIsPosed) {
  MeshSection skeletal;
  skeletal.vertices.resize(3);
  skeletal.vertices[2].position[0] = 7.0f;
  skeletal.vertices[2].uv[0] = 0.25f;
  skeletal.point_indices = {1, 0, 5};  // point 5 is past the posed list
  const std::vector<core::Vec3> posed = {{1, 2, 3}, {4, 5, 6}};
  const auto moved = posed_section_vertices(skeletal, posed);
  ASSERT_TRUE(moved.has_value());
  EXPECT_EQ((*moved)[0].position[0], 4.0f);
  EXPECT_EQ((*moved)[1].position[2], 3.0f);
  EXPECT_EQ((*moved)[2].position[0], 7.0f);
  EXPECT_EQ((*moved)[2].uv[0], 0.25f);

  MeshSection static_section;
  static_section.vertices.resize(3);
  EXPECT_FALSE(posed_section_vertices(static_section, posed).has_value());
}

TEST(MeshGeometryTest, BlendedMaterialsDecodeInAlphaModeAndFailuresLeaveSectionsUntextured) {
  MapBuilder m;
  const std::vector<ObjRef> t = add_textures(m, 3);
  FakeAssets assets;
  const package::SharedPackage map = m.build(assets);
  serve(assets, t);
  assets.textures[map_export(t[2])] = nullptr;  // does not decode
  assets.blends[t[1]] = kBlendAdditive;

  const auto opaque = resolve_section_texture(assets, map, t[0]);
  ASSERT_TRUE(opaque.has_value());
  EXPECT_EQ(opaque->blend, kBlendOpaque);
  EXPECT_EQ(assets.alpha_decodes, 0);
  const auto additive = resolve_section_texture(assets, map, t[1]);
  ASSERT_TRUE(additive.has_value());
  EXPECT_EQ(additive->blend, kBlendAdditive);
  EXPECT_EQ(assets.alpha_decodes, 1);
  EXPECT_FALSE(resolve_section_texture(assets, map, t[2]).has_value());
  EXPECT_FALSE(resolve_section_texture(assets, map, 0).has_value());
}

}  // namespace
}  // namespace qv7::render::scene_test
