#pragma once
// What the per-tick actions keep from the set-up switches for the whole
// `level` command, travels included: the trigger tick, the call-trace
// restore, the walk-about's counters and the save QV7_SAVE has queued.

#include <cstdint>
#include <optional>
#include <string>

#include "core/vec3.h"
#include "world/lib/scripted_actions.h"

namespace qv7::run {

struct TraceRestore {
  bool armed = false;
  std::uint32_t tick = 0;
  std::optional<std::string> saved_filter;  // the Vm's filter taken out at set-up
};

struct WalkAbout {
  bool enabled = false;
  std::uint32_t start = 0;
  float walked = 0;
  std::uint32_t stuck_run = 0;
  std::uint32_t longest_stuck = 0;
  float slowest_ms = 0;
  std::uint32_t slowest_tick = 0;
  std::optional<core::Vec3> previous;  // the pawn's last measured position
};

struct ActionRunState {
  std::uint32_t trigger_tick = world::kDefaultTriggerTick;
  TraceRestore trace_restore;
  WalkAbout walkabout;
  // QV7_SAVE queued the player's save on this pass; the world tick writes it.
  bool save_queued = false;
};

}  // namespace qv7::run
