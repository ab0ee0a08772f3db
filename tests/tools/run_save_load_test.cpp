// The save-and-reload comparison: its report as a function of two level
// snapshots, the value texts it compares, and the whole check on a builder
// level, with the user's own file in the scratch slot kept safe, also from
// a signal at any moment of the built program's run.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <set>
#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "run/level_steps.h"
#include "run/save_load_check.h"
#include "runner_level.h"
#include "script/value.h"
#include "signalled_runs.h"
#include "support/file_bytes.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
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
using T = testing::PropertyType;

// How many times `part` occurs in `text`.
std::size_t occurrences(const std::string& text, std::string_view part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

TEST(SaveLoadReport, ActorDifferencesShareOneCapAndKeepTheirOrder) {
  // 25 actors before: B00..B14 change, B15..B24 are gone; 30 new ones.
  LevelSnapshot before, after;
  for (int i = 0; i < 25; ++i) before.actors[fmt::format("B{:02}", i)] = "Thing state= at=(0,0,0)";
  for (int i = 0; i < 15; ++i) after.actors[fmt::format("B{:02}", i)] = "Thing state=Moved at=(1,0,0)";
  after.actors["B99"] = "Thing state= at=(0,0,0)";  // sorts after every old name
  for (int i = 0; i < 29; ++i) after.actors[fmt::format("A{:02}", i)] = "New state= at=(0,0,0)";
  const std::string report = save_load_differences(before, after);
  EXPECT_TRUE(report.starts_with("saveload: 25 actors before, 45 after\n"
                                 "  CHANGED B00:\n      was Thing state= at=(0,0,0)\n"
                                 "      now Thing state=Moved at=(1,0,0)\n"))
      << report;
  // 55 differences, 40 printed: every CHANGED and GONE, then the first NEW.
  EXPECT_EQ(occurrences(report, "  CHANGED "), 15u);
  EXPECT_EQ(occurrences(report, "  GONE    "), 10u);
  EXPECT_EQ(occurrences(report, "  NEW     "), 15u);
  EXPECT_NE(report.find("  GONE    B24: Thing state= at=(0,0,0)\n  NEW     A00: New state= at=(0,0,0)\n"),
            std::string::npos);
  EXPECT_NE(report.find("  NEW     A14: "), std::string::npos);
  EXPECT_EQ(report.find("  NEW     A15: "), std::string::npos);
  EXPECT_NE(report.find("\nsaveload: 55 differences\n"), std::string::npos);
}

TEST(SaveLoadReport, ValueListsCompareTheCommonSlotsAndPrintTwelve) {
  LevelSnapshot before, after;
  for (int i = 0; i < 20; ++i) {
    before.level_values.push_back(fmt::format("Int({})", i));
    after.level_values.push_back(fmt::format("Int({})", i == 3 ? 3 : -i));
  }
  after.level_values.push_back("Empty");  // past the shorter list: not compared
  // Controller slots 0..15: 14 differ; slot 1 has a name, slot 2 has none.
  for (int i = 0; i < 16; ++i) {
    before.controller_values.push_back(fmt::format("Byte({})", i));
    after.controller_values.push_back(fmt::format("Byte({})", i < 2 ? i : i + 100));
  }
  after.controller_values.push_back("Empty");
  after.controller_slot_names = std::map<std::uint64_t, std::string>{{0, "Pawn"}, {3, "bBehindView"}};
  const std::string report = save_load_differences(before, after);
  EXPECT_NE(report.find("saveload: 0 differences\n"
                        "saveload: WorldInfo 20 values before, 21 after, 18 differ\n"
                        "  worldinfo[1] was Int(1)\n             now Int(-1)\n"
                        "  worldinfo[2] was Int(2)\n             now Int(-2)\n"
                        "  worldinfo[4] was Int(4)\n"),
            std::string::npos)
      << report;
  EXPECT_EQ(occurrences(report, "  worldinfo["), 12u);
  EXPECT_NE(report.find("  worldinfo[13] was"), std::string::npos);
  EXPECT_EQ(report.find("  worldinfo[14] was"), std::string::npos);
  // "now" under "was" for a named slot; an unnamed one pads by one blank.
  EXPECT_NE(report.find("saveload: player controller 16 values, 14 differ\n"
                        "  controller.? was Byte(2)\n"
                        "    now Byte(102)\n"
                        "  controller.bBehindView was Byte(3)\n" +
                        std::string(25, ' ') + "now Byte(103)\n"),
            std::string::npos)
      << report;
  EXPECT_EQ(occurrences(report, "  controller."), 12u);
  EXPECT_TRUE(report.ends_with("  controller.? was Byte(13)\n    now Byte(113)\n")) << report;

  // Without a controller class after the reload only the count line stays.
  after.controller_slot_names.reset();
  EXPECT_TRUE(save_load_differences(before, after).ends_with("saveload: player controller 16 values, 14 differ\n"));
}

TEST(SaveLoadReport, ShortenedValuesCutAtACharacterBoundary) {
  // Str("...") adds seven bytes of its own: 154 letters make 161 bytes.
  const std::string long_a = std::string(154, 'a');
  EXPECT_EQ(shorten_value(Value::of_str(long_a)), "Str(\"" + long_a + "\"...");
  EXPECT_EQ(shorten_value(Value::of_str(long_a + "ax")), shorten_value(Value::of_str(long_a + "ay")));
  EXPECT_EQ(shorten_value(Value::of_str(std::string(153, 'a'))), "Str(\"" + std::string(153, 'a') + "\")");
  // "é" is two bytes; with 154 letters before it byte 160 is its second one.
  const std::string text = shorten_value(Value::of_str(std::string(154, 'a') + "é"));
  EXPECT_EQ(text, "Str(\"" + std::string(154, 'a') + "...");
  EXPECT_EQ(shorten_value(Value::of_int(-3)), "Int(-3)");
}

}  // namespace
}  // namespace qv7::run

namespace qv7::run {
namespace {

// Two maps of the level kit, Room and Hall; Room asks for a travel to Hall
// on its first tick when `travel` is set. The game logs in a player
// controller with a pawn.
testing::LevelKit save_load_kit(bool travel) {
  testing::LevelKit level = testing::level_kit_parts();
  testing::WorldKit& kit = level.parts.kit;
  const testing::ObjRef level_info = kit.class_ref("LevelInfo");
  kit.add_property(level_info, testing::kit_field("NextURL", T::Str));
  kit.add_property(level_info, testing::kit_field("NextSwitchCountdown", T::Float));
  for (const char* map_name : {"Room", "Hall"}) {
    testing::CollisionMapWriter map(map_name);
    std::vector<testing::TagSpec> tags;
    if (travel && std::string_view(map_name) == "Room") tags.push_back(map.str_tag("NextURL", "Hall"));
    map.actor("LevelInfo", "LevelInfo0", tags);
    map.actor("Thing", std::string(map_name) + "Thing", {map.vector_tag("Location", {10.4f, -0.4f, 2.5f})});
    kit.add_file(map.file_path(), map.build());
  }
  return level;
}

class SaveLoadLevel : public KitRoomLevel {
 public:
  explicit SaveLoadLevel(bool travel = false) : KitRoomLevel(save_load_kit(travel)) {
    w().packages().root = dir_.path();
    testing::answer_login_with_pawn(w());
    load_room();
  }

  fs::path slot_file() const { return dir_.path() / "Save" / "Save98.usa"; }

  // The check's report; `saved` takes the check's result when given.
  std::string check(world::SaveResult* saved = nullptr) {
    std::ostringstream out;
    // The travel's own lines go to the error stream.
    ::testing::internal::CaptureStderr();
    world::SaveResult result = save_load_check(vm(), out);
    (void)::testing::internal::GetCapturedStderr();
    if (saved) *saved = std::move(result);
    return out.str();
  }

  // The driver's world tick, comparison and travel steps over `ticks`.
  std::string run_ticks(std::uint32_t ticks) { return run_room_steps(vm(), ticks, kept_steps({23, 25, 26})); }

 private:
  testing::TempDir dir_;
};

TEST(SaveLoadCheck, AnUnchangedLevelComesBackWithoutDifferences) {
  SaveLoadLevel level;
  const std::string described = describe_actor_state(level.vm()).at("RoomThing");
  EXPECT_EQ(described, "Thing state= mesh= hidden=0 collide=0 block=0 draw=0 phys=0 at=(10,-0,2)");
  const std::string out = level.check();
  EXPECT_NE(out.find("\nsaveload: 0 differences\n"), std::string::npos) << out;
  EXPECT_TRUE(out.starts_with("saveload: 7 actors before, 7 after\n")) << out;
  EXPECT_TRUE(testing::file_names(level.slot_file().parent_path()).empty());
}

// A reload without a save would start the map afresh: the check says the
// save failed, and the level runs on as it was.
TEST(SaveLoadCheck, ASaveThatCannotBeWrittenIsReportedInsteadOfAReload) {
  SaveLoadLevel level;
  testing::write_file_bytes(level.slot_file().parent_path(), "a file where the folder should be");
  const std::vector<ObjId> actors = level.world().actors;
  world::SaveResult saved;
  const std::string failure = level.slot_file().string() + ": Not a directory";
  EXPECT_EQ(level.check(&saved), "saveload: slot 98 could not be saved: " + failure + "\n");
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().text(), failure);
  EXPECT_EQ(level.world().actors, actors);
}

TEST(SaveLoadCheck, TheUsersSlotFileComesBackWhateverTheReload) {
  for (const bool fails : {false, true}) {
    SaveLoadLevel level;
    const std::string user_bytes = "the user's own save\n";
    testing::write_file_bytes(level.slot_file(), user_bytes);
    if (fails) {
      // The running level's package can no longer be found.
      level.w().packages().package_cache.erase("room");
      level.w().packages().files.erase("room");
    }
    const std::string out = level.check();
    if (fails) {
      EXPECT_TRUE(out.starts_with("saveload: loading Room?load=98 failed: travel to Room: ")) << out;
      EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
    } else {
      EXPECT_NE(out.find("saveload: 0 differences\n"), std::string::npos) << out;
    }
    EXPECT_EQ(testing::read_text(level.slot_file()), user_bytes) << fails;
    EXPECT_EQ(testing::file_names(level.slot_file().parent_path()), (std::set<std::string>{"Save98.usa"}))
        << fails;
  }
}

TEST(SaveLoadCheck, ASlotThatCannotBeSetAsideStopsTheCheck) {
  SaveLoadLevel level;
  testing::write_file_bytes(level.slot_file(), "user");
  testing::write_file_bytes(fs::path(level.slot_file()) += ".kept", "older");
  const std::vector<ObjId> actors = level.world().actors;
  EXPECT_EQ(level.check(), fmt::format("saveload: slot 98 is in use and could not be kept: {}.kept already exists\n",
                                       level.slot_file().string()));
  EXPECT_EQ(level.world().actors, actors);
  EXPECT_EQ(testing::read_text(level.slot_file()), "user");
}

TEST(SaveLoadCheck, AfterATravelTheLevelNowRunningIsReloaded) {
  testing::ScopedEnv at("QV7_SAVELOAD", "1");
  SaveLoadLevel level(true);
  ::testing::internal::CaptureStderr();
  const std::string out = level.run_ticks(3);
  (void)::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(out.starts_with("travelled to Hall (Hall)\nsaveload: 7 actors before, 7 after\n")) << out;
  EXPECT_EQ(level.world().map_package->name, "Hall");
  EXPECT_TRUE(describe_actor_state(level.vm()).contains("HallThing"));
}

}  // namespace
}  // namespace qv7::run

namespace qv7::testing {
namespace {

#ifdef NDEBUG
constexpr int kSignalledCheckRuns = 80;  // without the set-aside name held, a fifth to a third lose the file
#else
constexpr int kSignalledCheckRuns = 12;  // the sanitizer build: each run costs many times as much
#endif

using SaveLoadCheckSignals = DemoGameCopy;

// qv7-run level with the check on, the user's own save in the check's
// slot, sent SIGINT, SIGTERM or SIGHUP at a random moment of its run, many
// times over: whatever the moment (the user's file set aside, the check's
// save written, the level reloaded from it, the save deleted), the user's
// file is back in the slot, byte for byte, and neither its kept name nor a
// temporary file is left beside it.
TEST_F(SaveLoadCheckSignals, TheUsersSlotFileIsBackWhateverTheMoment) {
  const std::filesystem::path saves = game() / "Save";
  const FolderBytes users{{"Save98.usa", "the user's own save\n"}};
  write_file_bytes(saves / "Save98.usa", users.begin()->second);
  const SignalledCommand level{QV7_RUN_PROGRAM,
                               {"level", game().string(), "Demo", "1"},
                               game().parent_path() / "streams",
                               {{"QV7_SAVELOAD", "0"}}};
  const std::optional<std::chrono::steady_clock::duration> length = middle_run_length(level, 3);
  ASSERT_TRUE(length);
  ASSERT_EQ(bytes_in(saves), users);
  RandomSignals random;
  int signalled = 0;
  for (int run = 0; run < kSignalledCheckRuns; ++run) {
    const int signal_number = random.some_signal();
    const std::chrono::microseconds after = random.some_moment(*length);
    const int status = status_of_signalled_run(level, signal_number, after);
    ASSERT_TRUE(ended_by_it_or_finished(status, signal_number)) << "run " << run << ": wait status " << status;
    signalled += WIFSIGNALED(status) ? 1 : 0;
    ASSERT_EQ(bytes_in(saves), users) << "run " << run << ": signal " << signal_number << " after " << after.count()
                                      << " us";
  }
  // Most signals come before the run's end, on a machine as fast as when
  // it was timed.
  EXPECT_GT(signalled, 0);
}

}  // namespace
}  // namespace qv7::testing
