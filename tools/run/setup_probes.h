#pragma once
// The probes a `level` run prints once, after the level has loaded and
// before the statement baseline: the pawn block (collision and path-network
// counts, line and box traces around the player's pawn), then each probe
// switch that is set, in this order: QV7_POLYS, QV7_PROBE_GRID,
// QV7_PROBE_Y, QV7_BONES, QV7_PROBE_GATE, QV7_PROBE_Z, QV7_PROBE_X,
// QV7_DUMP_MOVER. They change no actor; the traces leave the collision world
// as they found it. Each probe reads its switches (QV7_PROBE_EXT among them)
// once, before its first trace.
//
// A probe whose loop would never end (a step that is zero, negative or not
// a number, a step too small to move its start, a bound that is not
// finite) or that would sweep more than kMaxProbeTraces times prints
// nothing.

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

#include "core/vec3.h"
#include "run/level_steps.h"
#include "world/collision/collision_world.h"

namespace qv7::script {
class Vm;
}

namespace qv7::run {

inline constexpr std::uint64_t kMaxProbeTraces = 1'000'000;

void run_setup_probes(script::Vm& vm, std::ostream& out);

// How the pawn block prints one trace along `direction`: None, or
// Some((distance, Vec3(normal), whether an actor was hit)) in debug forms,
// the distance being the direction's length times the hit time.
std::string trace_summary(const world::TraceHit& hit, core::Vec3 direction);

// How many times `for (v = from; v <= to; v += step)` runs with v in f32,
// or none when the loop would not end, runs more than `limit` times, or
// starts from a step or a bound that is not finite or a step not above 0.
std::optional<std::uint64_t> rising_steps(float from, float to, float step, std::uint64_t limit);
// The same for `for (v = from; v >= to; v -= step)`.
std::optional<std::uint64_t> falling_steps(float from, float to, float step, std::uint64_t limit);

// Set-up step 1 of the driver's table.
void add_setup_probe_step(LevelSteps& steps);

}  // namespace qv7::run
