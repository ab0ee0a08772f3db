// The demo game's level loaded and run for two seconds of 1/60 s ticks:
// the clock and the level's time agree, the first-tick event runs once, the
// player's and the counter's script state follows the tick's rules, the
// short-lived spark goes, and static scenery is never ticked.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "script/value_readers.h"
#include "script/vm.h"
#include "support/demo_game.h"
#include "demo_level_fixture.h"
#include "support/world_kit/demo_level.h"
#include "support/world_kit/world_kit.h"
#include "world/level/tick_classes.h"
#include "world/level/tick_world.h"
#include "world/lib/property_access.h"
#include "world/lib/world.h"
#include "world/lib/world_access.h"

namespace qv7::world {
namespace {

using script::ObjId;
using script::Value;

constexpr int kTicks = 120;

class DemoTick : public DemoLevelTest {
 protected:
  std::size_t log_lines_ending(std::string_view text, std::size_t from) {
    const std::vector<std::string>& log = vm().script_log;
    return static_cast<std::size_t>(
        std::count_if(log.begin() + static_cast<std::ptrdiff_t>(from), log.end(),
                      [&](const std::string& line) { return line.ends_with(text); }));
  }
};

TEST_F(DemoTick, TwoSecondsOfTicks) {
  const std::optional<ObjId> counter = find_actor("DemoCounter0");
  const std::optional<ObjId> spark = find_actor("DemoSpark0");
  ASSERT_TRUE(counter && spark);
  const ObjId player = *world().player_controller;
  const ObjId level_info = *world().level_info;

  // Static scenery, marked ticked: the last of the 120 ticks is an even
  // frame, which would write false to anything it ticked.
  std::vector<ObjId> statics;
  for (const ObjId id : world().actors) {
    const std::optional<script::EntryIndex> cls = vm().db.objects.at(id).class_entry;
    if (cls && is_static_class_cached(vm(), *cls) && script::arg_bool(get_property(vm(), id, "bStatic"))) {
      statics.push_back(id);
      set_property(vm(), id, "bTicked", Value::of_bool(true));
    }
  }
  ASSERT_FALSE(statics.empty());
  const std::size_t log_start = vm().script_log.size();

  for (int t = 0; t < kTicks; ++t) tick_world(vm(), kDemoLevelFrame);

  EXPECT_EQ(world().frame_count, static_cast<std::uint64_t>(kTicks));
  EXPECT_EQ(script::arg_float(get_property(vm(), level_info, "TimeSeconds")), world().clock);
  EXPECT_EQ(log_lines_ending("DemoPlayerController.OnEnginePreFirstTick False", log_start), 1u);
  EXPECT_EQ(log_lines_ending("OnEnginePreFirstTick True", log_start), 0u);

  // PlayerTick adds each tick's step: 120 float additions of 1/60.
  EXPECT_EQ(script::arg_float(get_property(vm(), player, "PlayTime")), 1.99999881f);
  // Counting from 0 when the auto state first runs (tick 1), then after
  // each half-second Sleep runs out: ticks 31, 61 and 91.
  EXPECT_EQ(script::arg_int(get_property(vm(), *counter, "Count")), 4);

  // LifeSpan 1.0 runs out on tick 61.
  EXPECT_TRUE(vm().db.objects.at(*spark).destroyed);
  EXPECT_EQ(std::find(world().actors.begin(), world().actors.end(), *spark), world().actors.end());
  EXPECT_EQ(log_lines_ending("DemoSpark.Destroyed", log_start), 1u);

  for (const ObjId id : statics) {
    EXPECT_TRUE(script::arg_bool(get_property(vm(), id, "bTicked"))) << name(id);
  }
  EXPECT_EQ(world().error_log, std::vector<std::string>{});
}

// The world natives as the demo's scripts use them: the pawn and the player
// controller joined the level's lists when they began play, the beacon's
// looping timer went off every half second, and the start-up log holds the
// game info's count of navigation points (the two player starts and the
// patrol's four path nodes), its two localised texts and the
// beacon's property round trip.
TEST_F(DemoTick, ListsTimerAndStartUpReport) {
  const std::optional<ObjId> beacon = find_actor("DemoBeacon0");
  ASSERT_TRUE(beacon);
  for (int t = 0; t < kTicks; ++t) tick_world(vm(), kDemoLevelFrame);

  const ObjId level_info = *world().level_info;
  const ObjId player = *world().player_controller;
  auto linked = [&](std::optional<ObjId> from, std::string_view link) {
    return from ? script::arg_object(get_property(vm(), *from, link)) : std::nullopt;
  };
  EXPECT_EQ(name(linked(level_info, "PawnList")), "DemoPawn1005");
  EXPECT_EQ(name(linked(linked(level_info, "PawnList"), "nextPawn")), "none");
  EXPECT_EQ(name(linked(level_info, "ControllerList")), "DemoPlayerController1003");
  EXPECT_EQ(name(linked(player, "nextController")), "none");

  // The timer, set while the level loaded, loses 1/60 a tick in float and
  // goes off on ticks 30, 60, 90 and 120.
  EXPECT_EQ(script::arg_int(get_property(vm(), *beacon, "TimerCount")), 4);

  const std::vector<std::string>& log = vm().script_log;
  for (const char* line : {"ScriptLog: DemoGameInfo navigation points 6",
                           "ScriptLog: DemoGameInfo.Localize Welcome to the demo room",
                           "ScriptLog: DemoGameInfo.Localize <?int?DemoGame.DemoGameInfo.Farewell?>",
                           "ScriptLog: DemoBeacon.Signal 0.750000"}) {
    EXPECT_EQ(std::count(log.begin(), log.end(), line), 1) << line;
  }
  EXPECT_EQ(world().error_log, std::vector<std::string>{});
}

}  // namespace
}  // namespace qv7::world
