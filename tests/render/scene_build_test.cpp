// Building the static scene of a map: the BSP pass with its skip rules and
// batches, the actor pass with player starts, the sky zone and static-mesh
// placements, and the counters. The map package is real; the decoded assets
// come from a stand-in for the loader.

#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "package/package.h"
#include "render/scene_build.h"
#include "scene_fixtures.h"

namespace qv7::render::scene_test {
namespace {

assets::BspSectionVertex bsp_vertex(float x, float y, float z) {
  assets::BspSectionVertex v;
  v.position = {x, y, z};
  v.uv = {x / 64, y / 64};
  v.light_uv = {0.25f, 0.75f};
  return v;
}

// The surface is left at 0, so a test that needs another one sets it on the returned node.
assets::BspNode bsp_node(int32_t section, int32_t first, uint8_t count, uint8_t zone = 0) {
  assets::BspNode node;
  node.section = section;
  node.first_vertex = first;
  node.vertex_count = count;
  node.surface = 0;
  node.zone0 = zone;
  return node;
}

// Each node is judged by itself: a rejected one adds nothing and the rest go on. Nodes that are
// drawn join the batch with the same texture and sky state, even when other nodes lie between
// them.
TEST(SceneBuildTest, BspNodesBecomeFansBatchedByTextureAndZoneWithSkipRules) {
  MapBuilder m;
  const ObjRef level = m.plain(m.level_class_);
  const ObjRef model = m.plain(m.plain_class_);
  const ObjRef texture_a = m.plain(m.plain_class_);
  const ObjRef broken = m.plain(m.plain_class_);
  const ObjRef sky_actor = m.actor(m.sky_zone_, {m.location(0, 0, 5000)});
  (void)level;
  FakeAssets assets;
  assets.model_ref = model;
  // Positive references count from 1 and the asset tables from 0, hence the - 1 on each key.
  assets.textures[texture_a - 1] = solid_texture();
  assets.textures[broken - 1] = nullptr;

  auto bsp = std::make_shared<assets::BspModel>();
  bsp->surfaces.resize(2);
  bsp->surfaces[1].flags = 0x80;  // not drawn
  bsp->zones.resize(2);
  // Zone 1 belongs to the sky zone actor, which is what turns the node with zone0 = 1 into sky.
  bsp->zones[1].actor = sky_actor;
  assets::BspSection textured;
  // All three sections carry these eight vertices, so a node must satisfy first + count <= 8. The
  // node starting at 6 with 3 vertices needs 9 and is dropped.
  for (int i = 0; i < 8; ++i) textured.vertices.push_back(bsp_vertex(i * 10.0f, 0, 0));
  textured.material = texture_a;
  textured.page = -1;
  assets::BspSection hidden = textured;
  hidden.poly_flags = 0x04000000;
  assets::BspSection missing = textured;
  missing.material = broken;
  bsp->sections = {textured, hidden, missing};

  assets::BspNode surface_hidden = bsp_node(0, 0, 3);
  surface_hidden.surface = 1;
  bsp->nodes = {
      bsp_node(0, 0, 3),     // 1 triangle
      bsp_node(0, 3, 5),     // 3 triangles, same batch
      bsp_node(0, 0, 3, 1),  // sky zone: a batch of its own
      bsp_node(0, 0, 2),     // too few vertices
      bsp_node(-1, 0, 3),    // no section
      bsp_node(7, 0, 3),     // section out of range
      bsp_node(1, 0, 3),     // hidden by the section's flags
      surface_hidden,        // hidden by the surface's flags
      bsp_node(0, 6, 3),     // vertex range past the section
      bsp_node(0, -1, 3),    // negative first vertex
      bsp_node(2, 0, 3),     // texture fails to decode: untextured, counted
      bsp_node(2, 0, 4),     // and counted again
  };
  const package::SharedPackage map = m.build(assets);
  assets.models[model - 1] = bsp;

  const Scene scene = build_scene_for_view(assets, map);
  // A node of n vertices gives n - 2 triangles. The terms follow the drawn nodes in list order,
  // and those with the broken texture still count their 1 and 2.
  EXPECT_EQ(scene.stats.bsp_triangles, 1u + 3 + 1 + 1 + 2);
  EXPECT_EQ(scene.stats.missing_textures, 2u);
  EXPECT_TRUE(scene.lightmaps.empty());
  ASSERT_EQ(scene.batches.size(), 3u);

  const SceneBatch& first = scene.batches[0];
  ASSERT_TRUE(first.texture.has_value());
  EXPECT_EQ(first.texture->export_, static_cast<uint64_t>(texture_a - 1));
  // The package was parsed under the name TestMap, and the key holds it in lower case.
  EXPECT_EQ(first.texture->package, "testmap");
  EXPECT_FALSE(first.sky);
  EXPECT_FALSE(first.lightmap.has_value());
  EXPECT_EQ(first.vertices.size(), 8u);
  // The second node starts at vertex 3 of the batch, and its five vertices fan out from there: (3,
  // 4, 5), (3, 5, 6), (3, 6, 7).
  EXPECT_EQ(first.indices, (std::vector<uint32_t>{0, 1, 2, 3, 4, 5, 3, 5, 6, 3, 6, 7}));
  EXPECT_EQ(first.vertices[4].position[0], 40.0f);
  EXPECT_EQ(first.vertices[4].light_uv[1], 0.75f);  // copied even when unlit
  EXPECT_EQ(first.vertices[4].color[0], 0.5f);

  EXPECT_TRUE(scene.batches[1].sky);
  EXPECT_EQ(scene.batches[1].texture, first.texture);
  EXPECT_FALSE(scene.batches[2].texture.has_value());
  EXPECT_EQ(scene.batches[2].indices.size(), 9u);
  EXPECT_EQ(scene.textures.size(), 1u);
  EXPECT_EQ(assets.decodes, 3);  // the good texture once, the broken one twice
  ASSERT_TRUE(scene.sky_zone.has_value());
  EXPECT_EQ((*scene.sky_zone)[2], 5000.0f);
}

// A batch is also split by lightmap page. The unlit section names page 1 but must not use it, so
// it ends up in the same batch as the section without a page, 3 + 3 indices in all.
TEST(SceneBuildTest, LitSectionsGetTheirPageUnlessFlaggedUnlit) {
  MapBuilder m;
  m.plain(m.level_class_);
  const ObjRef model = m.plain(m.plain_class_);
  FakeAssets assets;
  assets.model_ref = model;
  auto bsp = std::make_shared<assets::BspModel>();
  bsp->surfaces.resize(1);
  bsp->pages.resize(2);
  assets::BspSection section;
  for (int i = 0; i < 3; ++i) section.vertices.push_back(bsp_vertex(i, 0, 0));
  section.page = 1;
  assets::BspSection unlit = section;
  unlit.poly_flags = kUnlitPolyFlag;
  assets::BspSection no_page = section;
  no_page.page = -1;
  bsp->sections = {section, unlit, no_page};
  bsp->nodes = {bsp_node(0, 0, 3), bsp_node(1, 0, 3), bsp_node(2, 0, 3)};
  const package::SharedPackage map = m.build(assets);
  assets.models[model - 1] = bsp;

  // An empty light set is enough for the pages to be used; they do not depend on any light being
  // listed.
  LightSet lights;
  const Scene scene = build_scene(assets, map, ActorFilter{}, &lights, StaticMeshPlacements{});
  // Both pages are kept, though only page 1 is drawn with, so a batch's lightmap number is still
  // the page number of the model.
  EXPECT_EQ(scene.lightmaps.size(), 2u);
  ASSERT_EQ(scene.batches.size(), 2u);
  EXPECT_EQ(scene.batches[0].lightmap, std::optional<uint32_t>(1));
  EXPECT_FALSE(scene.batches[1].lightmap.has_value());
  EXPECT_EQ(scene.batches[1].indices.size(), 6u);
}

std::shared_ptr<assets::StaticMeshData> two_section_mesh() {
  auto mesh = std::make_shared<assets::StaticMeshData>();
  mesh->vertices = {{{1, 0, 0}, {0, 0, 1}}, {{0, 1, 0}, {0, 0, 1}}, {{0, 0, 1}, {0, 0, 1}},
                    {{1, 1, 0}, {0, 0, 1}}};
  mesh->uv_streams.resize(1);
  mesh->uv_streams[0].uvs = {{0.5f, 0.25f}, {0, 0}, {0, 0}, {0, 0}};
  mesh->indices = {0, 1, 2, 2, 1, 3};
  assets::StaticMeshSection first;
  first.first_index = 0;
  first.triangle_count = 2;
  assets::StaticMeshSection broken;
  broken.first_index = 3;
  // From index 3 this asks for 15 more, while the list holds 6 in all. The section is dropped
  // whole and not cut down to the one triangle that would fit.
  broken.triangle_count = 5;  // past the index list
  mesh->sections = {first, broken};
  return mesh;
}

TEST(SceneBuildTest, StaticMeshActorsArePlacedScaledAndCounted) {
  MapBuilder m;
  const ObjRef mesh = m.plain(m.plain_class_);
  const ObjRef material = m.plain(m.plain_class_);
  const ObjRef skin = m.plain(m.plain_class_);
  const ObjRef start_a = m.actor(m.player_start_, {m.location(100, 200, 50),
                                                   m.tag("Rotation", tag_type::kStruct,
                                                         rotator_bytes(0, 16384, 0))});
  const ObjRef start_b = m.actor(m.player_start_, {m.location(1, 2, 3)});
  m.actor(m.player_start_, {m.flag("bDeleteMe", true)});
  // Skins is written twice, first as an empty list and then as three entries with only the first
  // one set. The empty list must not hide the later one, or section 0 would fall back on the
  // mesh's material.
  m.actor(
      m.mesh_actor_,
      {m.location(1000, 0, 0), m.tag("Rotation", tag_type::kStruct, rotator_bytes(0, 16384, 0)),
       m.tag("StaticMesh", tag_type::kObject, compacts({mesh})),
       m.tag("DrawScale", tag_type::kFloat, qv7::testing::le_f32(2.0f)),
       m.tag("DrawScale3D", tag_type::kStruct, vector_bytes(1, 1, 3)),
       m.tag("Skins", tag_type::kArray, compacts({0})),
       m.tag("Skins", tag_type::kArray, compacts({3, skin, 0, 0}))});
  // This actor and the next carry a good mesh, so the count of one placed mesh shows that both
  // bHidden and the filter keep actors out.
  m.actor(m.mesh_actor_, {m.tag("StaticMesh", tag_type::kObject, compacts({mesh})),
                          m.flag("bHidden", true)});
  const ObjRef filtered = m.actor(m.mesh_actor_, {m.tag("StaticMesh", tag_type::kObject, compacts({mesh}))});
  m.actor(m.zone_info_, {m.location(5, 5, 5)});
  FakeAssets assets;
  const package::SharedPackage map = m.build(assets);
  (void)start_a;
  (void)start_b;

  assets.meshes[mesh - 1] = two_section_mesh();
  assets.materials[mesh - 1] = {material, 0};
  assets.textures[material - 1] = solid_texture();
  assets.textures[skin - 1] = solid_texture();
  // Pans are keyed by the reference itself, unlike the tables above, which use the export index.
  assets.pans[skin] = {0.5f, 0.0f};

  const ActorFilter filter = [&](size_t index) { return index != static_cast<size_t>(filtered - 1); };
  const Scene scene = build_scene(assets, map, filter, nullptr, StaticMeshPlacements{});

  ASSERT_EQ(scene.player_starts.size(), 2u);
  EXPECT_EQ(scene.player_starts[0].location, (std::array<float, 3>{100, 200, 50}));
  EXPECT_EQ(scene.player_starts[0].rotation, (std::array<int32_t, 3>{0, 16384, 0}));
  EXPECT_EQ(scene.player_starts[1].location, (std::array<float, 3>{1, 2, 3}));
  EXPECT_FALSE(scene.sky_zone.has_value());

  EXPECT_EQ(scene.stats.static_meshes, 1u);
  EXPECT_EQ(scene.stats.mesh_triangles, 2u);
  // Section 0 takes the skin (with its pan); section 1 has no skin and no
  // material and leaves an empty untextured batch.
  ASSERT_EQ(scene.batches.size(), 2u);
  const SceneBatch& skinned = scene.batches[0];
  EXPECT_EQ(skinned.texture->export_, static_cast<uint64_t>(skin - 1));
  EXPECT_EQ(skinned.pan, std::optional<PanMotion>(PanMotion{0.5f, 0.0f}));
  EXPECT_FALSE(scene.batches[1].texture.has_value());
  EXPECT_FALSE(scene.batches[1].pan.has_value());
  EXPECT_TRUE(scene.batches[1].indices.empty());

  // Four distinct vertices shared within the section.
  ASSERT_EQ(skinned.vertices.size(), 4u);
  EXPECT_EQ(skinned.indices, (std::vector<uint32_t>{0, 1, 2, 2, 1, 3}));
  // Yaw 16384 turns (1, 0, 0) to (0, 1, 0); scale (2, 2, 6); then the move.
  const auto& p0 = skinned.vertices[0].position;
  EXPECT_NEAR(p0[0], 1000.0f, 1e-3f);
  // Scaling comes before turning: (1, 0, 0) becomes (2, 0, 0), then (0, 2, 0), then (1000, 2, 0)
  // after the move. Vertex 2 has z = 1 * 2 * 3 = 6.
  EXPECT_NEAR(p0[1], 2.0f, 1e-4f);
  EXPECT_NEAR(skinned.vertices[2].position[2], 6.0f, 1e-4f);
  EXPECT_EQ(skinned.vertices[0].uv[0], 0.5f);
  EXPECT_EQ(skinned.vertices[0].color[1], 0.5f);
}

// Both actors use the same untextured mesh and so share one batch: vertices 0 to 2 are the first
// actor's, lit from the light set, and 3 to 5 the second's, coloured by its instance.
TEST(SceneBuildTest, LitMeshVerticesTakeTheBrighterSideOrTheirBakedColours) {
  MapBuilder m;
  const ObjRef mesh = m.plain(m.plain_class_);
  const ObjRef instance = m.plain(m.plain_class_);
  m.actor(m.mesh_actor_, {m.tag("StaticMesh", tag_type::kObject, compacts({mesh}))});
  m.actor(m.mesh_actor_, {m.tag("StaticMesh", tag_type::kObject, compacts({mesh})),
                          m.tag("StaticMeshInstance", tag_type::kObject, compacts({instance}))});
  FakeAssets assets;
  const package::SharedPackage map = m.build(assets);

  auto triangle = std::make_shared<assets::StaticMeshData>();
  triangle->vertices = {{{0, 0, 0}, {0, 0, 1}}, {{1, 0, 0}, {0, 0, 0}}, {{0, 1, 0}, {0, 0, 1}}};
  triangle->indices = {0, 1, 2};
  triangle->sections.push_back({.first_index = 0, .triangle_count = 1});
  assets.meshes[mesh - 1] = triangle;
  auto baked = std::make_shared<assets::StaticMeshInstanceData>();
  // One colour for each mesh vertex, in the mesh's own order. Baked colours take the place of the
  // actor lights, but the mean ambient is still added, so green comes out as (0 + 0.2) / 2 = 0.1.
  baked->colors = {{.b = 0, .g = 0, .r = 255, .a = 255}, {}, {}};
  assets.instances[instance - 1] = baked;

  LightSet lights;
  lights.mean_ambient = {0.2f, 0.2f, 0.2f};
  // From below: reaches the upward normals only through their reverse.
  lights.actor_lights[0] = {.directional = 1, .direction = {0, 0, 1}, .color = {0.6f, 0.6f, 0.6f}};
  const Scene scene = build_scene(assets, map, ActorFilter{}, &lights, StaticMeshPlacements{});
  ASSERT_EQ(scene.batches.size(), 1u);
  const auto& vertices = scene.batches[0].vertices;
  ASSERT_EQ(vertices.size(), 6u);
  // With only the normal's own side lit this would be 0.1, the ambient alone; taking the brighter
  // side lets the light from below count.
  EXPECT_FLOAT_EQ(vertices[0].color[0], 0.4f);  // (0.2 + 0.6) / 2
  EXPECT_FLOAT_EQ(vertices[1].color[0], 0.4f);  // zero normal: (0, 0, 1)
  EXPECT_FLOAT_EQ(vertices[3].color[0], 0.6f);  // baked red 1.0 + 0.2, halved
  EXPECT_FLOAT_EQ(vertices[3].color[1], 0.1f);
}

// The actor pass does not depend on the BSP pass having anything to draw. A player start without
// any properties is still listed.
TEST(SceneBuildTest, AMapWithoutLevelStillGivesItsActors) {
  MapBuilder m;
  m.actor(m.player_start_, {});
  FakeAssets assets;
  const package::SharedPackage map = m.build(assets);
  const Scene scene = build_scene_for_view(assets, map);
  EXPECT_TRUE(scene.batches.empty());
  EXPECT_EQ(scene.player_starts.size(), 1u);
  // The whole text is compared, so adding, renaming or reordering a counter in the debug output
  // means changing this string too.
  EXPECT_EQ(scene_stats_debug(scene.stats),
            "SceneStats { bsp_triangles: 0, static_meshes: 0, mesh_triangles: 0, "
            "missing_textures: 0, terrain_triangles: 0 }");
}

}  // namespace
}  // namespace qv7::render::scene_test
