// qv7-view play over the demo game: the start-up error, the tick loop's
// switches seen through a stand-in frame, and the real frame on the shared
// validated GPU (its lines, the image size, the soak and the size bound).

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "core/switch_text.h"
#include "render/gpu_fixture.h"
#include "script/objects.h"
#include "script/value_readers.h"
#include "support/demo_game.h"
#include "support/demo_game_anim.h"
#include "support/demo_game_gui.h"
#include "support/demo_game_reports.h"
#include "support/demo_game_view.h"
#include "support/demo_game_water.h"
#include "support/file_bytes.h"
#include "support/scoped_env.h"
#include "support/scoped_work_meter.h"
#include "support/world_kit/world_kit.h"
#include "support/temp_dir.h"
#include "tool_harness.h"
#include "view/draw_list.h"
#include "view/play_frame.h"
#include "view/play_switches.h"
#include "view/static_inputs.h"
#include "view/static_mesh_filter.h"
#include "render/loader_scene_assets.h"
#include "package/package.h"
#include "view/view_main.h"
#include "world/anim/anim_state.h"
#include "world/lib/destroy.h"
#include "world/lib/player.h"
#include "world/lib/property_access.h"
#include "world/lib/world.h"
#include "world/lib/world_access.h"

namespace qv7::view {
namespace {

namespace fs = std::filesystem;
using testing::ScopedEnv;
using testing::ToolOutcome;

constexpr std::optional<std::string> kNotSet = std::nullopt;

// One demo copy for every test here; the switches a test does not set are
// kept out of its way.
class PlayDemo : public testing::DemoGameSuite {
 protected:
  static std::string out_png() { return (folder() / "out.png").string(); }

  // The command with the frame replaced by `look`, which sees the run.
  static ToolOutcome play_looking(const std::string& ticks, const std::function<void(PlayRun&)>& look) {
    ViewHooks hooks;
    hooks.frame = [&look](PlayRun& run) -> core::Result<void, std::string> {
      look(run);
      return {};
    };
    return testing::run_viewer({"play", game().string(), "Demo", out_png(), ticks}, hooks);
  }

  // The script log's lines holding `text`.
  static std::size_t logged(const script::Vm& vm, std::string_view text) {
    return testing::count_lines_with(vm.script_log, text);
  }

  // The times the demo's lift was triggered by the player's pawn.
  static std::size_t lift_triggers(const script::Vm& vm) { return logged(vm, "DemoLift0 triggered by DemoPawn"); }

 private:
  ScopedEnv no_trigger_{"QV7_TRIGGER", kNotSet};
  ScopedEnv no_trigger_at_{"QV7_TRIGGER_AT", kNotSet};
  ScopedEnv no_triggers_{"QV7_TRIGGERS", kNotSet};
  ScopedEnv no_walk_{"QV7_WALK", kNotSet};
  ScopedEnv no_hold_{"QV7_HOLD", kNotSet};
  ScopedEnv no_menu_{"QV7_OPEN_MENU", kNotSet};
  ScopedEnv no_hud_{"QV7_SHOW_HUD", kNotSet};
  ScopedEnv no_click_{"QV7_CLICK", kNotSet};
  ScopedEnv no_soak_{"QV7_SOAK", kNotSet};
  ScopedEnv no_view_class_{"QV7_VIEW_CLASS", kNotSet};
  ScopedEnv no_view_cam_{"QV7_VIEW_CAM", kNotSet};
  ScopedEnv no_size_{"QV7_SIZE", kNotSet};
};

TEST_F(PlayDemo, AMissingMapEndsTheCommandBeforeAnythingElse) {
  const ToolOutcome o = testing::run_viewer({"play", game().string(), "Nowhere", out_png()});
  EXPECT_EQ(o.code, 1);
  EXPECT_EQ(o.err, "error: package not found: Nowhere\n");
  EXPECT_EQ(o.out, "");
}

TEST_F(PlayDemo, TriggersFireBeforeTheirTick) {
  struct Case {
    const char* ticks;
    std::optional<std::string> trigger_at;
    std::optional<std::string> trigger;
    std::optional<std::string> triggers;
    std::size_t fired;
  };
  const Case cases[] = {
      {"0", "0", "Lift", kNotSet, 0},  // no tick, no trigger
      {"1", "0", "Lift", kNotSet, 1},  // tick 0 fires before the first tick
      {"60", kNotSet, "Lift", kNotSet, 0},
      {"61", kNotSet, "Lift", kNotSet, 1},
      {"61", kNotSet, " Lift", kNotSet, 0},  // the whole value, untrimmed
      {"5", kNotSet, kNotSet, " Lift @ 3,Nothing@2,Lift@x,Lift@4", 2},
  };
  for (const Case& c : cases) {
    ScopedEnv at("QV7_TRIGGER_AT", c.trigger_at);
    ScopedEnv trigger("QV7_TRIGGER", c.trigger);
    ScopedEnv triggers("QV7_TRIGGERS", c.triggers);
    std::size_t fired = 99;
    const ToolOutcome o = play_looking(c.ticks, [&](PlayRun& run) { fired = lift_triggers(run.vm); });
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(fired, c.fired) << c.ticks << " " << c.trigger.value_or("") << c.triggers.value_or("");
  }
}

TEST_F(PlayDemo, WalkPlacesThenSteersAndMenusReport) {
  ScopedEnv walk("QV7_WALK", "DemoCounter0:100,200,50>400,200@1");
  ScopedEnv menu("QV7_OPEN_MENU", "Nowhere");
  ScopedEnv hold("QV7_HOLD", "W, ,Shift");
  core::Vec3 at, acceleration;
  std::set<std::string, std::less<>> held;
  const ToolOutcome o = play_looking("3", [&](PlayRun& run) {
    held = world::world_of(run.vm).input.held;
    for (const script::ObjId actor : world::world_of(run.vm).actors) {
      if (script::object_name(run.vm.db, actor) != "Demo.TheLevel.DemoCounter0") continue;
      at = script::arg_vector(world::property_ref(run.vm, actor, "Location"));
      acceleration = script::arg_vector(world::property_ref(run.vm, actor, "Acceleration"));
    }
  });
  EXPECT_EQ(o.code, 0) << o.err;
  // The demo opens no menu of a class it does not know.
  EXPECT_EQ(o.err, "open menu Nowhere: false\n");
  EXPECT_EQ(at.x, 100.0f);
  EXPECT_EQ(at.y, 200.0f);
  EXPECT_EQ(acceleration, (core::Vec3{389.0f, 0.0f, 0.0f}));
  // Every piece trimmed and held, the empty one included.
  EXPECT_EQ(held, (std::set<std::string, std::less<>>{"", "shift", "w"}));
}

// The demo's menu is open from the load; its Start button's middle lies at
// (1100.8, 102.4) on a 1280 by 720 canvas and at half that on 640 by 360.
// Each item takes 30 ticks, clicking or not.
TEST_F(PlayDemo, ClicksLandAtTheCanvasSizeOfEachPass) {
  struct Case {
    const char* clicks;
    std::optional<std::string> size;
    std::size_t clicked;
    std::size_t passes;
  };
  const Case cases[] = {
      {"1100,102", kNotSet, 1, 1},
      {" 1100 , 102 ;", kNotSet, 1, 2},  // pieces trimmed; the empty item still ticks
      {"1100,102;1100,102", kNotSet, 2, 2},
      {"1100;1100,102,5", kNotSet, 0, 2},  // not two numbers: no mouse action
      {"550,59", "640x360", 1, 1},
      {"1100,102", "640x360", 0, 1},  // laid out at the smaller canvas
      {"", kNotSet, 0, 1},
  };
  for (const Case& c : cases) {
    ScopedEnv click("QV7_CLICK", c.clicks);
    ScopedEnv size("QV7_SIZE", c.size);
    std::size_t clicked = 99;
    float clock = -1.0f;
    const ToolOutcome o = play_looking("0", [&](PlayRun& run) {
      clicked = logged(run.vm, testing::demo::kStartClickedLine);
      clock = world::world_of(run.vm).clock;
    });
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(o.err, "") << c.clicks;
    EXPECT_EQ(clicked, c.clicked) << c.clicks;
    EXPECT_NEAR(clock, 0.5f * static_cast<float>(c.passes), 1e-3f) << c.clicks;
  }
}

// The travel page, opened on request over the start page: its button asks
// for the Hall and the click pass takes that travel. A click beside it
// travels nowhere.
TEST_F(PlayDemo, TheTravelPageButtonTravelsToTheHall) {
  ScopedEnv menu("QV7_OPEN_MENU", std::string(testing::demo::kTravelPagePath));
  struct Case {
    const char* clicks;
    const char* err;
    const char* map;
  };
  const Case cases[] = {
      {"179,59", "open menu QGame.QVPageTravel: true\ntravelled to Hall\n", "Hall"},
      {"179,120", "open menu QGame.QVPageTravel: true\n", "Demo"},
  };
  for (const Case& c : cases) {
    ScopedEnv click("QV7_CLICK", c.clicks);
    std::string map;
    std::size_t clicked = 99;
    const ToolOutcome o = play_looking("2", [&](PlayRun& run) {
      map = run.map->name;
      clicked = logged(run.vm, testing::demo::kTravelClickedLine);
    });
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(o.err, c.err) << c.clicks;
    EXPECT_EQ(map, c.map) << c.clicks;
    if (map != "Hall") {
      EXPECT_EQ(clicked, 0u);
    }
  }
}

// The exit page, opened on request over the start page: each of its
// buttons answers its own click.
TEST_F(PlayDemo, TheExitPageAnswersYesAndNo) {
  ScopedEnv menu("QV7_OPEN_MENU", std::string(testing::demo::kExitPagePath));
  struct Case {
    const char* clicks;
    std::size_t yes, no;
  };
  const Case cases[] = {{"736,376", 0, 1}, {"544,376", 1, 0}, {"640,300", 0, 0}};
  for (const Case& c : cases) {
    ScopedEnv click("QV7_CLICK", c.clicks);
    std::size_t yes = 99, no = 99;
    bool exit_asked = true;
    const ToolOutcome o = play_looking("0", [&](PlayRun& run) {
      yes = logged(run.vm, testing::demo::kExitYesLine);
      no = logged(run.vm, testing::demo::kExitNoLine);
      exit_asked = world::world_of(run.vm).exit_requested;
    });
    // Yes asks for the game's exit, which play goes past to its frame.
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(o.err, "open menu QGame.QVPageExit: true\n") << c.clicks;
    EXPECT_EQ(yes, c.yes) << c.clicks;
    EXPECT_EQ(no, c.no) << c.clicks;
    EXPECT_EQ(exit_asked, c.yes == 1) << c.clicks;
  }
}

// The demo's OpenMenu answers whether it made a page: an unknown class
// opens nothing and the page the level opened stays alone on the stack.
// Every front-end page, the level's and one the switch opens, shows the
// volume an earlier run stored.
TEST_F(PlayDemo, OpenMenuSaysWhetherAPageOpenedAndPagesShowTheStoredVolume) {
  const fs::path settings = game() / "System" / "qv7-settings.ini";
  ASSERT_FALSE(fs::exists(settings));
  struct RemoveAfter {
    fs::path path;
    ~RemoveAfter() { fs::remove(path); }
  } remove_after{settings};
  ASSERT_TRUE(testing::write_file_bytes(settings, "[demomenu]\nVolume=85\n"));
  const struct {
    std::string menu;
    const char* err;
    std::size_t front_pages;
  } cases[] = {
      {"No.Such", "open menu No.Such: false\n", 1},
      {std::string(testing::demo::kFrontendPagePath), "open menu QGame.QVPageFrontend: true\n", 2},
  };
  for (const auto& c : cases) {
    ScopedEnv menu("QV7_OPEN_MENU", c.menu);
    std::vector<float> volumes;
    std::size_t pages = 0;
    const ToolOutcome o = play_looking("0", [&](PlayRun& run) {
      const script::Value stack =
          world::get_property(run.vm, *world::world_of(run.vm).gui_controller, "MenuStack");
      pages = stack.as_array().size();
      for (const script::Value& page : stack.as_array()) {
        const std::optional<script::ObjId> slider =
            script::arg_object(world::get_property(run.vm, *script::arg_object(page), "MySlider"));
        if (slider) volumes.push_back(script::arg_float(world::get_property(run.vm, *slider, "Value")));
      }
    });
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(o.err, c.err) << c.menu;
    EXPECT_EQ(pages, c.front_pages) << c.menu;
    EXPECT_EQ(volumes, std::vector<float>(c.front_pages, 85.0f)) << c.menu;
  }
}

// Everything the play loop takes from the switches at once, on the demo:
// the lift triggered by the player's pawn, the map's character walked, the
// HUD item faded in and counted, the travel page opened. What the frame
// would draw from the running world: the demo's lights and zone ambients,
// the water basin and the decoration's placement, and a static scene with
// a lit lightmap page and the water's batch.
class PlayDemoTogether : public PlayDemo {
 protected:
  ScopedEnv trigger_{"QV7_TRIGGER", "Lift"};
  ScopedEnv trigger_at_{"QV7_TRIGGER_AT", "2"};
  // Placed where it stands, then steered 100 units along -x.
  ScopedEnv walk_{"QV7_WALK", "DemoCharacter0:330,140,40>230,140@1"};
  ScopedEnv hud_{"QV7_SHOW_HUD", ""};
  ScopedEnv counts_{"QV7_HUD_COUNTS", ""};
  ScopedEnv menu_{"QV7_OPEN_MENU", std::string(testing::demo::kTravelPagePath)};
  static constexpr const char* kPhaseLines =
      "hud item DemoHudItem: count Int(3) display Bool(true) at Int(96),Int(40)\n"
      "open menu QGame.QVPageTravel: true\n";
};

TEST_F(PlayDemoTogether, EverySwitchAndWhatTheFrameWouldDraw) {
  namespace demo = testing::demo;
  std::size_t lifts = 99, fades = 99;
  core::Vec3 character{};
  std::vector<std::string> light_names, zone_names, placement_names;
  render::StaticWorldInputs inputs;
  render::Scene scene;
  const ToolOutcome o = play_looking("20", [&](PlayRun& run) {
    lifts = lift_triggers(run.vm);
    fades = logged(run.vm, demo::kHudItemFadeInLine);
    for (const script::ObjId actor : world::world_of(run.vm).actors) {
      if (script::object_name(run.vm.db, actor) == "Demo.TheLevel.DemoCharacter0") {
        character = script::arg_vector(world::property_ref(run.vm, actor, "Location"));
      }
    }
    inputs = build_static_batches(run.vm, run.loader, run.map->name, true);
    auto export_name = [&](uint64_t index) {
      return std::string(package::object_name(*run.map, package::export_ref(index)));
    };
    for (const auto& [index, light] : inputs.lights->actor_lights) light_names.push_back(export_name(index));
    for (const auto& [index, ambient] : inputs.lights->zone_ambients) zone_names.push_back(export_name(index));
    for (const auto& [index, placement] : inputs.static_mesh_placements) placement_names.push_back(export_name(index));
    scene = render::build_scene_for_play(run.loader, run.map, static_mesh_actor_filter(run.vm, run.map->name), inputs);
  });
  ASSERT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(o.err, kPhaseLines);
  EXPECT_EQ(lifts, 1u);
  EXPECT_EQ(fades, 1u);
  // Walking on from the target: the steering keeps its last push.
  EXPECT_LT(character.x, 230.0f);
  EXPECT_EQ(character.y, demo::kCharacterLocation[1]);
  EXPECT_EQ(character.z, demo::kCharacterLocation[2]);

  EXPECT_EQ(light_names, (std::vector<std::string>{"Light0", "Light1", "Light2"}));
  // The level's own zone has no ambient light; the sky zone's stays out of
  // the mean.
  EXPECT_EQ(zone_names, (std::vector<std::string>{"LevelInfo0", "ZoneInfo0", "SkyZoneInfo0"}));
  EXPECT_EQ(inputs.lights->mean_ambient, (core::Vec3{0.10f, 0.10f, 0.12f}));
  EXPECT_EQ(placement_names, (std::vector<std::string>{"DemoDecoration0"}));
  EXPECT_EQ(inputs.static_mesh_placements.begin()->second.draw_scale, demo::kDecorationScale);
  ASSERT_EQ(inputs.fluid_surfaces.size(), 1u);
  const render::FluidSurface& basin = inputs.fluid_surfaces[0];
  EXPECT_EQ(std::make_pair(basin.x_size, basin.y_size),
            std::make_pair(uint64_t{demo::kBasinXSize}, uint64_t{demo::kBasinYSize}));
  EXPECT_EQ(basin.location, (core::Vec3{demo::kBasinLocation[0], demo::kBasinLocation[1], demo::kBasinLocation[2]}));

  EXPECT_EQ(scene.stats.missing_textures, 0u);
  ASSERT_EQ(scene.lightmaps.size(), 1u);
  const std::vector<uint8_t>& page = scene.lightmaps[0]->rgba;
  EXPECT_GT(*std::max_element(page.begin(), page.end()), 160);  // light, not the neutral grey
  EXPECT_EQ(std::count_if(scene.batches.begin(), scene.batches.end(),
                          [&](const render::SceneBatch& b) {
                            return b.texture && b.texture->package == basin.texture.package &&
                                   b.texture->export_ == basin.texture.export_;
                          }),
            1);
}

// The travel page's button takes the run to the Hall; without the Hall in
// the game folder that travel fails and ends the command.
TEST_F(PlayDemoTogether, TheClickTravelsOrFails) {
  ScopedEnv click("QV7_CLICK", "179,59");
  std::string map;
  const ToolOutcome travelled = play_looking("2", [&](PlayRun& run) { map = run.map->name; });
  ASSERT_EQ(travelled.code, 0) << travelled.err;
  EXPECT_EQ(travelled.err, std::string(kPhaseLines) + "travelled to Hall\n");
  EXPECT_EQ(map, "Hall");

  const fs::path hall = game() / "Maps" / "Hall.unr";
  const fs::path aside = game() / "Hall.unr.aside";
  fs::rename(hall, aside);
  bool framed = false;
  const ToolOutcome failed = play_looking("2", [&](PlayRun&) { framed = true; });
  fs::rename(aside, hall);
  EXPECT_EQ(failed.code, 1);
  EXPECT_EQ(failed.err, std::string(kPhaseLines) + "error: travel to Hall: package not found: Hall\n");
  EXPECT_FALSE(framed);
}

// The HUD phase over a small builder world: every item of the player's HUD
// fades in, None entries are passed over, the counts come in the value
// forms, and the phase's ticks run even with no items.
TEST(PlayHudPhase, FadesInEachItemAndTicksWithNone) {
  using T = testing::PropertyType;
  testing::WorldKit kit;
  const testing::ObjRef item = kit.add_class({.name = "CountedItem"});
  kit.add_event(item, "DoFadeIn");
  kit.add_event(item, "GetCount", {}, testing::ret(T::Int));
  kit.add_property(item, testing::kit_field("bDisplayCount", T::Bool));
  kit.add_property(item, testing::kit_field("nCountMiddleX", T::Int));
  const testing::ObjRef hud = kit.add_class({.name = "ItemHud"});
  kit.add_property(hud, {.name = "HudItems", .type = T::Array, .inner = {testing::kit_field("HudItems", T::Object, item)}});
  const testing::ObjRef controller = kit.add_class({.name = "Player"});
  kit.add_property(controller, testing::kit_field("myHUD", T::Object, hud));
  testing::KitWorld w = kit.build();
  w.on("CountedItem.GetCount", {.result = script::Value::of_int(7)});
  const script::ObjId player = w.add_actor("Player", "Player0");
  const script::ObjId shown = w.add_actor("ItemHud", "ItemHud0");
  const script::ObjId counted = w.add_actor("CountedItem", "CountedItem0");
  w.set(counted, "nCountMiddleX", script::Value::of_int(-4));
  w.set(player, "myHUD", script::Value::of_object(shown));
  w.world().player_controller = player;
  ScopedEnv show("QV7_SHOW_HUD", "");
  ScopedEnv counts("QV7_HUD_COUNTS", "1");

  struct Case {
    std::vector<script::Value> items;
    const char* lines;
    std::size_t fades;
  };
  const Case cases[] = {
      {{}, "", 0},
      {{script::Value::of_object(std::nullopt), script::Value::of_object(counted)},
       "hud item CountedItem: count Int(7) display Bool(false) at Int(-4),Empty\n", 1},
  };
  for (const Case& c : cases) {
    w.set(shown, "HudItems", script::Value::of_array(c.items));
    w.clear_events();
    const float clock = w.world().clock;
    std::ostringstream err;
    hud_phase(w.vm(), err);
    EXPECT_EQ(err.str(), c.lines);
    const std::vector<std::string> events = w.event_lines();
    EXPECT_EQ(std::count(events.begin(), events.end(), "CountedItem0.DoFadeIn()"),
              static_cast<std::ptrdiff_t>(c.fades));
    EXPECT_NEAR(w.world().clock - clock, kHudPhaseTicks * kPlayTickSeconds, 1e-4f);
  }
}

TEST(PlaySize, ReadsWidthXHeight) {
  struct Case {
    const char* text;
    std::optional<core::ImageSize> size;
  };
  const Case cases[] = {{"800x600", core::ImageSize{800, 600}},
                        {"800X600", std::nullopt},
                        {"800", std::nullopt},
                        {" 800x600", std::nullopt},
                        {"0x600", core::ImageSize{0, 600}},
                        {"+8x9x", std::nullopt}};
  for (const Case& c : cases) EXPECT_EQ(core::parse_size(c.text), c.size) << c.text;
}

// ---- the frame, on the validated GPU ----

class PlayFrameDemo : public PlayDemo {
 protected:
  void SetUp() override { render::gpu_test::begin_validated_test(); }
  void TearDown() override { render::gpu_test::end_validated_test(); }
  static ToolOutcome play(const std::string& ticks) {
    return testing::run_viewer({"play", game().string(), "Demo", out_png(), ticks}, testing::validated_gpu());
  }
};

TEST_F(PlayFrameDemo, WritesTheFrameWithItsLinesTwiceAlike) {
  ScopedEnv size("QV7_SIZE", "320x180");
  const ToolOutcome first = play("120");
  ASSERT_EQ(first.code, 0) << first.err;
  const std::string first_png = testing::read_text(out_png());
  EXPECT_EQ(first.err,
            "8 static batches, 5 live actors drawn\n"
            "game camera at Vec3(0.0, 0.0, 200.0) rotation [0, 0, 0] fov 90\n"
            "129 HUD quads\n"
            "36 particle quads (36 particles alive)\n");
  const testing::Image image = testing::read_png(out_png());
  EXPECT_EQ(image.width, 320u);
  EXPECT_EQ(image.height, 180u);

  const ToolOutcome second = play("120");
  ASSERT_EQ(second.code, 0) << second.err;
  EXPECT_EQ(testing::read_text(out_png()), first_png);
}

TEST_F(PlayFrameDemo, SoakAndSizes) {
  {
    ScopedEnv size("QV7_SIZE", "8x8");
    ScopedEnv soak("QV7_SOAK", "0");
    const ToolOutcome o = play("1");
    ASSERT_EQ(o.code, 0) << o.err;
    EXPECT_NE(o.err.find("5 live actors drawn\nsoak: 0 frames, 0 mesh uploads (was 2)\ngame camera"), std::string::npos)
        << o.err;
  }
  {
    ScopedEnv size("QV7_SIZE", "8x8");
    ScopedEnv soak("QV7_SOAK", "3");
    const ToolOutcome o = play("1");
    ASSERT_EQ(o.code, 0) << o.err;
    std::vector<char> frames;
    for (std::size_t at = o.err.find("soak: slowest frame +"); at != std::string::npos;
         at = o.err.find("soak: slowest frame +", at + 1)) {
      frames.push_back(o.err[at + 21]);
    }
    std::sort(frames.begin(), frames.end());
    EXPECT_EQ(frames, (std::vector<char>{'0', '1', '2'})) << o.err;
    EXPECT_NE(o.err.find("soak: 3 frames, 0 mesh uploads (was 2)\n"), std::string::npos) << o.err;
  }
  for (const char* refused : {"0x600", "9000x10"}) {
    ScopedEnv size("QV7_SIZE", refused);
    const ToolOutcome o = play("0");
    EXPECT_EQ(o.code, 1);
    const std::string expected = std::string("error: image size ") + refused + " is not supported\n";
    EXPECT_TRUE(o.err.ends_with(expected)) << o.err;
  }
  {
    ScopedEnv size("QV7_SIZE", "800");  // not a size: the default
    ScopedEnv no_hud("QV7_NO_HUD", "");
    const ToolOutcome o = play("0");
    ASSERT_EQ(o.code, 0) << o.err;
    const testing::Image image = testing::read_png(out_png());
    EXPECT_EQ(image.width, 1280u);
    EXPECT_EQ(image.height, 720u);
  }
}

// One damaged byte in the name of Core's integer "+" leaves the operator
// without a native, which answers 0: the HUD's loop over its lines never
// counts up and draws the first line until the work meter (a small one
// here) stops it. The frame's 2D list stops at its bound and says so once,
// and the runaway is reported as the level's script error.
TEST_F(PlayFrameDemo, AHudLoopThatNeverEndsIsCutAtTheBoundAndReported) {
  const fs::path core = game() / "System" / "Core.u";
  const testing::ByteVec damaged = testing::demo_core_with_damaged_name("Add_IntInt", 8);
  ASSERT_FALSE(damaged.empty());
  struct PutBack {
    fs::path path;
    std::string bytes;
    ~PutBack() { testing::write_file_bytes(path, bytes); }
  } put_back{core, testing::read_text(core)};
  ASSERT_TRUE(testing::write_file_bytes(core, damaged));
  // Enough for some eight thousand rounds of the loop, 24 glyphs each.
  const testing::ScopedWorkMeter meter({.top = 40'000, .refill = 4'000});
  ScopedEnv size("QV7_SIZE", "64x36");
  const ToolOutcome o = play("0");
  ASSERT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(testing::lines_with(o.err, "warning:"),
            (std::vector<std::string>{"warning: the 2D draw list holds at most 131072 tiles; 55375 more of this "
                                      "frame were left out"}))
      << o.err;
  EXPECT_NE(o.err.find("\n131072 HUD quads\nwarning: "), std::string::npos) << o.err;
  // The menus' calls after it find the meter empty and fail at once.
  EXPECT_TRUE(o.err.ends_with("17 script errors, 3 kinds:\n"
                              "      8 delegate OnDraw: runaway loop in GUIComponent.OnDraw\n"
                              "      8 delegate OnPreDraw: runaway loop in GUIComponent.OnPreDraw\n"
                              "      1 PostRender: runaway loop in DemoHUD.PostRender\n"))
      << o.err;
}

// The player's pawn wears the demo's skeletal figure: its own upload, posed
// once while nothing changes, re-posed in place for a new channel-0 frame,
// uploaded again for a new skin.
TEST_F(PlayFrameDemo, SkinnedActorsUploadOnceAndReposeOnChange) {
  ScopedEnv upload_debug("QV7_UPLOAD_DEBUG", "");
  render::Gpu& gpu = render::gpu_test::shared_gpu();
  ViewHooks hooks;
  std::string lines;
  hooks.frame = [&](PlayRun& run) -> core::Result<void, std::string> {
    render::DynamicPipelines pipelines = render::create_dynamic_pipelines(gpu);
    DrawCaches caches;
    std::ostringstream err;
    const LiveDrawInputs in{run.vm, run.loader, gpu, pipelines, caches, nullptr, err};
    const std::optional<script::ObjId> pawn = world::player_pawn(run.vm);
    if (!pawn) return core::Err(std::string("no pawn"));
    auto counts = [&] { return std::make_pair(caches.skinned_upload_count, caches.poses); };

    // The pawn and the character (skeletal), the character's prop, the lift
    // and the floater.
    EXPECT_EQ(build_live_draw_list(in).size(), 5u);
    EXPECT_EQ(counts(), std::make_pair(uint64_t{2}, uint64_t{2}));
    EXPECT_EQ(build_live_draw_list(in).size(), 5u);
    EXPECT_EQ(counts(), std::make_pair(uint64_t{2}, uint64_t{2}));  // nothing changed

    world::anim_state_mut(run.vm, *pawn, 0)->frame += 1.0f;
    build_live_draw_list(in);
    EXPECT_EQ(counts(), std::make_pair(uint64_t{2}, uint64_t{3}));

    // A layer too light to count changes nothing.
    world::AnimChannel* layer = world::anim_state_mut(run.vm, *pawn, 1);
    layer->sequence = 0;
    layer->blend_alpha = 0.001f;
    build_live_draw_list(in);
    EXPECT_EQ(counts(), std::make_pair(uint64_t{2}, uint64_t{3}));

    world::set_property(run.vm, *pawn, "Skins", script::Value::of_array({script::Value::of_object(std::nullopt)}));
    build_live_draw_list(in);
    EXPECT_EQ(counts(), std::make_pair(uint64_t{3}, uint64_t{4}));
    lines = err.str();

    // A script's Skins array is read up to kMaxSkinSlots slots.
    world::set_property(run.vm, *pawn, "Skins",
                        script::Value::of_array(std::vector<script::Value>(kMaxSkinSlots + 44, script::Value::of_object(std::nullopt))));
    build_live_draw_list(in);
    EXPECT_EQ(caches.skinned_actors.at(*pawn).skins.size(), kMaxSkinSlots);
    // A destroyed actor's mesh goes, and no other.
    const size_t skinned = caches.skinned_actors.size();
    EXPECT_TRUE(world::destroy_actor(run.vm, *pawn));
    build_live_draw_list(in);
    EXPECT_EQ(caches.skinned_actors.size(), skinned - 1);
    EXPECT_FALSE(caches.skinned_actors.contains(*pawn));
    return {};
  };
  const ToolOutcome o = testing::run_viewer({"play", game().string(), "Demo", out_png(), "1"}, hooks);
  EXPECT_EQ(o.code, 0) << o.err;
  const std::regex expected(
      "upload skinned actor ObjId\\(\\d+\\) mesh ObjId\\(\\d+\\) \\(same mesh, same skins before: None\\)\n"
      "upload skinned actor ObjId\\(\\d+\\) mesh ObjId\\(\\d+\\) \\(same mesh, same skins before: None\\)\n"
      "upload skinned actor ObjId\\(\\d+\\) mesh ObjId\\(\\d+\\) \\(same mesh, same skins before: Some\\(\\(true, false\\)\\)\\)\n");
  EXPECT_TRUE(std::regex_match(lines, expected)) << lines;
}

// The soak re-poses the demo's figures frame after frame but draws none: its
// queue writes must not wait for the final frame's submission, or each keeps
// a staging buffer and a copy command for the whole soak.
TEST_F(PlayFrameDemo, ASoakLeavesNoQueueWritesWaiting) {
  render::Gpu& gpu = render::gpu_test::shared_gpu();
  ViewHooks hooks;
  hooks.frame = [&](PlayRun& run) -> core::Result<void, std::string> {
    render::DynamicPipelines pipelines = render::create_dynamic_pipelines(gpu);
    DrawCaches caches;
    std::ostringstream err;
    const LiveDrawInputs in{run.vm, run.loader, gpu, pipelines, caches, nullptr, err};
    (void)build_live_draw_list(in);
    const uint64_t writes = render::device_activity(gpu.device).queue_writes;
    constexpr uint32_t kFrames = 70;
    EXPECT_EQ(run_soak(in, kFrames).size(), 5u);
    EXPECT_GE(render::device_activity(gpu.device).queue_writes - writes, kFrames);
    EXPECT_EQ(render::unsubmitted_uploads(gpu.device), 0u);
    return {};
  };
  const ToolOutcome o = testing::run_viewer({"play", game().string(), "Demo", out_png(), "1"}, hooks);
  EXPECT_EQ(o.code, 0) << o.err;
}

TEST(PoseSignatureOf, WhatChangesIt) {
  using world::ActorAnimState;
  using world::AnimChannel;
  EXPECT_EQ(pose_signature(nullptr), (PoseSignature{{PoseState::Kind::NoSequence, 0}, 0, 0}));
  ActorAnimState state;
  state.channels.push_back(AnimChannel{.sequence = 2, .frame = 1.5f});
  const PoseSignature base = pose_signature(&state);
  EXPECT_EQ(base, (PoseSignature{{PoseState::Kind::Sequence, 2}, std::bit_cast<uint32_t>(1.5f), 0}));

  // A tween counts while it runs and has a pose to come from.
  state.channels[0].tween_time = 1.0f;
  state.channels[0].tween_elapsed = 0.25f;
  EXPECT_EQ(pose_signature(&state), base);
  state.channels[0].tween_from = anim::PoseSource{};
  const uint64_t b = std::bit_cast<uint32_t>(0.25f);
  EXPECT_EQ(pose_signature(&state).h, b * 0x9E3779B9ull + 0x9E3779B9ull);
  state.channels[0].tween_elapsed = 1.0f;
  EXPECT_EQ(pose_signature(&state), base);

  // Layers above the least weight, and bone rotations.
  state.channels.push_back(AnimChannel{.sequence = 1, .frame = 3.0f, .blend_alpha = 0.001f});
  EXPECT_EQ(pose_signature(&state), base);
  state.channels[1].blend_alpha = 0.5f;
  const uint64_t layered = (1 + 1) * 31 + ((uint64_t{std::bit_cast<uint32_t>(0.5f)} << 20) ^ std::bit_cast<uint32_t>(3.0f));
  EXPECT_EQ(pose_signature(&state).h, layered);
  state.bone_rotations.push_back({.bone = "Head", .pitch = -1, .yaw = 2, .roll = 0, .alpha = 0.5f});
  EXPECT_EQ(pose_signature(&state).g, std::bit_cast<uint32_t>(1.5f) ^ static_cast<uint32_t>(0xFFFFFFFFull + 2 + 500));
}

}  // namespace
}  // namespace qv7::view
