// The demo game saved, loaded and travelled end to end, on a copy of the
// game folder written for the test (save slots go to its Save folder): a
// queued save is written after its tick, the console's OPEN with a load
// option brings the level back as saved, and a level change by NextURL
// carries the pawn's travelling Health into the hall.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "core/file_io.h"
#include "script/memory_budget.h"
#include "script/value_readers.h"
#include "script/vm.h"
#include "support/demo_game.h"
#include "support/temp_dir.h"
#include "support/world_kit/demo_level.h"
#include "support/world_kit/world_kit.h"
#include "world/level/tick_world.h"
#include "world/level/travel.h"
#include "world/lib/property_access.h"
#include "world/lib/world.h"
#include "world/lib/world_access.h"
#include "world/save/console_executor.h"
#include "world/save/save_format.h"
#include "world/save/save_slots.h"

namespace qv7::world {
namespace {

using script::ObjId;
using script::Value;

constexpr float kTravelTestFrame = 1.0f / 60.0f;
constexpr std::int32_t kTravelTestSlot = 1;

class DemoTravel : public ::testing::Test {
 protected:
  void SetUp() override {
    built_ = testing::demo_folder_vm(dir_.path());
    const script::SResult<void> loaded = testing::load_folder_level(built_, dir_.path(), testing::kDemoMapPackage);
    ASSERT_TRUE(loaded.ok()) << loaded.error().text();
  }

  script::Vm& vm() { return *built_.vm; }
  World& world() { return world_of(vm()); }
  void tick(int ticks) {
    for (int t = 0; t < ticks; ++t) tick_world(vm(), kTravelTestFrame);
  }
  std::optional<ObjId> find_actor(std::string_view wanted) {
    for (const ObjId id : world().actors) {
      if (vm().db.name_text_or_bad(vm().db.objects.at(id).name) == wanted) return id;
    }
    return std::nullopt;
  }
  std::string name_of(ObjId id) { return std::string(vm().db.name_text_or_bad(vm().db.objects.at(id).name)); }
  ObjId pawn() { return script::arg_object(get_property(vm(), *world().player_controller, "Pawn")).value(); }
  std::int32_t count() { return script::arg_int(get_property(vm(), find_actor("DemoCounter0").value(), "Count")); }
  // The script-log lines from `from` on.
  std::vector<std::string> log_since(std::size_t from) {
    return {vm().script_log.begin() + static_cast<std::ptrdiff_t>(from), vm().script_log.end()};
  }
  static bool holds(const std::vector<std::string>& lines, std::string_view line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
  // Travels to the URL; the error stream's text goes to `err`.
  void travel(const std::string& url, std::string& err) {
    ::testing::internal::CaptureStderr();
    const script::SResult<package::SharedPackage> map = travel_to(vm(), url);
    err = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(map.ok()) << map.error().text();
  }

  testing::TempDir dir_;
  testing::MemoryVm built_;
};

TEST_F(DemoTravel, SavesLoadsTheSaveAndTravelsToTheHallWithTheInventory) {
  tick(90);
  ASSERT_FALSE(find_actor("DemoSpark0"));  // its one-second life ran out on tick 61

  // The save the player controller queues is written at the end of the
  // next tick; the slot's bytes read back and write out unchanged.
  const ObjId player = *world().player_controller;
  set_property(vm(), player, "bQueuedToSaveGame", Value::of_bool(true));
  set_property(vm(), player, "iSaveSlotID", Value::of_int(kTravelTestSlot));
  tick(1);
  EXPECT_FALSE(script::arg_bool(get_property(vm(), player, "bQueuedToSaveGame")));
  const auto bytes = core::read_file_bytes(save_slot_path(dir_.path(), kTravelTestSlot), script::kScriptMemoryBudget);
  ASSERT_TRUE(bytes.ok()) << bytes.error().text();
  const std::optional<SaveGame> saved = parse_save_game(*bytes);
  ASSERT_TRUE(saved);
  EXPECT_EQ(serialise_save_game(*saved).value(), *bytes);
  const std::int32_t saved_count = count();
  const float saved_clock = world().clock;
  const std::uint64_t saved_spawns = world().spawn_counter;

  // Played on (and the count changed, whatever the counter's own rhythm),
  // then the console loads the slot: OPEN travels to the save's own map
  // with the load option.
  tick(30);
  set_property(vm(), find_actor("DemoCounter0").value(), "Count", Value::of_int(saved_count + 10));
  ASSERT_TRUE(execute_console_command(vm(), "open Demo?load=1").ok());
  EXPECT_EQ(world().pending_travel, "Demo?load=1");
  const std::optional<std::string> url = take_pending_travel(vm());
  ASSERT_TRUE(url);
  std::size_t log_start = vm().script_log.size();
  std::string err;
  travel(*url, err);
  if (::testing::Test::HasFatalFailure()) return;
  EXPECT_EQ(count(), saved_count);
  EXPECT_EQ(world().clock, saved_clock);
  EXPECT_EQ(world().spawn_counter, saved_spawns);
  EXPECT_TRUE(world().loaded_from_save);
  // The spark the fresh load brought back is gone again, quietly: the
  // load removes what the save does not hold without a Destroyed event.
  EXPECT_FALSE(find_actor("DemoSpark0"));
  std::vector<std::string> lines = log_since(log_start);
  EXPECT_FALSE(holds(lines, "ScriptLog: DemoSpark.Destroyed"));
  EXPECT_TRUE(holds(lines, "ScriptLog: DemoPawn.PostLoadGame " + name_of(pawn())));
  log_start = vm().script_log.size();
  tick(1);
  EXPECT_TRUE(holds(log_since(log_start), "ScriptLog: DemoPlayerController.OnEnginePreFirstTick True"));

  // The level asks for the hall through a portal; the pawn takes its
  // Health and its beans along.
  set_property(vm(), pawn(), "Health", Value::of_int(42));
  const ObjId level_info = *world().level_info;
  set_property(vm(), level_info, "NextURL", Value::of_str("Hall#FromDemo"));
  set_property(vm(), level_info, "NextSwitchCountdown", Value::of_float(0.25f));
  for (int t = 0; t < 60 && !world().pending_travel; ++t) tick(1);
  const std::optional<std::string> hall_url = take_pending_travel(vm());
  ASSERT_EQ(hall_url, "Hall#FromDemo");
  const ObjId old_pawn = pawn();
  log_start = vm().script_log.size();
  travel(*hall_url, err);
  if (::testing::Test::HasFatalFailure()) return;
  EXPECT_EQ(err, "travel to Hall#FromDemo: restart false items true, 1 players\n"
                 "  : DemoPawn " + name_of(old_pawn) + " (2 values)\n");
  EXPECT_EQ(world().map_package->name, testing::kDemoHallPackage);
  lines = log_since(log_start);
  EXPECT_TRUE(holds(lines, "ScriptLog: DemoGameInfo.Login FromDemo"));
  EXPECT_TRUE(holds(lines, "ScriptLog: DemoGameInfo.AcceptInventory " + name_of(pawn())));
  EXPECT_NE(pawn(), old_pawn);
  EXPECT_EQ(script::arg_int(get_property(vm(), pawn(), "Health")), 42);
  EXPECT_EQ(script::arg_int(get_property(vm(), *world().world_info, "Visits")), 2);
  EXPECT_EQ(world().error_log, std::vector<std::string>{});
}

}  // namespace
}  // namespace qv7::world
