/*
 * Turns the two switch texts into a CastTestPlan and keeps its histories short. cast_test_from_env
 * fetches the texts and hands them to parse_cast_test, which refuses a cast text whose tick part
 * does not parse or that has fewer than two fields, but replaces a bad optional number by its
 * default.
 */
#include "run/cast_plan.h"

#include <utility>

#include "core/env.h"
#include "core/number_parse.h"
#include "core/switch_text.h"

namespace qv7::run {
namespace {

constexpr std::size_t kCastIndexField = 2;
constexpr std::size_t kCastDistanceField = 3;

}  // namespace

std::optional<CastTestPlan> parse_cast_test(std::optional<std::string_view> cast,
                                            std::optional<std::string_view> report) {
  if (!cast) return std::nullopt;
  const std::optional<core::AtTick> at = core::parse_value_at_tick(*cast);
  if (!at) return std::nullopt;
  // "A:B:2:150@40" splits into A, B, 2 and 150 with start tick 40; "A:B@40" keeps index 0 and
  // distance 260.
  const std::vector<std::string_view> fields = core::split_list(at->value, ":");
  if (fields.size() < 2) return std::nullopt;

  CastTestPlan plan;
  plan.spell_class = std::string(fields[0]);
  plan.target_class = std::string(fields[1]);
  // The index and the distance fall back each on its own; fields after
  // the fourth are ignored.
  if (fields.size() > kCastIndexField) {
    plan.target_index = core::parse_u64(fields[kCastIndexField]).value_or(0);
  }
  if (fields.size() > kCastDistanceField) {
    plan.cast_distance = core::parse_f32(fields[kCastDistanceField]).value_or(kDefaultCastDistance);
  }
  plan.start_tick = at->tick;
  if (report) plan.report_tick = core::parse_u32(*report).value_or(kDefaultCastReportTick);
  return plan;
}

std::optional<CastTestPlan> cast_test_from_env() {
  const std::optional<std::string> cast = core::env_text(kCastSwitch);
  if (!cast) return std::nullopt;
  const std::optional<std::string> report = core::env_text(kCastReportSwitch);
  // The views passed here only need to live for the call, since the plan copies the names into its
  // own strings.
  return parse_cast_test(*cast, report ? std::optional<std::string_view>(*report) : std::nullopt);
}

void record_state_change(std::vector<CastHistoryEntry>& history, std::uint32_t tick, std::string state) {
  // Only the last entry is compared, so A, B, A is kept as three entries.
  if (!history.empty() && history.back().state == state) return;
  history.push_back({tick, std::move(state)});
}

}  // namespace qv7::run
