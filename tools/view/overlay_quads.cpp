/*
 * Builds the quads drawn over the scene: one for each HUD tile whose texture can be found, and up
 * to two untextured full-screen quads for the player's flashes. For the HUD, build_hud_quads runs
 * the HUD pass and gives its tiles to hud_quads_from_tiles, which finds each texture through
 * texture_entry and converts the tile in quad_of. The OverlayTextureCache passed through these
 * calls remembers each texture object's key and size, failed lookups included, and holds images by
 * asset key. The flashes need no cache and are read from the player controller's properties on
 * every call.
 */
#include "view/overlay_quads.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "assets/materials.h"
#include "package/set.h"
#include "script/value_readers.h"
#include "script/vm.h"
#include "view/static_inputs.h"
#include "world/canvas/hud_pass.h"
#include "world/lib/property_access.h"
#include "world/lib/world.h"
#include "world/lib/world_access.h"

namespace qv7::view {
namespace {

using script::ObjId;

// Canvas styles and the overlay's blend kinds.
constexpr uint8_t kStyleTranslucent = 3;
constexpr uint8_t kStyleModulated = 4;
constexpr uint8_t kStyleAlpha = 5;
constexpr uint8_t kBlendAlpha = 0;
constexpr uint8_t kBlendAdditive = 1;
constexpr uint8_t kBlendModulate = 2;
constexpr float kColourByteScale = 255.0f;
// FlashScale's colour is the scale clamped to this, halved (the modulate
// pass doubles it back).
constexpr float kMaxFlashScale = 2.0f;
constexpr float kFlashScaleFactor = 0.5f;

// Index 0 is the lowest byte and 3 the highest; a larger index would shift past the 32 bits. For
// 0x80FF4020, index 0 gives 32 / 255, about 0.125, and index 3 gives 128 / 255, about 0.5.
float colour_byte(uint32_t packed, unsigned index) {
  return static_cast<float>((packed >> (8 * index)) & 0xFF) / kColourByteScale;
}

// The texture of a tile's object, found on first use.
const OverlayTextureEntry& texture_entry(script::Vm& vm, assets::Loader& loader, OverlayTextureCache& cache,
                                         ObjId texture) {
  if (const auto known = cache.entries.find(texture); known != cache.entries.end()) return known->second;
  OverlayTextureEntry entry;
  const world::World& world = world::world_of(vm);
  // A runtime texture whose image is null is treated as not made and goes the package way below.
  if (const auto made = world.runtime_textures.find(texture); made != world.runtime_textures.end() && made->second) {
    assets::AssetKey key{std::string(kRuntimeTexturePackage), texture.index};
    // The entry takes a copy of the key, which has to happen before the insert below moves the key
    // away.
    entry = {key, static_cast<float>(made->second->width), static_cast<float>(made->second->height)};
    (void)texture_cache_insert(cache.textures, std::move(key), made->second);
  } else {
    // Counts a texture object once per cache, because later tiles with it are answered from
    // entries.
    ++cache.package_lookups;
    if (std::optional<assets::AssetKey> key = resolve_object_asset(vm, loader, texture)) {
      if (const render::SharedTextureImage image = resolve_overlay_texture(cache, loader, *key)) {
        entry = {std::move(*key), static_cast<float>(image->width), static_cast<float>(image->height)};
      }
    }
  }
  // Stored even when nothing was found. The entry then has no key, which makes
  // hud_quads_from_tiles skip the tile without searching again.
  return cache.entries.emplace(texture, std::move(entry)).first->second;
}

// Expects an entry with a key, since the texture's size is a divisor here. A negative w or h is a
// multiple of that size: w = -2 on a texture 64 wide gives 128 pixels. A negative ul takes the
// texture's full width and height, starting from u and v. Otherwise u = 16 and ul = 32 on that
// texture give 0.25 to 0.75 across.
render::OverlayQuad quad_of(const world::TileCommand& tile, const OverlayTextureEntry& entry) {
  uint8_t blend = kBlendAlpha;
  float alpha = 1.0f;
  if (tile.style == kStyleTranslucent) blend = kBlendAdditive;
  if (tile.style == kStyleModulated) blend = kBlendModulate;
  // Only this style reads the colour's highest byte; the others keep an alpha of 1 whatever it
  // holds.
  if (tile.style == kStyleAlpha) alpha = colour_byte(tile.color, 3);
  const float tw = entry.width, th = entry.height;
  const float sw = tile.ul < 0.0f ? tw : tile.ul;
  const float sh = tile.ul < 0.0f ? th : tile.vl;
  return {.texture = entry.key,
          .x = tile.x,
          .y = tile.y,
          .w = tile.w < 0.0f ? -tile.w * tw : tile.w,
          .h = tile.h < 0.0f ? -tile.h * th : tile.h,
          .uv = {tile.u / tw, tile.v / th, (tile.u + sw) / tw, (tile.v + sh) / th},
          .colour = {colour_byte(tile.color, 0), colour_byte(tile.color, 1), colour_byte(tile.color, 2), alpha},
          .blend = blend};
}

// A vector property's members 0 to 2 as numbers; a missing member, and
// anything but a struct, 0.
std::array<float, 3> flash_vector(script::Vm& vm, ObjId controller, std::string_view name) {
  std::array<float, 3> out{};
  const script::Value value = world::get_property(vm, controller, name);
  if (!value.is(script::ValueTag::Struct)) return out;
  for (std::size_t i = 0; i < out.size() && i < value.member_count(); ++i) out[i] = script::arg_float(value.member(i));
  return out;
}

// NaN counts as 0.
float clamp_flash(float value, float hi) {
  // Written as a negation because every comparison with NaN is false; a test for value <= 0 would
  // let NaN through to std::min.
  if (!(value > 0.0f)) return 0.0f;
  return std::min(value, hi);
}

// The largest member, NaN members passed over.
float largest(const std::array<float, 3>& v) { return std::fmax(std::fmax(v[0], v[1]), v[2]); }

render::OverlayQuad full_screen(uint32_t width, uint32_t height, std::array<float, 4> colour, uint8_t blend) {
  return {.texture = std::nullopt,
          .x = 0.0f,
          .y = 0.0f,
          .w = static_cast<float>(width),
          .h = static_cast<float>(height),
          .uv = {0.0f, 0.0f, 1.0f, 1.0f},
          .colour = colour,
          .blend = blend};
}

}  // namespace

// Puts the image under the key and returns the one it displaced, or null when the key was new. The
// image is passed to try_emplace as a copy, so that it is still there to swap in when the key is
// taken.
render::SharedTextureImage texture_cache_insert(
    std::unordered_map<assets::AssetKey, render::SharedTextureImage, assets::AssetKeyHash>& textures,
    assets::AssetKey key, render::SharedTextureImage image) {
  const auto [at, added] = textures.try_emplace(std::move(key), image);
  if (added) return nullptr;
  return std::exchange(at->second, std::move(image));
}

// Null when the package does not load, so callers have one test for a missing package and a
// missing texture.
render::SharedTextureImage load_alpha_texture_by_key(assets::Loader& loader, const render::TextureKey& key) {
  auto holder = package::package_set_load(loader.package_set(), key.package);
  if (!holder) return nullptr;
  return assets::texture_rgba_second_cache(loader, *holder, key.export_);
}

// The cache is only read: an image that comes from the loader is not added to it here.
render::SharedTextureImage resolve_overlay_texture(const OverlayTextureCache& cache, assets::Loader& loader,
                                                   const assets::AssetKey& key) {
  if (const auto made = cache.textures.find(key); made != cache.textures.end()) return made->second;
  return load_alpha_texture_by_key(loader, key);
}

std::vector<render::OverlayQuad> hud_quads_from_tiles(script::Vm& vm, assets::Loader& loader,
                                                      OverlayTextureCache& cache,
                                                      std::span<const world::TileCommand> tiles) {
  std::vector<render::OverlayQuad> quads;
  for (const world::TileCommand& tile : tiles) {
    // Tiles without a texture, and those whose texture cannot be found, give no quad, so the
    // result may be shorter than the tile list. The rest keep the tiles' order.
    if (!tile.texture) continue;
    const OverlayTextureEntry& entry = texture_entry(vm, loader, cache, *tile.texture);
    if (!entry.key) continue;
    quads.push_back(quad_of(tile, entry));
  }
  return quads;
}

// Empty without a player controller, and also when neither property changes the picture.
std::vector<render::OverlayQuad> build_flash_quads(script::Vm& vm, uint32_t width, uint32_t height) {
  std::vector<render::OverlayQuad> quads;
  const std::optional<ObjId> controller = world::world_of(vm).player_controller;
  if (!controller) return quads;
  const std::array<float, 3> scale = flash_vector(vm, *controller, "FlashScale");
  const std::array<float, 3> fog = flash_vector(vm, *controller, "FlashFog");
  const bool unit_scale = scale[0] == 1.0f && scale[1] == 1.0f && scale[2] == 1.0f;
  // A scale of exactly 1 in all three members changes nothing and needs no quad. Nor does one with
  // only negative members, or only NaN, for which the comparison fails. A scale of all zeros does
  // pass and blacks the picture out.
  if (!unit_scale && largest(scale) >= 0.0f) {
    // A scale of (0.5, 1, 3) is clamped to (0.5, 1, 2) and halved to (0.25, 0.5, 1).
    quads.push_back(full_screen(width, height,
                                {clamp_flash(scale[0], kMaxFlashScale) * kFlashScaleFactor,
                                 clamp_flash(scale[1], kMaxFlashScale) * kFlashScaleFactor,
                                 clamp_flash(scale[2], kMaxFlashScale) * kFlashScaleFactor, 1.0f},
                                kBlendModulate));
  }
  // Comes after the scale's quad, so in list order the fog is added to the scaled picture and not
  // scaled itself. Without a positive member there is nothing to add.
  if (largest(fog) > 0.0f) {
    quads.push_back(full_screen(width, height,
                                {clamp_flash(fog[0], 1.0f), clamp_flash(fog[1], 1.0f), clamp_flash(fog[2], 1.0f), 1.0f},
                                kBlendAdditive));
  }
  return quads;
}

std::vector<render::OverlayQuad> build_hud_quads(script::Vm& vm, assets::Loader& loader, OverlayTextureCache& cache,
                                                 uint32_t width, uint32_t height) {
  return hud_quads_from_tiles(vm, loader, cache, world::hud_post_render(vm, width, height));
}

}  // namespace qv7::view
