#pragma once
// The TrueType and OpenType font parser with its glyph rasteriser, behind
// an interface: the font loader asks three things of it (parse a file,
// answer a parsed face's metrics and character map, rasterise a glyph at a
// pixel size), and its tests stand a fake with whole-pixel metrics in for
// the real one.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace qv7::world {

// A glyph rasterised at a pixel size. Offsets are from the pen on the
// baseline with y pointing up: xmin is the bitmap's left edge, ymin its
// bottom edge. `coverage` holds width x height bytes, top row first, 0
// empty and 255 fully covered.
struct GlyphBitmap {
  std::int32_t xmin = 0;
  std::int32_t ymin = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  float advance = 0.0f;  // pixels
  std::vector<std::uint8_t> coverage;
};

// The largest glyph box rendered: wider than the widest atlas, or taller
// than the tallest texture, cannot be drawn. A glyph whose box at the
// asked size is larger comes back without a bitmap (its advance is kept);
// the box is checked before rendering, so a hostile outline never asks
// for the memory.
inline constexpr std::uint32_t kMaxGlyphWidth = 1024;
inline constexpr std::uint32_t kMaxGlyphHeight = 8192;

// Ascent and descent in font units (the descent negative below the baseline).
struct FontLineMetrics {
  float ascent = 0.0f;
  float descent = 0.0f;
};

class FontFace {
 public:
  virtual ~FontFace() = default;
  virtual float units_per_em() const = 0;
  // None when the face has no horizontal line metrics.
  virtual std::optional<FontLineMetrics> line_metrics() const = 0;
  // The glyph index of a code point; 0 when the character map lacks it.
  virtual std::uint32_t glyph_index(char32_t code_point) const = 0;
  bool has_glyph(char32_t code_point) const { return glyph_index(code_point) != 0; }
  // The advance width in pixels of a glyph at a pixel size.
  virtual float advance(std::uint32_t glyph, std::uint32_t pixel_size) = 0;
  // The glyph rasterised at a pixel size; an empty bitmap when it cannot
  // be (or its box is over the limits above).
  virtual GlyphBitmap rasterise(std::uint32_t glyph, std::uint32_t pixel_size) = 0;
};

class FontRasteriser {
 public:
  virtual ~FontRasteriser() = default;
  // The font in the bytes (collection index 0), or null when they do not
  // parse. The face keeps the bytes.
  virtual std::unique_ptr<FontFace> parse(std::vector<std::uint8_t> bytes) = 0;
};

// The system's rasteriser (FreeType, opened on first use). When the library
// cannot be opened, no bytes parse.
FontRasteriser& system_font_rasteriser();

}  // namespace qv7::world
