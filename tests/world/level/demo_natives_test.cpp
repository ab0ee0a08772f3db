// The demo level's probe, warden and store slots, end to end: the probe
// finds the floor under it and under the player's pawn once a second, the
// warden tells when the player's pawn comes into the corner volume and
// leaves it again, and the game's slots stand sorted and upper-cased on the
// store the level load spawned.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "core/vec3_text.h"
#include "demo_level_fixture.h"
#include "script/value_readers.h"
#include "world/level/tick_world.h"
#include "world/lib/property_access.h"
#include "world/physics/teleport.h"

namespace qv7::world {
namespace {

using script::ObjId;
using script::Value;
using Lines = std::vector<std::string>;

// Long enough for exactly one firing of a once-a-second timer, whatever
// its phase, and never two.
constexpr int kOneFiring = 60;
constexpr int kSettle = 30;

class DemoNatives : public DemoLevelTest {
 protected:
  // The lines logged since `from` that contain `text`.
  Lines lines_with(std::string_view text, std::size_t from = 0) {
    Lines out;
    const std::vector<std::string>& log = vm().script_log;
    for (std::size_t i = from; i < log.size(); ++i) {
      if (log[i].find(text) != std::string::npos) out.push_back(log[i]);
    }
    return out;
  }
  ObjId player_pawn() {
    const std::optional<ObjId> pawn = script::arg_object(get_property(vm(), *world().player_controller, "Pawn"));
    if (!pawn) ADD_FAILURE() << "the player has no pawn";
    return pawn.value_or(ObjId{});
  }
};

TEST_F(DemoNatives, TheProbeAndThePlayersPawnStandOnTheLevelOnceASecond) {
  const ObjId pawn = player_pawn();
  const std::size_t from = vm().script_log.size();
  run_frames(2 * kOneFiring + kSettle);
  const std::string self = "ScriptLog: Demo.TheLevel.DemoProbe0 stands on Demo.TheLevel.LevelInfo0";
  const std::string player = "ScriptLog: Demo.TheLevel.DemoProbe0 sees the player's pawn stand on Demo.TheLevel.LevelInfo0";
  EXPECT_EQ(lines_with("DemoProbe0", from), (Lines{self, player, self, player}));

  // The pawn's trace goes straight down from where it stands, so the trace
  // reports it: a level hit on the floor, facing up, under the pawn.
  const core::Vec3 at = script::arg_vector(get_property(vm(), pawn, "Location"));
  const std::string down = fmt::format("trace down from {} (actors true, extent [0, 0, 0]): hit None at ",
                                       at);
  const Lines traces = lines_with("trace down from", from);
  ASSERT_EQ(traces.size(), 2u);
  EXPECT_EQ(traces[0], traces[1]);
  EXPECT_TRUE(traces[0].starts_with(down)) << traces[0];
  EXPECT_TRUE(traces[0].ends_with(" normal Some(Vec3(0.0, 0.0, 1.0))")) << traces[0];
}

TEST_F(DemoNatives, TheWardenSeesThePawnEnterAndLeaveTheCornerVolume) {
  const ObjId pawn = player_pawn();
  const std::size_t from = vm().script_log.size();
  const std::string enter = "ScriptLog: Demo.TheLevel.DemoWarden0 sees enter DemoPawn1005";
  const std::string leave = "ScriptLog: Demo.TheLevel.DemoWarden0 sees leave DemoPawn1005";

  // At the player start, outside the volume: nothing to tell.
  run_frames(kOneFiring + kSettle);
  EXPECT_EQ(lines_with("DemoWarden0", from), Lines{});

  // Into the middle of the corner, standing on the floor.
  ASSERT_TRUE(far_move_actor(vm(), pawn, {384, -384, 45}, false, false));
  run_frames(kOneFiring);
  EXPECT_EQ(lines_with("DemoWarden0", from), Lines{enter});
  // Staying inside says nothing more.
  run_frames(kOneFiring);
  EXPECT_EQ(lines_with("DemoWarden0", from), Lines{enter});

  // Back out beside the volume's -x face, then in again.
  ASSERT_TRUE(far_move_actor(vm(), pawn, {200, -384, 45}, false, false));
  run_frames(kOneFiring);
  EXPECT_EQ(lines_with("DemoWarden0", from), (Lines{enter, leave}));
  ASSERT_TRUE(far_move_actor(vm(), pawn, {300, -300, 45}, false, false));
  run_frames(kOneFiring);
  EXPECT_EQ(lines_with("DemoWarden0", from), (Lines{enter, leave, enter}));
}

TEST_F(DemoNatives, TheGameKeepsItsSlotsSortedOnTheStore) {
  EXPECT_EQ(lines_with("DemoGameInfo.CreateSlot"),
            (Lines{"ScriptLog: DemoGameInfo.CreateSlot Lift 0", "ScriptLog: DemoGameInfo.CreateSlot Alpha 0",
                   "ScriptLog: DemoGameInfo.CreateSlot lift 1"}));
  EXPECT_EQ(lines_with("DemoGameInfo.FindSlot"),
            (Lines{"ScriptLog: DemoGameInfo.FindSlot lift 1", "ScriptLog: DemoGameInfo.FindSlot Zeta -1"}));

  const std::optional<ObjId> store = script::arg_object(get_property(vm(), *world().game, "PersistentStore"));
  ASSERT_TRUE(store.has_value());
  auto texts = [&](std::string_view property) {
    Lines out;
    const Value value = get_property(vm(), *store, property);
    if (!value.is(script::ValueTag::Array)) return Lines{"<not an array>"};
    for (const Value& element : value.as_array()) out.push_back(script::arg_str(element));
    return out;
  };
  EXPECT_EQ(texts("Keys"), (Lines{"ALPHA", "LIFT"}));
  EXPECT_EQ(texts("Values"), (Lines{"", ""}));
}

}  // namespace
}  // namespace qv7::world
