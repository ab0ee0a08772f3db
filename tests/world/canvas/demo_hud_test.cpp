// The demo game's HUD drawn end to end: the level loaded as the programs
// load it, a Canvas object made at 1280 by 720, and the HUD's PostRender
// called on it, with the TrueType faces pinned to DejaVu Sans.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "assets/loader.h"
#include "script/objects.h"
#include "script/vm.h"
#include "support/dejavu_font.h"
#include "support/demo_game.h"
#include "support/demo_game_canvas.h"
#include "support/scoped_env.h"
#include "support/world_kit/demo_level.h"
#include "world/lib/property_access.h"
#include "world/lib/world.h"
#include "world/lib/world_access.h"

namespace qv7::world {
namespace {

using script::ObjId;
using script::Value;
namespace demo = testing::demo;

struct DrawnHud {
  testing::MemoryVm built;
  std::vector<TileCommand> tiles;
  std::string error_log;
  script::Vm& vm() { return *built.vm; }
  World& world() { return world_of(vm()); }
  std::string name(std::optional<ObjId> id) {
    return id ? std::string(vm().db.name_text_or_bad(vm().db.objects.at(*id).name)) : "none";
  }
  bool runtime(const TileCommand& tile) {
    return tile.texture && world().runtime_textures.contains(*tile.texture);
  }
};

DrawnHud draw_demo_hud(std::string_view language) {
  testing::ScopedEnv font("QV7_FONT", testing::kDejaVuSansPath);
  const std::vector<testing::DemoFile>& files = testing::shared_demo_game_files();
  DrawnHud drawn{testing::memory_vm(files), {}, {}};
  const script::SResult<void> loaded = testing::load_demo_level(drawn.built, files, language);
  EXPECT_TRUE(loaded.ok()) << loaded.error().text();
  script::Vm& vm = drawn.vm();
  const ObjId canvas = script::new_object(vm.db, *vm.db.find_class_by_name("Canvas"), vm.db.intern_name("Canvas"));
  set_property(vm, canvas, "SizeX", Value::of_int(1280));
  set_property(vm, canvas, "SizeY", Value::of_int(720));
  set_property(vm, canvas, "ClipX", Value::of_float(1280.0f));
  set_property(vm, canvas, "ClipY", Value::of_float(720.0f));
  World& world = world_of(vm);
  const std::optional<ObjId> hud = script::arg_object(get_property(vm, *world.player_controller, "myHUD"));
  EXPECT_EQ(drawn.name(hud), "DemoHUD1004");
  world.tiles.clear();
  if (hud) (void)call_event(vm, *hud, "PostRender", {Value::of_object(canvas)});
  drawn.tiles = world_of(vm).tiles;
  for (const std::string& line : world_of(vm).error_log) drawn.error_log += line + "\n";
  return drawn;
}

TEST(DemoHud, DrawsTheTitleTheIconANativeFontLineAndTheParagraph) {
  DrawnHud drawn = draw_demo_hud("int");
  EXPECT_EQ(drawn.error_log, "");
  const std::vector<TileCommand>& tiles = drawn.tiles;
  const std::size_t title = demo::kHudTitle.size();
  ASSERT_GT(tiles.size(), title + 1);
  // The title: one tile a character on DemoFont's page, red in the low byte.
  const std::uint32_t colour = demo::kHudRed | demo::kHudGreen << 8 | demo::kHudBlue << 16 |
                               static_cast<std::uint32_t>(demo::kHudAlpha) << 24;
  for (std::size_t i = 0; i < title; ++i) {
    EXPECT_EQ(drawn.name(tiles[i].texture), demo::kDemoFontPage) << i;
    EXPECT_EQ(tiles[i].color, colour) << i;
    EXPECT_EQ(tiles[i].y, demo::kHudTop) << i;
  }
  EXPECT_EQ(tiles[0].x, demo::kHudLeft);
  EXPECT_EQ(tiles[1].x, demo::kHudLeft + demo::kDemoGlyphWidth + demo::kDemoFontSpacing);
  EXPECT_EQ(tiles[0].u, ('D' - ' ') % 16 * 8.0f);
  // The icon, below the title (DrawText's carriage return).
  const TileCommand& icon = tiles[title];
  EXPECT_EQ(drawn.name(icon.texture), demo::kDemoIconName);
  EXPECT_EQ((std::vector<float>{icon.x, icon.y, icon.w, icon.h}),
            (std::vector<float>{demo::kHudLeft, demo::kHudTop + demo::kDemoGlyphHeight, 32, 32}));

  // Then the TrueType line and the paragraph, on the atlas of one runtime font.
  const std::vector<TileCommand> rest(tiles.begin() + static_cast<std::ptrdiff_t>(title) + 1, tiles.end());
  ASSERT_FALSE(rest.empty());
  EXPECT_TRUE(std::all_of(rest.begin(), rest.end(), [&](const TileCommand& t) {
    return drawn.runtime(t) && t.texture == rest.front().texture;
  }));
  const assets::TextureRgba& atlas = *drawn.world().runtime_textures.at(*rest.front().texture);
  EXPECT_EQ(atlas.width, 1024u);
  EXPECT_TRUE(std::any_of(atlas.rgba.begin(), atlas.rgba.end(), [](std::uint8_t b) { return b != 0 && b != 255; }));
  // The native line is one row; the paragraph's lines each start at the
  // left edge, one below the other.
  std::vector<float> rows;
  for (const TileCommand& t : rest) {
    if (rows.empty() || t.y != rows.back()) rows.push_back(t.y);
  }
  EXPECT_GE(rows.size(), 3u);
  EXPECT_TRUE(std::is_sorted(rows.begin(), rows.end()));
  EXPECT_EQ(rest.front().x, demo::kHudLeft);
}

TEST(DemoHud, RussianDrawsTheTitleWithTheTrueTypeSubstitute) {
  DrawnHud drawn = draw_demo_hud("rus");
  EXPECT_EQ(drawn.error_log, "");
  ASSERT_GT(drawn.tiles.size(), 1u);
  const TileCommand& first = drawn.tiles.front();
  EXPECT_TRUE(drawn.runtime(first));
  // DemoFont's glyphs are 10 high: the substitute has 8 pixels.
  EXPECT_TRUE(drawn.world().font_loads.contains(FontLoadKey{"tahoma", 8}));
  EXPECT_EQ(drawn.name(first.texture), "NativeFont_Tahoma_8");
}

}  // namespace
}  // namespace qv7::world
