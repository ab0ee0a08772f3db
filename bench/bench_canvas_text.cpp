// Canvas text and TrueType fonts.
//
//   BM_DrawTextGlyphs       100 strings of 80 characters drawn with a bitmap
//                           font on a canvas (one tile a glyph)
//   BM_WrapGuiText          a paragraph of 2,000 characters wrapped at 300 pixels
//   BM_LoadFont/<px>        DejaVu Sans rasterised into its atlas at 16 and 96
//                           pixels (a fresh World each time: the load is kept per World)
//
// Target: the 100 strings drawn in under 1 ms.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "script/value.h"
#include "support/dejavu_font.h"
#include "support/world_kit/canvas_kit.h"
#include "world/canvas/canvas_text.h"
#include "world/fonts/truetype_fonts.h"
#include "world/lib/world.h"

namespace qv7::world {
namespace {

using script::ObjId;
using script::Value;

constexpr int kTextStrings = 100;
constexpr std::size_t kTextLength = 80;
constexpr std::size_t kParagraphLength = 2000;
constexpr float kWrapWidth = 300.0f;

// Words of 3 to 9 letters and spaces, the same text on every run.
std::string bench_text(std::size_t length, unsigned seed) {
  std::string text;
  unsigned word = 0;
  while (text.size() < length) {
    const unsigned letters = 3 + (seed + word * 7) % 7;
    for (unsigned i = 0; i < letters && text.size() < length; ++i) {
      text.push_back(static_cast<char>('a' + (seed * 13 + word * 5 + i * 3) % 26));
    }
    if (text.size() < length) text.push_back(' ');
    ++word;
  }
  return text;
}

struct TextCanvas {
  testing::KitWorld w = testing::canvas_font_world();
  ObjId canvas = w.add_object("Canvas", "Canvas0");
  ObjId font = testing::kit_object(w, "KitFonts.Spaced");

  TextCanvas() {
    w.set(canvas, "Font", Value::of_object(font));
    w.set(canvas, "ClipX", Value::of_float(1280.0f));
  }
};

void BM_DrawTextGlyphs(benchmark::State& state) {
  TextCanvas c;
  std::vector<std::string> texts;
  for (int i = 0; i < kTextStrings; ++i) texts.push_back(bench_text(kTextLength, static_cast<unsigned>(i)));
  for (auto _ : state) {
    c.w.world().tiles.clear();
    float y = 0.0f;
    for (const std::string& text : texts) {
      const TextExtent drawn = draw_text_glyphs(c.w.vm(), c.canvas, text, 0.0f, y, false, 0.0f);
      y += drawn.height;
    }
    benchmark::DoNotOptimize(c.w.world().tiles.data());
  }
  state.counters["tiles"] = static_cast<double>(c.w.world().tiles.size());
}
BENCHMARK(BM_DrawTextGlyphs)->Unit(benchmark::kMicrosecond);

void BM_WrapGuiText(benchmark::State& state) {
  TextCanvas c;
  const std::string paragraph = bench_text(kParagraphLength, 1);
  std::size_t lines = 0;
  for (auto _ : state) {
    const std::vector<std::string> wrapped = wrap_gui_text(c.w.vm(), c.font, paragraph, kWrapWidth);
    lines = wrapped.size();
    benchmark::DoNotOptimize(wrapped.data());
  }
  state.counters["lines"] = static_cast<double>(lines);
}
BENCHMARK(BM_WrapGuiText)->Unit(benchmark::kMicrosecond);

void BM_LoadFont(benchmark::State& state) {
  ::setenv("QV7_FONT", testing::kDejaVuSansPath, 1);
  testing::KitWorld w = testing::canvas_kit();
  const auto px = static_cast<std::uint32_t>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    w.attach_fresh_world();
    state.ResumeTiming();
    const FontLoad load = load_font(w.vm(), "DejaVu Sans", px);
    if (!load.found) state.SkipWithError("DejaVu Sans did not load");
    benchmark::DoNotOptimize(load);
  }
  ::unsetenv("QV7_FONT");
}
BENCHMARK(BM_LoadFont)->Arg(16)->Arg(96)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qv7::world
