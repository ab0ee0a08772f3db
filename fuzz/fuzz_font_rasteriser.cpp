// libFuzzer target: any bytes handed to the system's font rasteriser as a
// font file either fail to parse or, once parsed, lay out and rasterise a
// charset into an atlas at 6 and 16 pixels, within the atlas and glyph
// limits, never a crash.

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "assets/loader.h"
#include "fuzz_seeds.h"
#include "support/truetype_builder.h"
#include "world/fonts/font_rasteriser.h"
#include "world/fonts/truetype_fonts.h"

using namespace qv7;

namespace {

constexpr std::array<std::uint32_t, 2> kFuzzPixelSizes = {6, 16};
constexpr std::size_t kCharsetStride = 8;

// Small fonts of the shapes the builder makes: the plain one, one with a
// glyph far wider than the atlas, and one whose line is taller than any
// texture at these sizes.
void write_font_seeds(const std::filesystem::path& dir) {
  using Box = std::array<std::int16_t, 4>;
  testing::TrueTypeFace plain;
  plain.glyphs = {{.code = ' ', .advance = 300},
                  {.code = 'A', .advance = 600, .box = Box{100, 0, 500, 650}},
                  {.code = 0x416, .advance = 700, .box = Box{50, -200, 650, 700}}};
  fuzzing::write_seed(dir, "plain", testing::truetype_font(plain));
  testing::TrueTypeFace wide = plain;
  wide.units_per_em = 16;
  wide.glyphs.push_back({.code = 'W', .advance = 32000, .box = Box{0, 0, 32000, 10}});
  fuzzing::write_seed(dir, "wide", testing::truetype_font(wide));
  testing::TrueTypeFace tall = plain;
  tall.units_per_em = 16;
  tall.ascender = 30000;
  fuzzing::write_seed(dir, "tall", testing::truetype_font(tall));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (const auto seeds = fuzzing::seed_folder()) write_font_seeds(*seeds);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Every eighth code point of the largest charset: each range of it, in a
  // tenth of the work per input (a hostile face can make every glyph big).
  static const std::vector<char32_t> charset = [] {
    std::vector<char32_t> sampled;
    const std::vector<char32_t> all = world::font_charset("geo");
    for (std::size_t i = 0; i < all.size(); i += kCharsetStride) sampled.push_back(all[i]);
    return sampled;
  }();
  std::unique_ptr<world::FontFace> face =
      world::system_font_rasteriser().parse(std::vector<std::uint8_t>(data, data + size));
  if (!face) return 0;
  for (const std::uint32_t px : kFuzzPixelSizes) {
    const std::optional<world::FontAtlas> atlas = world::build_font_atlas(*face, {}, charset, px);
    if (atlas && (atlas->image->width != world::kFontAtlasWidth ||
                  atlas->image->height > world::kMaxFontAtlasHeight)) {
      __builtin_trap();
    }
  }
  return 0;
}
