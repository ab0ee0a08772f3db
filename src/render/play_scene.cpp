/*
 * Adds terrain layers and water grids to the scene that build_scene has already filled. Terrain
 * goes first: a grid's normals and vertex light are worked out once, then each drawable layer
 * copies the grid into a batch of its own with its own texture coordinates. Water follows as flat,
 * rotated grids with a constant colour. Both kinds get their textures through keep_scene_texture,
 * which stores an image in the scene before any batch names it. A failure drops the item in hand
 * or the remaining layers of one terrain, never the scene.
 */
#include "render/play_scene.h"

#include <cmath>
#include <limits>
#include <string>
#include <variant>

#include "core/text.h"
#include "package/set.h"
#include "render/camera.h"
#include "render/level_actors.h"
#include "render/lighting.h"

namespace qv7::render {
namespace {

// Vertex colours hold half the light, so a light of 2.0 is stored as 1.0.
constexpr float kHalfLight = 0.5f;

// The test on the reciprocal catches every unusable length: zero gives infinity, an overflowing
// length gives 0, and NaN is not finite. All three fall back to straight up.
core::Vec3 normalized_or_up(const core::Vec3& n) {
  const float reciprocal = 1.0f / std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
  if (std::isfinite(reciprocal) && reciprocal > 0.0f) return n * reciprocal;
  return {0.0f, 0.0f, 1.0f};
}

using DecodeTexture = SharedTextureImage (SceneAssets::*)(const package::SharedPackage&, size_t);

// `key` once the scene holds an image under it: on first use the package
// `reference` names is loaded by name and its export decoded. None when
// either fails.
std::optional<TextureKey> keep_scene_texture(SceneAssets& assets, Scene& scene, TextureKey key,
                                             const TextureKey& reference, DecodeTexture decode) {
  // An image already held skips both loading and decoding. Failures are not remembered, so a later
  // request for the same key tries again.
  if (scene.textures.contains(key)) return key;
  auto package = package::package_set_load(assets.packages(), reference.package);
  if (!package) return std::nullopt;
  // The decoder is a member pointer so that colour textures and one-channel weight maps share this
  // path. `reference` says what to read, while `key` says where it is stored, and the two differ
  // for weight maps.
  SharedTextureImage image = (assets.*decode)(*package, reference.export_);
  if (!image) return std::nullopt;
  scene.textures.emplace(key, std::move(image));
  return key;
}

// Appends terrain layers and water grids to a built scene: each batch is
// new, never merged with another.
class PlayAdditions {
 public:
  // Only references are kept, so the assets, map, inputs and scene must outlive this object.
  PlayAdditions(SceneAssets& assets, const package::SharedPackage& map,
                const StaticWorldInputs& inputs, Scene& scene)
      : assets_(assets), map_(map), inputs_(inputs), scene_(scene) {}

  // Walks the exports rather than the layer table, so batches follow export order and table
  // entries whose export is not a TerrainInfo are ignored.
  void terrain_pass() {
    if (inputs_.terrain_layers.empty()) return;
    for (size_t i = 0; i < map_->exports.size(); ++i) {
      if (!core::ascii_iequals(package::export_class_name(*map_, i), "TerrainInfo")) continue;
      const auto found = inputs_.terrain_layers.find(i);
      if (found != inputs_.terrain_layers.end()) add_terrain(i, found->second);
    }
  }

  void fluid_pass() {
    for (const FluidSurface& surface : inputs_.fluid_surfaces) add_fluid(surface);
  }

 private:
  // Null means unlit; terrain_vertex_light then gives a constant colour. The pointer leads into
  // the inputs and lives no longer than they do.
  const LightSet* lights() const { return inputs_.lights ? &*inputs_.lights : nullptr; }

  // Positions, normals and colours are shared by all layers; only the texture coordinates and
  // textures change from layer to layer.
  void add_terrain(size_t export_index, const std::vector<TerrainLayerInput>& layers) {
    const auto terrain = assets_.terrain_info(map_, export_index);
    if (!terrain) return;
    const uint64_t w = terrain->grid_width, h = terrain->grid_height;
    if (w < 2 || h < 2) return;
    const uint64_t count = w * h;  // both below 2^32: no overflow in 64 bits
    // Indices are u32; the grid's vertices must all be stored.
    if (count > std::numeric_limits<uint32_t>::max() || terrain->vertices.size() < count) return;
    const std::span<const core::Vec3> positions(terrain->vertices.data(), count);

    // Stays empty when the bitmap cannot be read, and an empty bitmap hides nothing.
    std::vector<uint32_t> bitmap;
    auto outcome = read_quad_visibility_bitmap(assets_.packages(), map_, export_index);
    if (auto* words = std::get_if<std::vector<uint32_t>>(&outcome)) bitmap = std::move(*words);

    // Sums of the normals of the adjoining quads, left unnormalised, so larger quads weigh more.
    // With flat cells of side 2 each quad adds (0, 0, 4), and an inner vertex ends at (0, 0, 16),
    // which terrain_vertex_light scales to (0, 0, 1).
    std::vector<core::Vec3> normals(count);
    for (uint64_t y = 0; y + 1 < h; ++y) {
      for (uint64_t x = 0; x + 1 < w; ++x) {
        const uint64_t i = y * w + x;
        core::Vec3 n = core::vec_cross(positions[i + 1] - positions[i], positions[i + w] - positions[i]);
        // Turned upward whichever way the grid's axes run; otherwise the light would be taken for
        // the underside.
        if (n.z < 0) n = -n;
        for (const uint64_t corner : {i, i + 1, i + w, i + w + 1}) {
          normals[corner] = normals[corner] + n;
        }
      }
    }
    const std::vector<core::Vec3> colours = terrain_vertex_light(lights(), positions, normals);

    // `k` is the place in the list, not the number of layers drawn: if layer 0 has no texture,
    // layer 1 still needs its weights.
    for (size_t k = 0; k < layers.size(); ++k) {
      const TerrainLayerInput& layer = layers[k];
      const std::optional<TextureKey> texture = named_texture_key(assets_, scene_, layer.texture);
      if (!texture) continue;  // skipped, but later layers keep their position
      std::optional<TextureKey> alpha;
      if (k > 0) {
        // A layer above the first without its weights would cover the
        // ones below everywhere: the terrain ends here.
        if (!layer.alpha_map) return;
        alpha = alpha_map_key(*layer.alpha_map);
        // Ends only this terrain; layers already appended stay in the scene.
        if (!alpha) return;
      }
      SceneBatch batch;
      batch.texture = texture;
      batch.alpha_texture = alpha;
      batch.vertices.reserve(count);
      const auto& m = layer.matrix;  // rows ux, uy, uz, uo: two numbers each used
      for (uint64_t i = 0; i < count; ++i) {
        const core::Vec3& p = positions[i];
        // For example, with m[0] = 0.01, m[12] = 0.5 and the other u factors zero, p.x = 100 gives
        // u = 1.5.
        const float u = p.x * m[0] + p.y * m[4] + p.z * m[8] + m[12];
        const float v = p.x * m[1] + p.y * m[5] + p.z * m[9] + m[13];
        // Column and row recovered from the index. The half-cell offset below puts each vertex at
        // the centre of its cell in the 0 to 1 range: in a 4 x 4 grid, vertex 9 is column 1, row 2
        // and gets (0.375, 0.625).
        const float grid_x = static_cast<float>(i % w), grid_y = static_cast<float>(i / w);
        batch.vertices.push_back({{p.x, p.y, p.z},
                                  {u, v},
                                  {(grid_x + 0.5f) / static_cast<float>(w),
                                   (grid_y + 0.5f) / static_cast<float>(h)},
                                  {colours[i].x, colours[i].y, colours[i].z}});
      }
      for (uint64_t y = 0; y + 1 < h; ++y) {
        for (uint64_t x = 0; x + 1 < w; ++x) {
          // Bits follow the vertex grid's width, not the quad grid's; a word
          // past the bitmap hides its quads.
          const uint64_t i = y * w + x;
          if (!bitmap.empty()) {
            // With w = 5, the quad at x = 2, y = 7 has i = 37, which is bit 5 of word 1. A clear
            // bit hides the quad.
            if (i / 32 >= bitmap.size() || ((bitmap[i / 32] >> (i % 32)) & 1u) == 0) continue;
          }
          // Corners in order around the quad, split along a to c. With w = 5 and i = 0 the
          // triangles are 0, 1, 6 and 0, 6, 5. The casts lose nothing because the vertex count was
          // checked against the u32 range.
          const auto a = static_cast<uint32_t>(i), b = static_cast<uint32_t>(i + 1),
                     c = static_cast<uint32_t>(i + w + 1), d = static_cast<uint32_t>(i + w);
          batch.indices.insert(batch.indices.end(), {a, b, c, a, c, d});
        }
      }
      // Counted per layer: a visible quad under three drawn layers adds six triangles.
      scene_.stats.terrain_triangles += batch.indices.size() / 3;
      scene_.batches.push_back(std::move(batch));
    }
  }

  // The key of a layer's weight map, its one channel stored once per scene
  // under the package's name and "#alpha"; none when it cannot be read.
  std::optional<TextureKey> alpha_map_key(const TextureKey& reference) {
    // The suffix is only in the stored key; the package is loaded by its plain name. One export
    // can thus be held both as colours and as weights.
    return keep_scene_texture(assets_, scene_,
                              {reference.package + std::string(kAlphaMapSuffix), reference.export_},
                              reference, &SceneAssets::texture_channel_image);
  }

  void add_fluid(const FluidSurface& surface) {
    const uint64_t x_count = surface.x_size, y_count = surface.y_size;
    // Dividing instead of multiplying keeps the size test free of overflow, and y_count is known
    // to be at least 2 by then. 1024 x 1024 passes; 1025 x 1024 does not.
    if (x_count < 2 || y_count < 2 || x_count > kMaxFluidVertices / y_count) return;
    const std::optional<TextureKey> texture = named_texture_key(assets_, scene_, surface.texture);
    if (!texture) return;
    const float angle = static_cast<float>(surface.yaw) * kTwoPi * kRotatorUnit;
    const float sn = std::sin(angle), cs = std::cos(angle);
    // Centres the grid on the surface's location: 5 columns at spacing 10 run from -20 to 20
    // before the rotation about z.
    const float half_x = 0.5f * static_cast<float>(x_count - 1);
    const float half_y = 0.5f * static_cast<float>(y_count - 1);
    const core::Vec3& o = surface.location;
    SceneBatch batch;
    batch.texture = texture;
    batch.vertices.reserve(x_count * y_count);
    for (uint64_t j = 0; j < y_count; ++j) {
      for (uint64_t k = 0; k < x_count; ++k) {
        const float lx = surface.grid_spacing * (static_cast<float>(k) - half_x);
        const float ly = surface.grid_spacing * (static_cast<float>(j) - half_y);
        // Texture coordinates run from 0 to the tile count across the whole grid: with 5 columns
        // and u_tiles = 2, column 1 gets u = 0.5.
        batch.vertices.push_back(
            {{o.x + cs * lx - sn * ly, o.y + cs * ly + sn * lx, o.z},
             {static_cast<float>(k) / static_cast<float>(x_count - 1) * surface.u_tiles,
              static_cast<float>(j) / static_cast<float>(y_count - 1) * surface.v_tiles},
             {0.0f, 0.0f},
             {kUnlitVertexColor, kUnlitVertexColor, kUnlitVertexColor}});
      }
    }
    // Twelve indices a cell: two triangles, each in both windings.
    batch.indices.reserve((x_count - 1) * (y_count - 1) * 12);
    for (uint64_t j = 0; j + 1 < y_count; ++j) {
      for (uint64_t k = 0; k + 1 < x_count; ++k) {
        // `a` is the cell's first corner and `b` the one a row further: with 5 columns, k = 1 and
        // j = 0 give 1 and 6.
        const auto a = static_cast<uint32_t>(k + j * x_count);
        const auto b = static_cast<uint32_t>(k + (j + 1) * x_count);
        // Both windings, so the surface shows from above and below.
        batch.indices.insert(batch.indices.end(),
                             {a, a + 1, b + 1, a, b + 1, b, a, b + 1, a + 1, a, b, b + 1});
      }
    }
    scene_.batches.push_back(std::move(batch));
  }

  SceneAssets& assets_;
  const package::SharedPackage& map_;
  const StaticWorldInputs& inputs_;
  Scene& scene_;
};

}  // namespace

std::optional<TextureKey> named_texture_key(SceneAssets& assets, Scene& scene,
                                            const TextureKey& reference) {
  return keep_scene_texture(assets, scene, reference, reference, &SceneAssets::texture_rgba);
}

std::vector<core::Vec3> terrain_vertex_light(const LightSet* lights,
                                             std::span<const core::Vec3> positions,
                                             std::span<const core::Vec3> normals) {
  std::vector<core::Vec3> colours;
  colours.reserve(positions.size());
  for (size_t i = 0; i < positions.size(); ++i) {
    if (lights == nullptr) {
      colours.push_back({kUnlitVertexColor, kUnlitVertexColor, kUnlitVertexColor});
      continue;
    }
    // A vertex without a normal is given a zero one here, which becomes straight up.
    const core::Vec3 n = normalized_or_up(i < normals.size() ? normals[i] : core::Vec3{});
    const core::Vec3 light = light_at_point(*lights, {}, positions[i], n);
    const core::Vec3& ambient = lights->mean_ambient;
    // An ambient of 0.2 and a light of 1.0 give 0.6.
    colours.push_back({kHalfLight * (ambient.x + light.x), kHalfLight * (ambient.y + light.y),
                       kHalfLight * (ambient.z + light.z)});
  }
  return colours;
}

Scene build_scene_for_play(SceneAssets& assets, const package::SharedPackage& map,
                           const ActorFilter& filter, const StaticWorldInputs& inputs) {
  Scene scene = build_scene(assets, map, filter, inputs.lights ? &*inputs.lights : nullptr,
                            inputs.static_mesh_placements);
  // Created after build_scene so that its batches come last and textures the static scene already
  // holds are reused.
  PlayAdditions additions(assets, map, inputs, scene);
  additions.terrain_pass();
  additions.fluid_pass();
  return scene;
}

}  // namespace qv7::render
