#pragma once
// The glyph tables of script fonts and of the TrueType fonts that stand in
// for them, as the World caches them (World::font_glyphs, native_fonts,
// runtime_textures, font_loads).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "core/fast_hash.h"
#include "script/ids.h"

namespace qv7::assets {
struct TextureRgba;
}

namespace qv7::world {

// The pixels of a texture made at run time (a TrueType glyph atlas), which
// the viewer draws a tile of that texture from.
using RuntimeTexture = std::shared_ptr<const assets::TextureRgba>;

// The glyph table of one font object; filled with the script fonts.
struct FontGlyphs {};

// A TrueType font object created at run time; filled with the fonts.
struct NativeFont {};

// One TrueType load request: the lower-cased face name and the pixel size.
struct FontLoadKey {
  std::string face;
  std::uint32_t pixel_size = 0;
  bool operator==(const FontLoadKey&) const = default;
};

struct FontLoadKeyHash {
  std::size_t operator()(const FontLoadKey& key) const {
    return static_cast<std::size_t>(
        core::fast_hash_add(core::fast_hash_text(0, key.face), key.pixel_size));
  }
};

// The answer of one load, failures included: whether a face was found, and
// the Font object made for it.
struct FontLoad {
  bool found = false;
  script::ObjId font;
};

}  // namespace qv7::world
