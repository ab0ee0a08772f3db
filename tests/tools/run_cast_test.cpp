// The cast scenario: its plan grammar, the target and spot choice over an
// injected trace, the reports, and its ticks over a builder world.

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "run/cast_plan.h"
#include "support/scoped_env.h"

namespace qv7::run {
namespace {

TEST(CastPlan, TheSwitchGrammar) {
  const struct {
    const char* text;
    bool plan;
    const char* spell;
    const char* target;
    std::uint64_t index;
    float distance;
    std::uint32_t tick;
  } cases[] = {
      {"Spell@10", false, "", "", 0, 0, 0},
      {"Spell:Target@10", true, "Spell", "Target", 0, 260.0f, 10},
      {"Spell::@0", true, "Spell", "", 0, 260.0f, 0},
      {":@0", true, "", "", 0, 260.0f, 0},
      {"Spell:Target:x:y@5", true, "Spell", "Target", 0, 260.0f, 5},
      {"Spell:Target:-1@5", true, "Spell", "Target", 0, 260.0f, 5},
      {"Spell:Target:18446744073709551616:7@5", true, "Spell", "Target", 0, 7.0f, 5},
      {"Spell:Target:+18446744073709551615@5", true, "Spell", "Target", 18446744073709551615u, 260.0f, 5},
      {"Spell:Target:2:1.5:extra@5", true, "Spell", "Target", 2, 1.5f, 5},
      {"Spell:Target::-1e2@5", true, "Spell", "Target", 0, -100.0f, 5},
      {"Spell:Target@", false, "", "", 0, 0, 0},
      {"Spell:Target@-1", false, "", "", 0, 0, 0},
      {"Spell:Target@4294967296", false, "", "", 0, 0, 0},
      {"Spell:Target@4294967295", true, "Spell", "Target", 0, 260.0f, 4294967295u},
      {"Spell:Target@1@2", false, "", "", 0, 0, 0},
      {"Spell:Target@ 7", false, "", "", 0, 0, 0},
      {"Spell:Target@+7", true, "Spell", "Target", 0, 260.0f, 7},
      {"Spell:Target", false, "", "", 0, 0, 0},
      {"", false, "", "", 0, 0, 0},
  };
  for (const auto& c : cases) {
    const std::optional<CastTestPlan> plan = parse_cast_test(c.text, std::nullopt);
    ASSERT_EQ(plan.has_value(), c.plan) << c.text;
    if (!plan) continue;
    EXPECT_EQ(plan->spell_class, c.spell) << c.text;
    EXPECT_EQ(plan->target_class, c.target) << c.text;
    EXPECT_EQ(plan->target_index, c.index) << c.text;
    EXPECT_EQ(plan->cast_distance, c.distance) << c.text;
    EXPECT_EQ(plan->start_tick, c.tick) << c.text;
    EXPECT_EQ(plan->report_tick, 260u) << c.text;
    EXPECT_FALSE(plan->target) << c.text;
  }
  // Standard float syntax: a distance of nan is kept as such.
  const std::optional<CastTestPlan> odd = parse_cast_test("S:T:1:nan@0", std::nullopt);
  ASSERT_TRUE(odd);
  EXPECT_TRUE(std::isnan(odd->cast_distance));
}

TEST(CastPlan, ReportTickAndTheEnvironment) {
  const struct {
    std::optional<std::string> report;
    std::uint32_t tick;
  } cases[] = {{std::nullopt, 260}, {"0", 0}, {"+12", 12}, {"abc", 260}, {"-1", 260}, {"4294967296", 260}};
  for (const auto& c : cases) {
    testing::ScopedEnv cast(std::string(kCastSwitch), "Bolt:Dummy:1@3");
    testing::ScopedEnv report(std::string(kCastReportSwitch), c.report);
    const std::optional<CastTestPlan> plan = cast_test_from_env();
    ASSERT_TRUE(plan) << c.report.value_or("unset");
    EXPECT_EQ(plan->report_tick, c.tick) << c.report.value_or("unset");
    EXPECT_EQ(plan->target_index, 1u);
    EXPECT_EQ(plan->start_tick, 3u);
  }
  testing::ScopedEnv no_cast(std::string(kCastSwitch), std::nullopt);
  testing::ScopedEnv report(std::string(kCastReportSwitch), "5");
  EXPECT_FALSE(cast_test_from_env());
}

TEST(CastPlan, HistoriesKeepOnlyChanges) {
  std::vector<CastHistoryEntry> history;
  record_state_change(history, 0, "Idle");
  record_state_change(history, 3, "Idle");
  record_state_change(history, 57, "Hurt");
  record_state_change(history, 60, "Idle");
  EXPECT_EQ(history, (std::vector<CastHistoryEntry>{{0, "Idle"}, {57, "Hurt"}, {60, "Idle"}}));
}

}  // namespace
}  // namespace qv7::run
