#pragma once
// A small TrueType font written byte for byte (big-endian tables: cmap,
// glyf, head, hhea, hmtx, loca, maxp, name, post), for tests of the font
// rasteriser that need exact metrics and for fuzz seeds far smaller than a
// system font:
//
//   TrueTypeFace face;                          // 1000 units, ascent 800, descent -200
//   face.glyphs.push_back({.code = 'A', .advance = 600, .box = {100, 0, 500, 700}});
//   ByteVec font = truetype_font(face);
//
// Glyph 0 is a box the size of the em's top part; glyph i + 1 is
// face.glyphs[i], mapped from its code point (a glyph without a box has no
// outline, as a space).

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "support/byte_writer.h"

namespace qv7::testing {

struct TrueTypeGlyph {
  std::uint16_t code = 0;
  std::uint16_t advance = 0;  // font units
  // xmin, ymin, xmax, ymax in font units: a rectangle outline; none: empty.
  std::optional<std::array<std::int16_t, 4>> box{};
};

struct TrueTypeFace {
  std::uint16_t units_per_em = 1000;
  std::int16_t ascender = 800;
  std::int16_t descender = -200;
  std::vector<TrueTypeGlyph> glyphs;
};

ByteVec truetype_font(const TrueTypeFace& font);

}  // namespace qv7::testing
