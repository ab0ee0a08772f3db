#pragma once
// The play frame's 2D overlay: the HUD's textured tiles as overlay quads,
// with their textures found once per texture object, and the screen
// flashes of the player controller (FlashScale, FlashFog) as full-screen
// quads over them.

#include <cstdint>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "assets/loader.h"
#include "render/overlay.h"
#include "render/texture_record.h"
#include "script/ids.h"
#include "world/canvas/tile_command.h"

namespace qv7::script {
class Vm;
}

namespace qv7::view {

// The package name of a texture the world made itself (a glyph atlas); no
// package file can carry it. Its export is the texture object's index.
inline constexpr std::string_view kRuntimeTexturePackage = "<runtime>";

struct OverlayTextureEntry {
  std::optional<assets::AssetKey> key;  // none: the object leads to no texture
  float width = 0.0f;                   // texels
  float height = 0.0f;
};

// Made for one frame (and once for a soak); grows only.
struct OverlayTextureCache {
  // Every texture object a tile used, failures included.
  std::unordered_map<script::ObjId, OverlayTextureEntry, script::IdHash> entries;
  // The world-made textures tiles used, for the renderer's texture source.
  std::unordered_map<assets::AssetKey, render::SharedTextureImage, assets::AssetKeyHash> textures;
  // Counted for tests: texture objects looked up outside the world.
  uint64_t package_lookups = 0;
};

// Stores `image` under `key`; an equal key already there keeps its stored
// key and gives up its image, which is returned.
render::SharedTextureImage texture_cache_insert(
    std::unordered_map<assets::AssetKey, render::SharedTextureImage, assets::AssetKeyHash>& textures,
    assets::AssetKey key, render::SharedTextureImage image);

// The package by name through the loader's set, then the export's texture
// decoded with alpha; none when either fails.
render::SharedTextureImage load_alpha_texture_by_key(assets::Loader& loader, const render::TextureKey& key);

// The overlay's texture source: a world-made image from the cache, else the
// package's texture decoded with alpha; none when neither gives one.
render::SharedTextureImage resolve_overlay_texture(const OverlayTextureCache& cache, assets::Loader& loader,
                                                   const assets::AssetKey& key);

// One quad per tile whose texture resolves, in tile order.
std::vector<render::OverlayQuad> hud_quads_from_tiles(script::Vm& vm, assets::Loader& loader,
                                                      OverlayTextureCache& cache,
                                                      std::span<const world::TileCommand> tiles);

// The world's 2D pass at width x height, as quads.
std::vector<render::OverlayQuad> build_hud_quads(script::Vm& vm, assets::Loader& loader, OverlayTextureCache& cache,
                                                 uint32_t width, uint32_t height);

// The scale quad (modulate) when FlashScale is not (1, 1, 1) and its largest
// member is 0 or more, then the fog quad (additive) when FlashFog's largest
// member is above 0; none without a player controller.
std::vector<render::OverlayQuad> build_flash_quads(script::Vm& vm, uint32_t width, uint32_t height);

}  // namespace qv7::view
