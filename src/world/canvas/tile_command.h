#pragma once
// One 2D draw command of the frame's draw list (World::tiles): a textured
// rectangle on the canvas, drawn over the tiles before it.

#include <cstdint>
#include <optional>

#include "script/ids.h"
#include "script/struct_members.h"

namespace qv7::world {

// The packed colour of a tile drawn without a usable colour.
inline constexpr std::uint32_t kTileWhite = script::kColorWhite;

// Where a tile goes, in canvas pixels.
struct TileRect {
  float x = 0.0f;
  float y = 0.0f;
  float w = 0.0f;
  float h = 0.0f;
};

// The part of the texture a tile shows, in texels.
struct TileSource {
  float u = 0.0f;
  float v = 0.0f;
  float ul = 0.0f;
  float vl = 0.0f;
};

// The source of a tile that shows its whole texture.
inline constexpr TileSource kWholeTexture{0.0f, 0.0f, -1.0f, -1.0f};

struct TileCommand {
  // The texture shown (a package texture, or a runtime one such as a glyph
  // atlas); the consumer draws nothing for a tile without one.
  std::optional<script::ObjId> texture;
  float x = 0.0f;
  float y = 0.0f;
  // A negative width or height stands for that multiple of the texture's
  // width or height.
  float w = 0.0f;
  float h = 0.0f;
  float u = 0.0f;
  float v = 0.0f;
  // A negative source width shows the whole texture from (u, v); vl is then
  // not read.
  float ul = 0.0f;
  float vl = 0.0f;
  // Red in the low byte, then green, blue and alpha.
  std::uint32_t color = kTileWhite;
  std::uint8_t style = 0;  // the canvas's render style
};

}  // namespace qv7::world
