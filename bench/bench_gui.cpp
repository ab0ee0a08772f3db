// The HUD frame pass with an open menu.
//
//   BM_HudPassMenu    hud_post_render at 1280 x 720 with one page of 200
//                     components: 100 styled buttons with captions, 99
//                     labels and a list of 50 items (15 shown)
//
// Figures only: the pass runs once per drawn frame.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include <fmt/format.h>

#include "script/value.h"
#include "support/world_kit/gui_kit.h"
#include "world/canvas/hud_pass.h"
#include "world/lib/world.h"

namespace qv7::world {
namespace {

using script::ObjId;
using script::Value;

// A single menu page is built once in a test world, and the HUD pass then draws it again and again
// at a fixed screen size. The constructor sets up the player, a font and a shared style, fills the
// page with components, and pushes it. The timed loop reuses that world, so only drawing, the
// release of the tile list and the clearing of the event log are measured.
constexpr int kBenchButtons = 100;
constexpr int kBenchLabels = 99;
constexpr int kBenchListItems = 50;
constexpr int kBenchListRows = 15;

// Handed to the world's constructor by pointer, so that the class exists before the frame's
// constructor creates Player0 from it.
void add_bench_player_class(testing::WorldKit& kit) { kit.add_class({.name = "PlayerController"}); }

struct MenuFrame {
  testing::GuiWorld g{core::GameConfig{}, &add_bench_player_class};

  MenuFrame() {
    g.world().player_controller = g.w.add_object("PlayerController", "Player0");
    (void)g.gui_font("Wide", {"KitFonts.Wide"}, {});
    const ObjId style = g.w.add_object("GUIStyles", "BenchStyle");
    // Fills indexes 0 to 4 of three parallel style arrays; the font name must match the one
    // registered above.
    for (std::int64_t i = 0; i < 5; ++i) {
      g.set_element(style, "Images", i, Value::of_object(g.w.add_object("Texture", fmt::format("BenchImage{}", i))));
      g.set_element(style, "ImgColors", i, testing::color_value(255, 255, 255, 255));
      g.set_element(style, "FontNames", i, Value::of_str("Wide"));
    }
    const ObjId page = g.component("GUIPage", "BenchPage", {0, 0, 1280, 720});
    for (int i = 0; i < kBenchButtons; ++i) {
      // Ten buttons to a row: button 57 has column 7 and row 5, so it sits at (840, 180). The last
      // row ends at y 354, above the labels.
      const float x = static_cast<float>(i % 10) * 120.0f;
      const float y = static_cast<float>(i / 10) * 36.0f;
      const ObjId button = g.component("GUIButton", fmt::format("Button{}", i), {x, y, 110, 30});
      g.w.set(button, "Style", Value::of_object(style));
      g.w.set(button, "Caption", Value::of_str(fmt::format("Button {}", i)));
      g.add_child(page, button);
    }
    for (int i = 0; i < kBenchLabels; ++i) {
      // Three labels to a row: label 98 has column 2 and row 32, so it sits at (600, 690) and ends
      // at y 700, inside the page. The right edge at 890 stays clear of the list at 900.
      const float x = static_cast<float>(i % 3) * 300.0f;
      const float y = 370.0f + static_cast<float>(i / 3) * 10.0f;
      const ObjId label = g.component("GUILabel", fmt::format("Label{}", i), {x, y, 290, 10});
      g.w.set(label, "Caption", Value::of_str(fmt::format("Label number {}", i)));
      g.w.set(label, "TextFont", Value::of_str("Wide"));
      g.add_child(page, label);
    }
    const ObjId list = g.component("GUIList", "BenchList", {900, 370, 300, 300});
    g.w.set(list, "Style", Value::of_object(style));
    std::vector<std::string> items;
    for (int i = 0; i < kBenchListItems; ++i) items.push_back(fmt::format("Item {}", i));
    g.set_items(list, items);
    g.w.set(list, "ItemsPerPage", Value::of_int(kBenchListRows));
    // Index 3 lies within the first 15 rows.
    g.w.set(list, "Index", Value::of_int(3));
    g.add_child(page, list);
    g.push_page(page);
  }
};

void BM_HudPassMenu(benchmark::State& state) {
  MenuFrame frame;
  // Holds the count from the latest frame, not a sum over iterations.
  std::size_t tiles = 0;
  for (auto _ : state) {
    const std::vector<TileCommand> drawn = hud_post_render(frame.g.vm(), 1280, 720);
    tiles = drawn.size();
    benchmark::DoNotOptimize(drawn.data());
    // The kit records every delegate call; drop them so the log stays small.
    frame.g.w.clear_events();
  }
  state.counters["tiles"] = static_cast<double>(tiles);
}
BENCHMARK(BM_HudPassMenu)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qv7::world
