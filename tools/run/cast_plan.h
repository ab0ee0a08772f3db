#pragma once
// The spell-cast scenario of a level run: its plan, read from QV7_CAST and
// QV7_CAST_REPORT before the first tick, which also holds the scenario's
// whole running state. The per-tick step is run/cast_scenario.h's.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/vec3.h"
#include "script/ids.h"

namespace qv7::run {

// SPELL:TARGET[:INDEX[:DISTANCE]]@TICK; read once, before the first tick.
inline constexpr std::string_view kCastSwitch = "QV7_CAST";
// The relative tick of the result line (unsigned; default 260).
inline constexpr std::string_view kCastReportSwitch = "QV7_CAST_REPORT";

inline constexpr std::uint32_t kDefaultCastReportTick = 260;
inline constexpr float kDefaultCastDistance = 260.0f;

// One entry of a state history: the state text from the relative tick on.
struct CastHistoryEntry {
  std::uint32_t tick = 0;
  std::string state;
  bool operator==(const CastHistoryEntry&) const = default;
};

// The pawn the scenario placed and the spot it stood it on.
struct CastCaster {
  script::ObjId pawn;
  core::Vec3 spot;
};

// Relative ticks (r) count from start_tick, which moves on while the
// scenario waits for control or for the target to become vulnerable.
struct CastTestPlan {
  std::string spell_class;
  std::string target_class;  // its actors, subclasses included, are the candidates
  std::uint64_t target_index = 0;
  float cast_distance = kDefaultCastDistance;  // the first distance the spot search tries
  std::uint32_t start_tick = 0;
  std::uint32_t report_tick = kDefaultCastReportTick;
  // Filled when the target is chosen.
  std::optional<script::ObjId> target;
  std::string target_state;
  core::Vec3 target_location{};
  std::optional<CastCaster> caster;
  std::set<script::ObjId> actors_before;
  // Only changes are kept: an entry is appended when its text differs from
  // the last one's.
  std::vector<CastHistoryEntry> state_history;
  std::vector<CastHistoryEntry> flame_history;  // ticks from the flame's start
  std::optional<script::ObjId> flame_trigger;
  std::uint32_t wait_ticks = 0;  // spent waiting for the target's vulnerability
  std::uint32_t flame_start = 0;
  std::uint32_t flame_pickup = 0;  // 0: the powerup is not handled yet
  std::uint32_t flame_ready_ticks = 0;
};

// The two switches' texts as a plan (`report` may be absent); none when the
// cast text is absent or malformed.
std::optional<CastTestPlan> parse_cast_test(std::optional<std::string_view> cast,
                                            std::optional<std::string_view> report);

// QV7_CAST and QV7_CAST_REPORT, read now.
std::optional<CastTestPlan> cast_test_from_env();

// Appends (tick, state) unless the last entry has the same text.
void record_state_change(std::vector<CastHistoryEntry>& history, std::uint32_t tick, std::string state);

}  // namespace qv7::run
