// The demo game's level loaded end to end: its game logs a player in, its
// actors start up, and the script log of the start-up is the golden trace.
// Rewrite the golden with QV7_WRITE_GOLDEN=1 after a deliberate change of
// the demo and check its diff.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/objects.h"
#include "script/vm.h"
#include "support/demo_game.h"
#include "support/world_kit/event_recorder.h"
#include "support/world_kit/demo_level.h"
#include "support/world_kit/world_kit.h"
#include "demo_level_fixture.h"
#include "level_golden.h"
#include "world/lib/property_access.h"
#include "world/lib/world.h"
#include "world/lib/world_access.h"

namespace qv7::world {
namespace {

using script::ObjId;
using script::Value;
using Lines = std::vector<std::string>;

class DemoLoad : public DemoLevelTest {
 protected:
  ObjId actor(std::string_view wanted) {
    if (const std::optional<ObjId> found = find_actor(wanted)) return *found;
    ADD_FAILURE() << "no actor " << wanted;
    return world().actors.front();
  }
  std::string shown(ObjId object, std::string_view property) {
    return testing::show_value(vm(), get_property(vm(), object, property));
  }
};

TEST_F(DemoLoad, StartsUpWithAPlayerAndAnEmptyErrorLog) {
  EXPECT_EQ(world().error_log, Lines{});
  Lines names;
  for (const ObjId id : world().actors) names.push_back(name(id));
  const std::size_t loaded = names.size() - 8;
  EXPECT_EQ(Lines(names.begin() + static_cast<std::ptrdiff_t>(loaded), names.end()),
            (Lines{"DemoGameInfo1000", "PersistentStore1001", "DefaultPhysicsVolume1002", "DemoPlayerController1003",
                   "DemoHUD1004", "DemoPawn1005", "DemoWand1006", "DemoCamera1007"}));
  EXPECT_EQ(name(world().player_controller), "DemoPlayerController1003");
  EXPECT_EQ(name(world().interaction_master), "InteractionMaster");
  EXPECT_EQ(name(world().gui_controller), "DemoGUIController");
  EXPECT_EQ(shown(*world().interaction_master, "Console"), "DemoConsole");
  EXPECT_EQ(shown(*world().world_info, "Visits"), "Int(1)");

  const ObjId pawn = actor("DemoPawn1005");
  EXPECT_EQ(shown(pawn, "Location"), "Struct(Float(-440.0), Float(-340.0), Float(90.0))");
  EXPECT_EQ(shown(pawn, "PreviousLevelName"), "Str(\"Entry\")");
  EXPECT_EQ(shown(pawn, "Controller"), "DemoPlayerController1003");
  EXPECT_EQ(shown(actor("DemoCounter0"), "Label"), "Str(\"Counter\")");
  EXPECT_EQ(shown(actor("DemoSpark0"), "Base"), "DemoCounter0");
  expect_golden_lines(vm().script_log, "demo_startup.txt");
}

}  // namespace
}  // namespace qv7::world
