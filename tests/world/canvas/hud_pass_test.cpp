/*
 * Tests hud_post_render, the pass that runs the HUD's and the interactions' events and hands back
 * the tiles they drew. Each test builds a HudWorld, whose handlers log the canvas's width and clip
 * as they run and may then draw a tile, fail or change properties. A pass is judged by the tiles
 * it returns, by that log, and by what it leaves in the World: the tile list, the canvas, the
 * error log and the count of refused tiles. The pass needs both a player controller and a Canvas
 * class, or it runs no event and gives nothing.
 */
#include "world/canvas/hud_pass.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/world_kit/canvas_kit.h"
#include "world/canvas/tile_list.h"
#include "world/lib/property_access.h"
#include "world/lib/world.h"
#include "world/lib/world_access.h"

namespace qv7::world {
namespace {

using script::ObjId;
using script::Value;
using testing::KitWorld;
using Lines = std::vector<std::string>;
using T = testing::PropertyType;

// A canvas with a Reset event, a player controller whose myHUD draws in
// PostRender, and an InteractionMaster with the two render events. Every
// event notes the canvas's SizeX and ClipX as it sees them.
struct HudWorld {
  KitWorld w;
  ObjId controller{};
  ObjId hud{};
  Lines seen;

  // `w` is declared first and so is built first; build() is static because it runs before the
  // other members are initialised.
  explicit HudWorld(bool with_canvas = true) : w(build(with_canvas)) {
    controller = w.add_actor("PlayerController", "PC0");
    hud = w.add_actor("HUD", "HUD0");
    w.set(controller, "myHUD", Value::of_object(hud));
    world().player_controller = controller;
    world().interaction_master = w.add_object("InteractionMaster", "Master0");
    for (const char* event : {"Canvas.Reset", "InteractionMaster.Process_PreRender", "HUD.PostRender",
                              "InteractionMaster.Process_PostRender"}) {
      // An empty action still installs the logging handler, so these events show up in `seen` even
      // when a test gives them nothing to do.
      note(event, {});
    }
  }

  static KitWorld build(bool with_canvas) {
    testing::WorldKit kit;
    // Without a Canvas class the HUD's parameter is typed as plain Object, so the other classes
    // still build and only the canvas is lacking.
    testing::ObjRef canvas = kit.object;
    if (with_canvas) {
      canvas = testing::add_canvas_classes(kit).canvas;
      kit.add_event(canvas, "Reset");
    }
    const testing::ObjRef hud = kit.add_class({.name = "HUD"});
    kit.add_property(hud, testing::kit_field("fScaleX", T::Float));
    kit.add_property(hud, testing::kit_field("fScaleY", T::Float));
    kit.add_event(hud, "PostRender", {testing::param("C", T::Object, canvas)});
    const testing::ObjRef pc = kit.add_class({.name = "PlayerController"});
    kit.add_property(pc, testing::kit_field("myHUD", T::Object, hud));
    const testing::ObjRef master = kit.add_class({.name = "InteractionMaster", .super = kit.object});
    kit.add_event(master, "Process_PreRender", {testing::param("Canvas", T::Object, kit.object)});
    kit.add_event(master, "Process_PostRender", {testing::param("Canvas", T::Object, kit.object)});
    return kit.build();
  }

  // Looked up anew on each call, so after attach_fresh_world it gives the new World.
  World& world() { return world_of(w.vm()); }

  // The event notes what it sees, appends a tile named by its texture
  // index `tile` when given, and then does `more`.
  void note(const std::string& event, testing::EventAction more, std::optional<std::uint32_t> tile = {}) {
    // The handler holds `this`, so a HudWorld must stay where it was constructed while events can
    // still run. Setting a handler for an event again replaces the earlier one, which is how a
    // test overrides the constructor's.
    w.on(event, {.run = [this, event, more, tile](script::Vm& vm, std::optional<ObjId> self,
                                                  std::span<Value> args) -> script::NativeResult {
      // Taken from the World and not from `args`, because Reset has no parameters.
      const ObjId canvas = *world_of(vm).canvas;
      // to_string writes a float with six decimals, hence "1.000000" in the expected lines.
      seen.push_back(event + " " + std::to_string(script::arg_int(get_property(vm, canvas, "SizeX"))) + " " +
                     std::to_string(script::arg_float(get_property(vm, canvas, "ClipX"))));
      // Drawn before `more` is carried out, so an event made to fail has already left its tile.
      if (tile) push_tile_direct(vm, ObjId{*tile}, {}, {}, kTileWhite, 0);
      return testing::carry_out_event(more, vm, self, args);
    }});
  }
};

// An untextured tile reads as 0, so the tests that compare these lists draw with nonzero indices.
std::vector<std::uint32_t> texture_indices(const std::vector<TileCommand>& tiles) {
  std::vector<std::uint32_t> out;
  for (const TileCommand& t : tiles) out.push_back(t.texture ? t.texture->index : 0);
  return out;
}

TEST(HudPass, WithoutControllerOrCanvasClassAnswersNothingAndDropsTheTicksTiles) {
  for (const bool has_canvas : {true, false}) {
    HudWorld h(has_canvas);
    // The first round has the Canvas class but no controller, the second a controller but no
    // Canvas class; either lack alone must stop the pass.
    if (has_canvas) h.world().player_controller.reset();
    push_tile_direct(h.w.vm(), ObjId{1}, {}, {}, kTileWhite, 0);
    EXPECT_TRUE(hud_post_render(h.w.vm(), 640, 480).empty());
    EXPECT_TRUE(h.world().tiles.empty());
    EXPECT_FALSE(h.world().canvas.has_value());
    EXPECT_TRUE(h.w.events().empty());
  }
}

TEST(HudPass, RunsResetPreRenderHudResetPostRenderWithTheSizesOfEachSpace) {
  HudWorld h;
  // Width 0: the HUD draws on one pixel, the interactions on none.
  (void)hud_post_render(h.w.vm(), 0, 300);
  // Shows when each number is written. The first Reset sees width 1 but clip 0, so the size is set
  // before Reset and the clip after it. The second Reset sees the interactions' width 0 beside the
  // HUD's clip 1, and the clip has followed to 0 by Process_PostRender.
  EXPECT_EQ(h.seen, (Lines{"Canvas.Reset 1 0.000000", "InteractionMaster.Process_PreRender 1 1.000000",
                           "HUD.PostRender 1 1.000000", "Canvas.Reset 0 1.000000",
                           "InteractionMaster.Process_PostRender 0 0.000000"}));
  const ObjId canvas = *h.world().canvas;
  // The height is not 0, so it passes through as given; only the zero width was raised to 1 for
  // the HUD.
  EXPECT_EQ(h.w.get(canvas, "SizeY").as_int(), 300);
  EXPECT_EQ(h.w.get(canvas, "ClipY").as_float(), 300.0f);
  EXPECT_EQ(h.w.vm().db.name_text(h.w.vm().db.objects.at(canvas).name), "Canvas");
  // The HUD and the interactions get the canvas itself.
  EXPECT_EQ(h.w.events()[2].args[0].as_object(), canvas);
}

TEST(HudPass, TwoPassesGiveTheirOwnTilesOnOneCanvasAndTravelMakesANewOne) {
  HudWorld h;
  h.note("HUD.PostRender", {}, 7);
  h.note("InteractionMaster.Process_PostRender", {}, 8);
  EXPECT_EQ(texture_indices(hud_post_render(h.w.vm(), 800, 600)), (std::vector<std::uint32_t>{7, 8}));
  const ObjId canvas = *h.world().canvas;
  push_tile_direct(h.w.vm(), ObjId{1}, {}, {}, kTileWhite, 0);  // a native during a tick
  // Index 1 is missing from the result: a tile pushed between two passes is dropped before the HUD
  // draws.
  EXPECT_EQ(texture_indices(hud_post_render(h.w.vm(), 800, 600)), (std::vector<std::uint32_t>{7, 8}));
  EXPECT_EQ(h.world().canvas, canvas);
  // The pass hands its tiles to the caller and leaves the World's list empty.
  EXPECT_TRUE(h.world().tiles.empty());

  // A new level's World makes its own canvas.
  h.w.attach_fresh_world();
  // The controller was set on the old World, and without one the pass would give up before it
  // makes a canvas.
  h.world().player_controller = h.controller;
  (void)hud_post_render(h.w.vm(), 800, 600);
  ASSERT_TRUE(h.world().canvas.has_value());
  EXPECT_NE(*h.world().canvas, canvas);
}

TEST(HudPass, KeepsTheHudsOwnScaleAndUndoesTheInteractionsChange) {
  HudWorld h;
  // The HUD sets fScaleX to 2 during its own event, and the interactions then set 3 and 4. Ending
  // with 2 and 0.5 means that the scales to put back are those standing after the HUD's event: X
  // as the HUD left it, Y as set before the pass.
  h.note("HUD.PostRender", {.set_on_self = {{"fScaleX", Value::of_float(2.0f)}}});
  h.note("InteractionMaster.Process_PostRender", {.run = [&h](script::Vm& vm, std::optional<ObjId>, std::span<Value>) {
           set_property(vm, h.hud, "fScaleX", Value::of_float(3.0f));
           set_property(vm, h.hud, "fScaleY", Value::of_float(4.0f));
           return script::NativeResult(Value());
         }});
  h.w.set(h.hud, "fScaleY", Value::of_float(0.5f));
  (void)hud_post_render(h.w.vm(), 800, 600);
  EXPECT_EQ(h.w.get(h.hud, "fScaleX").as_float(), 2.0f);
  EXPECT_EQ(h.w.get(h.hud, "fScaleY").as_float(), 0.5f);
}

TEST(HudPass, AHudFailingHalfwayKeepsItsTilesBeforeTheRest) {
  HudWorld h;
  h.note("HUD.PostRender", {.error = "boom"}, 5);
  h.note("InteractionMaster.Process_PostRender", {}, 6);
  EXPECT_EQ(texture_indices(hud_post_render(h.w.vm(), 320, 200)), (std::vector<std::uint32_t>{5, 6}));
  // The failure is logged once, and the interactions still run, as their tile 6 shows.
  ASSERT_EQ(h.world().error_log.size(), 1u);
  EXPECT_EQ(h.world().error_log[0], "HUD0 PostRender: boom");
}

// A HUD that draws without end: the list stops at its bound, whoever draws
// past it (here the interactions too) is counted, and the next pass counts
// afresh.
TEST(HudPass, TheListStopsAtItsBoundAndCountsWhatItRefused) {
  HudWorld h;
  constexpr std::size_t kPast = 5;
  h.note("HUD.PostRender", {.run = [](script::Vm& vm, std::optional<ObjId>, std::span<Value>) {
           for (std::size_t i = 0; i < kMaxFrameTiles + kPast; ++i) {
             push_tile_direct(vm, ObjId{static_cast<std::uint32_t>(i % 7)}, {}, {}, kTileWhite, 0);
           }
           return script::NativeResult(Value());
         }});
  h.note("InteractionMaster.Process_PostRender", {}, 8);
  const std::vector<TileCommand> full = hud_post_render(h.w.vm(), 800, 600);
  ASSERT_EQ(full.size(), kMaxFrameTiles);
  // The last tile kept is push number kMaxFrameTiles - 1, counted from 0, so the list keeps the
  // earliest tiles and refuses the later ones.
  EXPECT_EQ(full.back().texture, ObjId{static_cast<std::uint32_t>((kMaxFrameTiles - 1) % 7)});
  // Five refused from the HUD and one from the interactions make 6.
  EXPECT_EQ(h.world().tiles_dropped, kPast + 1);

  h.note("HUD.PostRender", {}, 5);
  EXPECT_EQ(texture_indices(hud_post_render(h.w.vm(), 800, 600)), (std::vector<std::uint32_t>{5, 8}));
  EXPECT_EQ(h.world().tiles_dropped, 0u);
}

}  // namespace
}  // namespace qv7::world
