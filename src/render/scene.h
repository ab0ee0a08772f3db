#pragma once
// The static scene: the part of a level drawn without running game logic
// (BSP surfaces, static meshes), batched by texture state, with the textures
// the batches name, the lightmap pages, the player starts and the sky zone.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "render/scene_vertex.h"
#include "render/texture_record.h"

namespace qv7::render {

struct SceneStats {
  uint64_t bsp_triangles = 0;
  uint64_t static_meshes = 0;
  uint64_t mesh_triangles = 0;
  uint64_t missing_textures = 0;  // counted at every use of a failing texture
  uint64_t terrain_triangles = 0;
  bool operator==(const SceneStats&) const = default;
};

// "SceneStats { bsp_triangles: 10, static_meshes: 2, ... }"
std::string scene_stats_debug(const SceneStats& stats);

// A pan motion, compared by the bit patterns of its two floats.
using PanMotion = std::pair<float, float>;

struct SceneBatch {
  std::optional<uint32_t> lightmap;  // a page of Scene::lightmaps; lit BSP surfaces only
  std::vector<SceneVertex> vertices;
  std::vector<uint32_t> indices;  // triangle list; may be empty
  std::optional<TextureKey> texture;
  std::optional<TextureKey> alpha_texture;  // terrain layers after the first
  std::optional<PanMotion> pan;
  bool sky = false;  // drawn in the sky pass
};

struct StartSpot {
  std::array<float, 3> location{};
  std::array<int32_t, 3> rotation{};  // pitch, yaw, roll
};

struct Scene {
  std::vector<SceneBatch> batches;
  std::vector<SharedTextureImage> lightmaps;  // one per lightmap page, lit scenes only
  std::vector<StartSpot> player_starts;
  std::optional<std::array<float, 3>> sky_zone;
  // Ordered so that uploads and listings never depend on hashing.
  std::map<TextureKey, SharedTextureImage, TextureKeyLess> textures;
  SceneStats stats;
};

// Terrain alpha maps are stored under their package's name with this
// suffix; such images hold weights, not colours, and upload linear.
inline constexpr std::string_view kAlphaMapSuffix = "#alpha";

// Colour of every vertex that receives no computed light: light 1.0 halved.
inline constexpr float kUnlitVertexColor = 0.5f;

}  // namespace qv7::render
