#pragma once
// The glyph tables of script fonts and of the TrueType fonts that stand in
// for them, as the World caches them (World::font_glyphs, native_fonts,
// runtime_textures, font_loads).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/fast_hash.h"
#include "core/keyed_hash.h"
#include "script/ids.h"

namespace qv7::assets {
struct TextureRgba;
}

namespace qv7::world {

// The pixels of a texture made at run time (a TrueType glyph atlas), which
// the viewer draws a tile of that texture from.
using RuntimeTexture = std::shared_ptr<const assets::TextureRgba>;

// One glyph cell on a page texture, in texels. A glyph whose width is not
// positive is never drawn.
struct FontGlyph {
  std::int32_t u = 0;
  std::int32_t v = 0;
  std::int32_t usize = 0;
  std::int32_t vsize = 0;
  std::uint8_t page = 0;
  bool operator==(const FontGlyph&) const = default;
};

// A code point (cut to 16 bits) and the glyph that draws it.
struct FontRemapPair {
  std::uint16_t code = 0;
  std::uint16_t glyph = 0;
  bool operator==(const FontRemapPair&) const = default;
};

using FontRemap = std::unordered_map<std::uint16_t, std::uint16_t, core::FastHash>;

// The glyph table of one font object, shared and never changed once built.
struct FontGlyphs {
  std::vector<FontGlyph> glyphs;  // by glyph index
  std::vector<std::int32_t> page_refs;  // the font data's page references; empty for TrueType
  std::vector<FontRemapPair> remap_pairs;  // in font-data order
  std::int32_t spacing = 0;                // added to a glyph's width whenever the pen passes it
  // Not zero: every code point goes through `remap`; zero: code points up
  // to 255 index `glyphs` directly.
  std::int32_t remap_all = 0;
  std::vector<std::optional<script::ObjId>> pages;  // the texture of each page index
  FontRemap remap;  // from remap_pairs, a later pair for a code replacing an earlier one
  float line_height = 0.0f;  // the tallest glyph's height; 0 without glyphs
};

// A TrueType font object made at run time: its glyph cells on one atlas.
struct NativeFont {
  std::vector<FontGlyph> glyphs;  // one per rasterised code point, all on page 0
  std::vector<FontRemapPair> remap_pairs;  // (code point, glyph index) per glyph
  script::ObjId texture;  // the atlas, whose pixels are in runtime_textures
};

// The remap built from pairs in order, later pairs winning.
FontRemap build_font_remap(std::span<const FontRemapPair> pairs);
// The largest height among the glyphs (compared as signed integers), or 0.
float glyphs_line_height(std::span<const FontGlyph> glyphs);

// One TrueType load request: the lower-cased face name and the pixel size.
struct FontLoadKey {
  std::string face;
  std::uint32_t pixel_size = 0;
  bool operator==(const FontLoadKey&) const = default;
};

// Face names come from script: keyed.
struct FontLoadKeyHash {
  core::KeyedTextHash text;
  std::size_t operator()(const FontLoadKey& key) const { return text(key.face, key.pixel_size); }
};

// The answer of one load, failures included: whether a face was found, and
// the Font object made for it.
struct FontLoad {
  bool found = false;
  script::ObjId font;
};

}  // namespace qv7::world
