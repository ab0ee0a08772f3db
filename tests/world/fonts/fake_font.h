#pragma once
// A font rasteriser with whole-pixel metrics for the atlas and search
// tests: the bytes "fake font" parse to a copy of the face it was given,
// anything else does not parse.

#include <map>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "world/fonts/font_rasteriser.h"

namespace qv7::testing {

inline constexpr std::string_view kFakeFontBytes = "fake font";

struct FakeGlyph {
  float advance = 10.0f;
  std::int32_t xmin = 0;
  std::int32_t ymin = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint8_t ink = 200;  // every pixel of the bitmap
};

// Every code point has the glyph index of its own value except those in
// `missing`; glyphs use `glyph` unless `glyphs` has their index.
class FakeFace final : public world::FontFace {
 public:
  float units = 20.0f;
  std::optional<world::FontLineMetrics> metrics = world::FontLineMetrics{16.0f, -4.0f};
  std::vector<char32_t> missing;
  FakeGlyph glyph;
  std::map<std::uint32_t, FakeGlyph> glyphs;
  mutable std::vector<std::uint32_t> rasterised;  // glyph indices, in order

  float units_per_em() const override { return units; }
  std::optional<world::FontLineMetrics> line_metrics() const override { return metrics; }
  std::uint32_t glyph_index(char32_t cp) const override {
    for (char32_t m : missing) {
      if (m == cp) return 0;
    }
    return static_cast<std::uint32_t>(cp);
  }
  float advance(std::uint32_t index, std::uint32_t) override { return of(index).advance; }
  world::GlyphBitmap rasterise(std::uint32_t index, std::uint32_t) override {
    rasterised.push_back(index);
    const FakeGlyph& g = of(index);
    return {g.xmin, g.ymin, g.width, g.height, g.advance,
            std::vector<std::uint8_t>(std::size_t{g.width} * g.height, g.ink)};
  }

 private:
  const FakeGlyph& of(std::uint32_t index) const {
    const auto found = glyphs.find(index);
    return found == glyphs.end() ? glyph : found->second;
  }
};

class FakeRasteriser final : public world::FontRasteriser {
 public:
  FakeFace face;
  int parsed = 0;
  std::unique_ptr<world::FontFace> parse(std::vector<std::uint8_t> bytes) override {
    ++parsed;
    if (std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()) != kFakeFontBytes) {
      return nullptr;
    }
    return std::make_unique<FakeFace>(face);
  }
};

}  // namespace qv7::testing
