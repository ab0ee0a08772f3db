// The play view's additions to the static scene: terrain layers with their
// visibility bitmaps, alpha maps and vertex light, water grids, the
// bitmap reader, and static-mesh placements from the running world.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <string>
#include <variant>
#include <vector>

#include "render/level_actors.h"
#include "render/play_scene.h"
#include "scene_fixtures.h"

namespace qv7::render::scene_test {
namespace {


// The count is written as given and not checked against the words, so a case can declare -3 or
// 0x3FFFFFFF entries and still supply one word.
ByteVec bitmap_bytes(int32_t count, const std::vector<uint32_t>& words) {
  ByteWriter w;
  w.compact(count);
  for (uint32_t word : words) w.u32(word);
  return w.take();
}

// A w x h grid, one unit apart, flat at z = 0.
std::shared_ptr<assets::TerrainInfoData> flat_grid(uint32_t w, uint32_t h) {
  // Vertices go row by row with x running fastest, so grid point (x, y) is entry y * w + x. In a 2
  // x 3 grid, entry 5 is (1, 2).
  auto terrain = std::make_shared<assets::TerrainInfoData>();
  terrain->grid_width = w;
  terrain->grid_height = h;
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      terrain->vertices.push_back({static_cast<float>(x), static_cast<float>(y), 0.0f});
    }
  }
  return terrain;
}

// A map with one terrain actor (with or without a bitmap tag), textures to
// lay on it and alpha maps for its upper layers.
struct TerrainMap {
  FakeAssets assets;
  package::SharedPackage map;
  ObjRef terrain = 0;
  std::vector<ObjRef> textures;  // all decode except the last
  std::vector<ObjRef> alpha_maps;

  // Exports have to be added before m.build, and the assets are filled in after it, keyed by
  // export index. Passing nullopt leaves the bitmap tag out altogether, which is not the same as a
  // bitmap with no bits set.
  TerrainMap(uint32_t w, uint32_t h, std::optional<ByteVec> bitmap) {
    MapBuilder m;
    std::vector<TagSpec> tags;
    if (bitmap) tags.push_back(m.tag("QuadVisibilityBitmap", tag_type::kArray, *bitmap));
    terrain = m.actor(m.terrain_info_, tags);
    for (int i = 0; i < 4; ++i) textures.push_back(m.plain(m.plain_class_));
    for (int i = 0; i < 3; ++i) alpha_maps.push_back(m.plain(m.plain_class_));
    map = m.build(assets);
    for (size_t i = 0; i < textures.size(); ++i) {
      assets.textures[map_export(textures[i])] = i + 1 < textures.size() ? solid_texture() : nullptr;
    }
    // Map i is filled with grey level i, so the first texel of an alpha texture tells which map it
    // came from. The last map gets no image and stands for one that does not decode.
    for (size_t i = 0; i + 1 < alpha_maps.size(); ++i) {
      assets.channel_images[map_export(alpha_maps[i])] = grey_image(2, 2, static_cast<uint8_t>(i));
    }
    assets.terrains[map_export(terrain)] = flat_grid(w, h);
  }

  TerrainLayerInput layer(size_t texture, std::optional<size_t> alpha = std::nullopt) const {
    TerrainLayerInput input{.texture = map_key(textures[texture])};
    if (alpha) input.alpha_map = map_key(alpha_maps[*alpha]);
    return input;
  }

  Scene build(std::vector<TerrainLayerInput> layers, std::optional<LightSet> lights = std::nullopt) {
    StaticWorldInputs inputs;
    inputs.terrain_layers[map_export(terrain)] = std::move(layers);
    inputs.lights = std::move(lights);
    return build_scene_for_play(assets, map, ActorFilter{}, inputs);
  }
};

// A w x h vertex grid has (w - 1) x (h - 1) quads, so 3 x 3 gives 4. Bits are counted along the
// vertex width: quad (1, 1) is 1 * 3 + 1 = 4, where the quad width would make it bit 3. The 40 x 2
// grid has 39 quads but only 32 bits, so the last 7 stay hidden.
TEST(PlaySceneTest, TerrainQuadsFollowTheVisibilityBitmap) {
  struct Case {
    const char* name;
    uint32_t w, h;
    std::optional<ByteVec> bitmap;
    size_t quads;
  };
  const Case cases[] = {
      {"no bitmap: every quad", 3, 3, std::nullopt, 4},
      {"all words zero: none", 3, 3, bitmap_bytes(1, {0}), 0},
      // Quads (0, 0) and (1, 1): bits 0 and 4 of the vertex-grid width 3.
      {"bits by vertex-grid width", 3, 3, bitmap_bytes(1, {0x11}), 2},
      {"short bitmap hides the rest", 40, 2, bitmap_bytes(1, {0xFFFFFFFF}), 32},
      {"width 1: no terrain", 1, 3, std::nullopt, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TerrainMap t(c.w, c.h, c.bitmap);
    const Scene scene = t.build({t.layer(0)});
    EXPECT_EQ(scene.stats.terrain_triangles, c.quads * 2);
    if (c.w < 2) {
      EXPECT_TRUE(scene.batches.empty());
      continue;
    }
    ASSERT_EQ(scene.batches.size(), 1u);  // appended even with no quads shown
    EXPECT_EQ(scene.batches[0].indices.size(), c.quads * 6);
    // Hiding a quad only drops its six indices. The whole grid of vertices stays, so indices
    // remain plain grid positions.
    EXPECT_EQ(scene.batches[0].vertices.size(), size_t{c.w} * c.h);
  }
  // The first drawn quad of the 3 x 3 grid and the bit-4 quad.
  TerrainMap t(3, 3, bitmap_bytes(1, {0x11}));
  // At width 3 a quad with first corner c gives (c, c + 1, c + 4) and (c, c + 4, c + 3), which
  // share the diagonal from c to c + 4.
  EXPECT_EQ(t.build({t.layer(0)}).batches[0].indices,
            (std::vector<uint32_t>{0, 1, 4, 0, 4, 3, 4, 5, 8, 4, 8, 7}));
}

// A layer whose texture fails is skipped, but the next one does not become the base in its place
// and still needs its alpha map. An upper layer without a usable alpha map stops the terrain
// there, so in the first and last cases the third layer is not drawn although its own map is good.
TEST(PlaySceneTest, TerrainLayersNeedAlphaMapsAboveTheFirst) {
  struct Case {
    const char* name;
    std::vector<std::pair<size_t, std::optional<size_t>>> layers;  // texture, alpha map
    std::vector<std::pair<size_t, std::optional<size_t>>> drawn;
  };
  const Case cases[] = {
      {"second without alpha map ends the terrain", {{0, {}}, {1, {}}, {2, 0}}, {{0, {}}}},
      {"first texture fails: the second still needs one",
       {{3, {}}, {1, 0}, {2, {}}},
       {{1, 0}}},
      {"two alpha maps of one package", {{0, {}}, {1, 0}, {2, 1}}, {{0, {}}, {1, 0}, {2, 1}}},
      {"an alpha map that does not decode ends it", {{0, {}}, {1, 2}, {2, 0}}, {{0, {}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TerrainMap t(2, 2, std::nullopt);
    std::vector<TerrainLayerInput> layers;
    for (const auto& [texture, alpha] : c.layers) layers.push_back(t.layer(texture, alpha));
    const Scene scene = t.build(layers);
    ASSERT_EQ(scene.batches.size(), c.drawn.size());
    for (size_t i = 0; i < c.drawn.size(); ++i) {
      const SceneBatch& batch = scene.batches[i];
      EXPECT_EQ(batch.texture, map_key(t.textures[c.drawn[i].first]));
      if (!c.drawn[i].second) {
        EXPECT_FALSE(batch.alpha_texture.has_value());
        continue;
      }
      const TextureKey alpha = map_key(t.alpha_maps[*c.drawn[i].second]);
      // The suffix on the package name keeps the alpha image apart from a colour texture made from
      // the same export.
      EXPECT_EQ(batch.alpha_texture, (TextureKey{alpha.package + "#alpha", alpha.export_}));
      ASSERT_TRUE(scene.textures.contains(*batch.alpha_texture));
      EXPECT_EQ(scene.textures.at(*batch.alpha_texture)->rgba[0], *c.drawn[i].second);
    }
    EXPECT_EQ(scene.stats.missing_textures, 0u);
  }
}

TEST(PlaySceneTest, TerrainVerticesMapTextureAlphaAndOneSidedLight) {
  TerrainMap t(2, 3, std::nullopt);
  TerrainLayerInput layer = t.layer(0);
  // u = x / 2 + 1, v = y + z
  layer.matrix = {0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0};
  // Lifting entry 5 to z = 4 shows that z reaches v: 2 + 4 = 6, where a flat grid would give 2.
  t.assets.terrains[map_export(t.terrain)] = [] {
    auto grid = flat_grid(2, 3);
    grid->vertices[5].z = 4.0f;
    return grid;
  }();
  Scene scene = t.build({layer});
  ASSERT_EQ(scene.batches.size(), 1u);
  const SceneVertex& v = scene.batches[0].vertices[5];  // grid (1, 2)
  EXPECT_EQ(v.uv[0], 1.5f);
  EXPECT_EQ(v.uv[1], 6.0f);
  // Light coordinates are (x + 0.5) / w and (y + 0.5) / h, the centre of the vertex's own texel,
  // so (1, 2) gives 0.75 and 2.5 / 3.
  EXPECT_EQ(v.light_uv[0], 1.5f / 2);
  EXPECT_EQ(v.light_uv[1], 2.5f / 3);
  EXPECT_EQ(v.color[2], 0.5f);  // unlit

  // A sun shining up from below reaches nothing: terrain is lit from its
  // normals' side only, over the mean ambient.
  LightSet lights;
  lights.mean_ambient = {0.2f, 0.2f, 0.2f};
  lights.actor_lights[0] = {.directional = 1, .direction = {0, 0, 1}, .color = {1, 1, 1}};
  scene = t.build({layer}, lights);
  EXPECT_FLOAT_EQ(scene.batches[0].vertices[0].color[0], 0.1f);
  lights.actor_lights[0].direction = {0, 0, -1};
  scene = t.build({layer}, lights);
  // Stored colours are half the summed light: ambient alone gives 0.2 / 2 = 0.1, and with the sun
  // (0.2 + 1) / 2 = 0.6. Vertex 0 does not touch the lifted corner, so its normal is still
  // straight up and the sun counts in full.
  EXPECT_FLOAT_EQ(scene.batches[0].vertices[0].color[0], 0.6f);
}

TEST(PlaySceneTest, FluidGridsAreCentredTurnedAndBoundedInSize) {
  MapBuilder m;
  const ObjRef water = m.plain(m.plain_class_);
  const ObjRef broken = m.plain(m.plain_class_);
  FakeAssets assets;
  const package::SharedPackage map = m.build(assets);
  assets.textures[map_export(water)] = solid_texture();
  assets.textures[map_export(broken)] = nullptr;

  const FluidSurface basin{.texture = map_key(water), .x_size = 2, .y_size = 2, .u_tiles = 3,
                           .v_tiles = 2, .location = {100, 200, 50}, .grid_spacing = 10};
  // Three points along x make this grid 20 by 10. Its first corner is (-10, -5) from the centre,
  // and a yaw of 16384, a quarter of 65536, turns that to (5, -10), hence world (105, 190).
  FluidSurface turned = basin;
  turned.x_size = 3;
  turned.yaw = 16384;
  StaticWorldInputs inputs;
  inputs.fluid_surfaces = {basin, turned};
  // Sizes that must be skipped: fewer than two points on a side leaves no quads, and the others
  // are too large. 2^40 x 2^40 wraps to 0 in 64 bits, so a limit tested on the plain product would
  // let it pass.
  for (const auto& [x, y] : std::vector<std::pair<uint64_t, uint64_t>>{
           {1, 5}, {5, 1}, {1025, 1024}, {uint64_t{1} << 40, uint64_t{1} << 40},
           {std::numeric_limits<uint64_t>::max(), 2}}) {
    FluidSurface skipped = basin;
    skipped.x_size = x;
    skipped.y_size = y;
    inputs.fluid_surfaces.push_back(skipped);
  }
  FluidSurface untextured = basin;
  untextured.texture = map_key(broken);
  inputs.fluid_surfaces.push_back(untextured);

  const Scene scene = build_scene_for_play(assets, map, ActorFilter{}, inputs);
  ASSERT_EQ(scene.batches.size(), 2u);
  EXPECT_EQ(scene.stats, SceneStats{});  // water changes no counter
  const SceneBatch& b = scene.batches[0];
  ASSERT_EQ(b.vertices.size(), 4u);
  // The second pair of triangles repeats the first with the winding reversed, so the water faces
  // both up and down.
  EXPECT_EQ(b.indices, (std::vector<uint32_t>{0, 1, 3, 0, 3, 2, 0, 3, 1, 0, 2, 3}));
  EXPECT_EQ((std::array<float, 3>{b.vertices[0].position[0], b.vertices[0].position[1],
                                  b.vertices[0].position[2]}),
            (std::array<float, 3>{95, 195, 50}));
  EXPECT_EQ(b.vertices[3].position[0], 105.0f);
  EXPECT_EQ(b.vertices[3].uv[0], 3.0f);
  EXPECT_EQ(b.vertices[3].uv[1], 2.0f);
  EXPECT_EQ(b.texture, map_key(water));

  // A quarter turn: the grid's x runs along world y.
  const SceneBatch& t = scene.batches[1];
  ASSERT_EQ(t.vertices.size(), 6u);
  EXPECT_NEAR(t.vertices[0].position[0], 105.0f, 1e-3f);
  EXPECT_NEAR(t.vertices[0].position[1], 190.0f, 1e-3f);
  EXPECT_NEAR(t.vertices[2].position[1], 210.0f, 1e-3f);
}

// The reader returns the whole words that are really there, at most as many as the count declares,
// and drops a trailing partial word. A count of zero or less gives an empty list, not
// BitmapAbsent. The difference matters because a missing bitmap shows every quad, while quads past
// the end of a present one are hidden.
TEST(PlaySceneTest, QuadVisibilityBitmapCounts) {
  struct Case {
    const char* name;
    std::optional<ByteVec> data;
    std::vector<uint32_t> words;
  };
  const Case cases[] = {
      {"negative count", bitmap_bytes(-3, {7}), {}},
      {"zero count", bitmap_bytes(0, {7}), {}},
      {"short data", bitmap_bytes(3, {7, 8}), {7, 8}},
      {"huge count", bitmap_bytes(0x3FFFFFFF, {9}), {9}},
      {"a partial word", [] {
         ByteVec bytes = bitmap_bytes(2, {5});
         bytes.push_back(1);
         return bytes;
       }(), {5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MapBuilder m;
    const ObjRef terrain = m.actor(m.terrain_info_, {m.tag("QuadVisibilityBitmap", tag_type::kArray, *c.data)});
    FakeAssets assets;
    const package::SharedPackage map = m.build(assets);
    const auto outcome = read_quad_visibility_bitmap(assets.set, map, map_export(terrain));
    ASSERT_TRUE(std::holds_alternative<std::vector<uint32_t>>(outcome));
    EXPECT_EQ(std::get<std::vector<uint32_t>>(outcome), c.words);
  }
  MapBuilder m;
  const ObjRef bare = m.actor(m.terrain_info_, {});
  FakeAssets assets;
  const package::SharedPackage map = m.build(assets);
  EXPECT_TRUE(std::holds_alternative<BitmapAbsent>(read_quad_visibility_bitmap(assets.set, map, map_export(bare))));
}

TEST(PlaySceneTest, PlacementsGiveLiveMeshScaleAndPivotAtTheLevelsLocation) {
  MapBuilder m;
  const ObjRef mesh = m.plain(m.plain_class_);
  // No mesh of its own: placed only through the running world.
  const ObjRef placed = m.actor(m.actor_, {m.location(1000, 0, 0)});
  const ObjRef filtered = m.actor(m.actor_, {m.location(0, 0, 0)});
  FakeAssets assets;
  const package::SharedPackage map = m.build(assets);
  auto triangle = std::make_shared<assets::StaticMeshData>();
  triangle->vertices = {{{1, 0, 0}, {}}, {{0, 1, 0}, {}}, {{0, 0, 1}, {}}};
  triangle->indices = {0, 1, 2};
  triangle->sections.push_back({.first_index = 0, .triangle_count = 1});
  assets.meshes[map_export(mesh)] = triangle;

  StaticWorldInputs inputs;
  const StaticMeshPlacement placement{.mesh = map_key(mesh), .draw_scale = 2.0f,
                                      .draw_scale_3d = {1, 1, 3}, .pre_pivot = {1, 0, 0}};
  inputs.static_mesh_placements[map_export(placed)] = placement;
  inputs.static_mesh_placements[map_export(filtered)] = placement;
  // The filter receives an export index and returns true to keep the actor. It also applies to
  // actors that have a placement.
  const ActorFilter filter = [&](size_t index) { return index != map_export(filtered); };
  const Scene scene = build_scene_for_play(assets, map, filter, inputs);
  EXPECT_EQ(scene.stats.static_meshes, 1u);
  ASSERT_EQ(scene.batches.size(), 1u);
  const auto& v = scene.batches[0].vertices;
  // (p - pivot) x (2, 2, 6), then the level's location.
  EXPECT_EQ(v[0].position[0], 1000.0f);
  // Vertex 1 is (0, 1, 0) - (1, 0, 0) = (-1, 1, 0), scaled to (-2, 2, 0) and moved to (998, 2, 0).
  // Scaling before taking off the pivot would give 999.
  EXPECT_EQ(v[1].position[0], 998.0f);
  EXPECT_EQ(v[1].position[1], 2.0f);
  EXPECT_EQ(v[2].position[2], 6.0f);
}

}  // namespace
}  // namespace qv7::render::scene_test
