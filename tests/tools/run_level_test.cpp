// qv7-run level and levels over real levels: level travel between ticks,
// the view step, the load failures, the survey over builder folders, and
// both commands end to end on the demo game.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "run/level_steps.h"
#include "run/level_travel.h"
#include "script/value_readers.h"
#include "runner_level.h"
#include "support/demo_game.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "support/temp_game_folder.h"
#include "support/world_kit/level_kit.h"
#include "support/world_kit/world_kit.h"
#include "tool_harness.h"
#include "world/level/level_load.h"
#include "world/lib/world.h"
#include "world/lib/world_access.h"

namespace qv7::run {
namespace {

namespace fs = std::filesystem;
using script::ObjId;
using script::Value;
using testing::ObjRef;
using testing::run_runner;
using testing::ToolOutcome;
using T = testing::PropertyType;

// The level kit with two maps: Room asks for a travel to `next` on its
// first tick, Hall asks for nothing. The kit's LevelInfo gains the travel
// request properties.
testing::LevelKit travel_kit(std::string_view next) {
  testing::LevelKit level = testing::level_kit_parts();
  testing::WorldKit& kit = level.parts.kit;
  const ObjRef level_info = kit.class_ref("LevelInfo");
  kit.add_property(level_info, testing::kit_field("NextURL", T::Str));
  kit.add_property(level_info, testing::kit_field("NextSwitchCountdown", T::Float));
  kit.add_event(level.parts.pawn, "GetInventoryCount", {testing::param("ItemName", T::Name)},
                testing::ret(T::Int));
  kit.add_event(level.player_controller, "PlayerCalcView",
                {testing::param("ViewActor", T::Object, kit.actor),
                 testing::param("CameraLocation", T::Struct, kit.vector),
                 testing::param("CameraRotation", T::Struct, kit.rotator)});
  for (const char* map_name : {"Room", "Hall"}) {
    testing::CollisionMapWriter map(map_name);
    std::vector<testing::TagSpec> tags;
    if (std::string_view(map_name) == "Room") tags.push_back(map.str_tag("NextURL", next));
    map.actor("LevelInfo", "LevelInfo0", tags);
    map.actor("Thing", std::string(map_name) + "Thing", {});
    kit.add_file(map.file_path(), map.build());
  }
  return level;
}

constexpr std::int32_t kBeans = 3;

// Room loaded from the travel kit; the game logs in a player controller with
// a pawn, whose GetInventoryCount answers kBeans for Jellybean.
class TravelLevel : public KitRoomLevel {
 public:
  explicit TravelLevel(std::string_view next = "Hall") : KitRoomLevel(travel_kit(next)) {
    testing::answer_login_with_pawn(w());
    w().on("Pawn.GetInventoryCount", {.run = [](script::Vm& vm, std::optional<ObjId>, std::span<Value> args) {
                                        const bool beans = args.size() == 1 && args[0].is(script::ValueTag::Name) &&
                                                           vm.db.find_name("Jellybean") == args[0].as_name();
                                        return script::NativeResult(Value::of_int(beans ? kBeans : -1));
                                      }});
    w().on("PlayerController.PlayerCalcView", {.set_on_self = {{"Label", Value::of_str("viewed")}}});
    load_room();
  }

  std::string map_name() { return world().map_package->name; }

  // The driver's tables over `ticks` ticks, with only the entries named
  // kept (by tick step number); the output is returned.
  std::string run_ticks(std::uint32_t ticks, std::initializer_list<std::size_t> tick_steps) {
    return run_room_steps(vm(), ticks, kept_steps(tick_steps));
  }
};

constexpr std::size_t kWorldTickStep = 23;
constexpr std::size_t kCalcViewStep = 24;
constexpr std::size_t kTravelStep = 26;

TEST(LevelTravel, TheLevelsRequestTravelsAfterTheTick) {
  for (const bool debug : {false, true}) {
    TravelLevel fresh;
    testing::ScopedEnv travel_debug("QV7_TRAVEL_DEBUG", debug ? std::optional<std::string>("") : std::nullopt);
    const std::string out = fresh.run_ticks(3, {kWorldTickStep, kTravelStep});
    EXPECT_EQ(fresh.map_name(), "Hall");
    std::string expected = "travelled to Hall (Hall)\n";
    if (debug) {
      const ObjId pc = *fresh.world().player_controller;
      const ObjId pawn = *script::arg_object(fresh.w().get(pc, "Pawn"));
      expected += fmt::format("after travel: player Some(ObjId({})) pawn Some(ObjId({}))\n", pc.index, pawn.index);
      expected += fmt::format("after travel: beans Int({})\n", kBeans);
    }
    // Hall asks for nothing: one travel in three ticks.
    EXPECT_EQ(out, expected) << debug;
  }
}

TEST(LevelTravel, ALevelThatCannotLoadLeavesTheRunOnTheOldOne) {
  TravelLevel level("Nowhere?Team=1");
  const std::string out = level.run_ticks(2, {kWorldTickStep, kTravelStep});
  EXPECT_EQ(level.map_name(), "Room");
  EXPECT_TRUE(out.starts_with("travel to Nowhere?Team=1 failed: travel to Nowhere: ")) << out;
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1);
  // The request was taken: nothing is pending any more.
  std::ostringstream again;
  EXPECT_FALSE(apply_pending_travel(level.vm(), again));
  EXPECT_EQ(again.str(), "");
}

TEST(LevelTravel, CalcViewRunsTheScriptOnlyWithItsSwitch) {
  TravelLevel level;
  const ObjId pc = *level.world().player_controller;
  for (const bool present : {false, true}) {
    level.w().set(pc, "Label", Value::of_str(""));
    testing::ScopedEnv calc_view("QV7_CALC_VIEW", present ? std::optional<std::string>("") : std::nullopt);
    EXPECT_EQ(level.run_ticks(1, {kCalcViewStep}), "");
    EXPECT_EQ(script::arg_str(level.w().get(pc, "Label")), present ? "viewed" : "") << present;
  }
}

}  // namespace
}  // namespace qv7::run

namespace qv7::run {
namespace {

// The travel kit's game on disk, with the maps renamed and added as the
// survey cases need. The game's events are natives only the in-process kit
// answers, so on disk every one is a native the runtime misses.
fs::path write_kit_game(const fs::path& root, const std::vector<std::pair<std::string, std::string>>& maps) {
  const testing::LevelKit level = travel_kit("");
  const testing::GameFolderBuilder game(root);
  for (const testing::DemoFile& file : level.parts.kit.files()) {
    if (file.path.parent_path() != "Maps") game.package(file.path, file.bytes);
  }
  for (const auto& [file, map_name] : maps) {
    testing::CollisionMapWriter map(map_name);
    map.actor("LevelInfo", "LevelInfo0", {});
    map.actor("Thing", "Thing0", {});
    game.package(file, map.build());
  }
  game.file("System/Default.ini", std::string_view("[Engine.Engine]\nDefaultGame=Engine.GameInfo\n"));
  return root;
}

TEST(LevelsCommand, EveryMapOfABuilderFolder) {
  testing::TempGameFolder folder;
  write_kit_game(folder.root(), {{"Maps/beta.UNR", "beta"},
                                 {"Maps/Alpha.unr", "Alpha"},
                                 {"Maps/gamma.u", "gamma"},
                                 {"Maps/AMapWhoseNameIsLongerThan32Cols.unr", "AMapWhoseNameIsLongerThan32Cols"}});
  const ToolOutcome o = run_runner({"levels", folder.root().string(), "2"});
  EXPECT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(o.err, "");
  // Byte order puts "AM" before "Al"; the long name shifts its row. Equal
  // map and call counts keep name order.
  EXPECT_EQ(testing::masked_durations(o.out),
            "AMapWhoseNameIsLongerThan32Cols      5 actors, player NO ,    0 errors,  10 missing natives, <time>\n"
            "Alpha                                5 actors, player NO ,    0 errors,  10 missing natives, <time>\n"
            "beta                                 5 actors, player NO ,    0 errors,  10 missing natives, <time>\n"
            "\nmissing natives (maps, calls):\n"
            "    3       15 Actor.BeginPlay\n"
            "    3       15 Actor.PostBeginPlay\n"
            "    3       15 Actor.PreBeginPlay\n"
            "    3       15 Actor.SetInitialState\n"
            "    3        9 Actor.Spawned\n"
            "    3        6 Actor.FilterForCurrentGameState\n"
            "    3        6 Actor.PostPersistentDataRestored\n"
            "    3        6 Actor.RestorePersistentData\n"
            "    3        3 GameInfo.InitGame\n"
            "    3        3 GameInfo.Login\n"
            "\nscript errors:\n");
}

TEST(LevelsCommand, LevelsThatFailToLoadGetTheirOwnRow) {
  // No Actor class: every level fails, and the survey goes on to the end.
  testing::TempGameFolder game;
  const testing::DemoFile core = testing::level_kit_parts().parts.kit.files().front();
  game->package(core.path, core.bytes);
  for (const char* name : {"One", "Two"}) {
    testing::CollisionMapWriter map(name);
    game->package(map.file_path(), map.build());
  }
  const ToolOutcome o = run_runner({"levels", game.root().string(), "0"});
  EXPECT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(o.out,
            "One: load failed: no Actor class\nTwo: load failed: no Actor class\n"
            "\nmissing natives (maps, calls):\n\nscript errors:\n");
}

TEST(LevelCommand, SummaryAndReportsOfABuilderMap) {
  testing::TempGameFolder folder;
  write_kit_game(folder.root(), {{"Maps/Alpha.unr", "Alpha"}});
  testing::ScopedEnv no_tick_profile("QV7_TICK_PROFILE", std::nullopt);
  testing::ScopedEnv no_profile("QV7_PROFILE", std::nullopt);
  // The map as typed names the summary; the package set finds Alpha.
  const ToolOutcome o = run_runner({"level", folder.root().string(), "alpha", "3"});
  EXPECT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(testing::masked_durations(o.out),
            "particles alive: 0\n"
            "alpha: 5 actors (3 spawned), begin-play <time> (0 statements),          3 ticks <time> (0 "
            "statements)\n"
            "0 script errors, 0 kinds:\n"
            "10 unimplemented natives hit:\n"
            "        5 Actor.BeginPlay\n"
            "        5 Actor.PostBeginPlay\n"
            "        5 Actor.PreBeginPlay\n"
            "        5 Actor.SetInitialState\n"
            "        3 Actor.Spawned\n"
            "        2 Actor.FilterForCurrentGameState\n"
            "        2 Actor.PostPersistentDataRestored\n"
            "        2 Actor.RestorePersistentData\n"
            "        1 GameInfo.InitGame\n"
            "        1 GameInfo.Login\n"
            "0 log lines (0 distinct); first ones:\n");
}

TEST(LevelCommand, AMissingMapEndsBeforeAnyOutput) {
  testing::TempGameFolder folder;
  write_kit_game(folder.root(), {{"Maps/Alpha.unr", "Alpha"}});
  const ToolOutcome o = run_runner({"level", folder.root().string(), "Nope", "5"});
  EXPECT_EQ(o.code, 1);
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(o.err, "error: package not found: Nope\n");
}

}  // namespace
}  // namespace qv7::run

namespace qv7::run {
namespace {

// The rows under `heading` are the natives of most measured time, in that
// order. The demo level calls more natives than the report has rows for,
// so which of them make the list depends on the timing too: only the rows'
// number and form are fixed. The block becomes "  <N rows>", and a row of
// another form fails the test.
std::string time_rows_by_form(const std::string& text, std::string_view heading) {
  static const std::regex kRow(R"(^ +[0-9]+\.[0-9] ms +[0-9]+ calls [A-Za-z_0-9]+\.[A-Za-z_0-9]+$)");
  std::istringstream in(text);
  std::string out, line;
  std::size_t rows = 0;
  bool inside = false;
  while (std::getline(in, line)) {
    if (inside && line.starts_with("  ")) {
      EXPECT_TRUE(std::regex_match(line, kRow)) << line;
      ++rows;
      continue;
    }
    if (inside) out += "  <" + std::to_string(std::exchange(rows, 0)) + " rows>\n";
    inside = line == heading;
    out += line + "\n";
  }
  if (inside) out += "  <" + std::to_string(rows) + " rows>\n";
  return out;
}

class DemoGameLevel : public testing::DemoGameCopy {
 private:
  testing::ScopedEnv no_tick_profile_{"QV7_TICK_PROFILE", std::nullopt};
  testing::ScopedEnv no_tick_dt_{"QV7_TICK_DT", std::nullopt};
};

TEST_F(DemoGameLevel, LevelsSurveysEveryMap) {
  const ToolOutcome o = run_runner({"levels", game().string()});
  EXPECT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(o.err, "");
  testing::expect_golden(testing::masked_durations(o.out), "run_levels_demo.txt");
}

TEST_F(DemoGameLevel, LevelWithTheTracesAndProfile) {
  testing::ScopedEnv trace("QV7_TRACE_STATES", "");
  testing::ScopedEnv lines("QV7_LOG_LINES", "5");
  testing::ScopedEnv profile("QV7_PROFILE", "5");
  const ToolOutcome o = run_runner({"level", game().string(), "Demo", "120"});
  EXPECT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(o.err, "");
  testing::expect_golden(time_rows_by_form(testing::masked_durations(o.out), "time per native:"),
                         "run_level_demo.txt");
  // The demo level runs clean.
  EXPECT_NE(o.out.find("\n0 script errors, 0 kinds:\n0 unimplemented natives hit:\n"), std::string::npos);
}

// Any step the switch gives reaches the world, which must come through
// without a crash or a hang; the summary still counts every tick.
TEST_F(DemoGameLevel, OddTickStepsRunToTheEnd) {
  for (const char* dt : {"0", "-1", "nan", "inf", "0.05"}) {
    testing::ScopedEnv tick_dt("QV7_TICK_DT", dt);
    const ToolOutcome o = run_runner({"level", game().string(), "Demo", "30"});
    EXPECT_EQ(o.code, 0) << dt << o.err;
    EXPECT_NE(o.out.find(", begin-play "), std::string::npos) << dt;
    EXPECT_NE(o.out.find("          30 ticks "), std::string::npos) << dt;
  }
}

TEST_F(DemoGameLevel, NoTicksStillReports) {
  const ToolOutcome o = run_runner({"level", game().string(), "Demo", "0"});
  EXPECT_EQ(o.code, 0) << o.err;
  EXPECT_TRUE(testing::masked_durations(o.out).find("          0 ticks <time> (0 statements)\n") !=
              std::string::npos)
      << o.out;
}

}  // namespace
}  // namespace qv7::run
