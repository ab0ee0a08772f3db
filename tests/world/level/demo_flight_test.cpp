// The demo level's floating prop: an interpolation manager carries it round
// the loop of three flight points, and each point, when its leg ends, sends
// the manager on to the next. The prop passes the points in order, stands
// exactly on each when its leg ends, and flies straight between them.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/vec3.h"
#include "demo_level_fixture.h"
#include "script/value_readers.h"
#include "support/demo_game_nav.h"
#include "world/level/tick_world.h"
#include "world/lib/property_access.h"

namespace qv7::world {
namespace {

using script::ObjId;

constexpr std::string_view kLegEnd = " ends a leg of ";

core::Vec3 point_at(std::size_t i) {
  const auto& p = testing::demo::kFlightPoints[i % testing::demo::kFlightPoints.size()];
  return {p[0], p[1], p[2]};
}

// How far `p` lies from the straight line through a and b.
float off_line(core::Vec3 p, core::Vec3 a, core::Vec3 b) {
  const core::Vec3 along = b - a;
  const float t = core::vec_dot(p - a, along) / core::vec_dot(along, along);
  return core::vec_length(p - (a + along * t));
}

struct LegEnd {
  int tick = 0;
  std::string line;
  core::Vec3 at{};
};

class DemoFlight : public DemoLevelTest {};

TEST_F(DemoFlight, ThePropPassesThePointsInOrder) {
  const std::optional<ObjId> floater = find_actor("DemoFloater0");
  ASSERT_TRUE(floater);
  const int leg_ticks = static_cast<int>(std::lround(1.0f / testing::demo::kFlightRate / kDemoLevelFrame));
  const int ticks = 2 * 3 * leg_ticks + leg_ticks / 2;

  std::vector<LegEnd> ends;
  float worst_off_line = 0.0f;
  for (int tick = 1; tick <= ticks; ++tick) {
    const std::size_t log_before = vm().script_log.size();
    tick_world(vm(), kDemoLevelFrame);
    const core::Vec3 at = get_float_vector_property(vm(), *floater, "Location");
    for (std::size_t i = log_before; i < vm().script_log.size(); ++i) {
      if (vm().script_log[i].find(kLegEnd) != std::string::npos) ends.push_back({tick, vm().script_log[i], at});
    }
    // Between the ends, on the segment of the leg under way.
    const std::size_t leg = ends.size();
    worst_off_line = std::max(worst_off_line, off_line(at, point_at(leg), point_at(leg + 1)));
  }

  ASSERT_EQ(ends.size(), 6u);
  for (std::size_t i = 0; i < ends.size(); ++i) {
    const std::size_t point = (i + 1) % 3;
    EXPECT_EQ(ends[i].line, "ScriptLog: Demo.TheLevel.DemoFlightPoint" + std::to_string(point) +
                                " ends a leg of Demo.TheLevel.InterpolationManager0");
    // The leg's end places the prop on its point, and it stays there for
    // the rest of that tick.
    EXPECT_EQ(ends[i].at, point_at(point)) << i;
    // Each leg takes its 1 / PhysRate seconds (a tick more when the float
    // sum of the steps falls short of 1).
    const int started = i == 0 ? 0 : ends[i - 1].tick;
    EXPECT_GE(ends[i].tick - started, leg_ticks) << i;
    EXPECT_LE(ends[i].tick - started, leg_ticks + 1) << i;
  }
  EXPECT_LT(worst_off_line, 0.01f);
  EXPECT_EQ(world().error_log, std::vector<std::string>{});
}

}  // namespace
}  // namespace qv7::world
