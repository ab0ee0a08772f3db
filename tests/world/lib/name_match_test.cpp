/*
 * Checks the suffix test against one actor named DoorMover3. The comparison is case-sensitive and
 * anchored at the end of the name, so mover3 and DoorMover3x both fail, and an unset value matches
 * nothing.
 */
#include "world/lib/name_match.h"

#include <gtest/gtest.h>

#include "support/world_kit/world_kit.h"

namespace qv7::world {
namespace {

TEST(NameEndsWith, MatchesTheNamesEnd) {
  testing::KitWorld w = testing::WorldKit().build();
  const script::ObjId mover = w.add_actor("Actor", "DoorMover3");
  const struct {
    std::optional<std::string> value;
    bool matches;
  } cases[] = {
      {std::nullopt, false}, {"Mover3", true},       {"", true},
      {"mover3", false},     {"DoorMover3x", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(name_ends_with(c.value, w.vm(), mover), c.matches) << c.value.value_or("<unset>");
  }
}

}  // namespace
}  // namespace qv7::world
