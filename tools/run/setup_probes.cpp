/*
 * Prints diagnostics of a level's collision, meshes and poses: a block of traces from the player's
 * pawn, then a series of probes that each stay silent unless their environment switch is set. The
 * numeric switches go through probe_numbers, which insists on an exact count, so the probes can
 * index the list freely. The sampling probes first count their steps with rising_steps or
 * falling_steps, which refuses endless or oversized ranges before a trace is made, and then repeat
 * the same float additions. run_setup_probes fixes the order of the output, and
 * add_setup_probe_step hooks it into a level run.
 */
#include "run/setup_probes.h"

#include <cmath>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "core/debug_fmt.h"
#include "core/env.h"
#include "core/float_text.h"
#include "core/switch_text.h"
#include "core/vec3_text.h"
#include "run/probe_traces.h"
#include "script/objects.h"
#include "script/vm.h"
#include "world/anim/idle_pose.h"
#include "world/collision/actor_readings.h"
#include "world/lib/name_match.h"
#include "world/lib/placement.h"
#include "world/lib/player.h"
#include "world/lib/property_access.h"
#include "world/lib/world.h"
#include "world/lib/world_access.h"
#include "world/physics/movement_primitives.h"

namespace qv7::run {
namespace {

using script::ObjId;

constexpr std::string_view kPolysSwitch = "QV7_POLYS";
constexpr std::string_view kGridSwitch = "QV7_PROBE_GRID";
constexpr std::string_view kGridPawnSwitch = "QV7_PROBE_PAWN";
constexpr std::string_view kGridNonPlayerSwitch = "QV7_PROBE_NONPLAYER";
constexpr std::string_view kProbeYSwitch = "QV7_PROBE_Y";
constexpr std::string_view kBonesSwitch = "QV7_BONES";
constexpr std::string_view kGateSwitch = "QV7_PROBE_GATE";
constexpr std::string_view kProbeZSwitch = "QV7_PROBE_Z";
constexpr std::string_view kProbeXSwitch = "QV7_PROBE_X";
constexpr std::string_view kDumpMoverSwitch = "QV7_DUMP_MOVER";

constexpr Vec3 kGridPawnExtent{15, 15, 38};
constexpr Vec3 kGridPointExtent{2, 2, 2};
// Surfaces listed at one spot, and how far below a hit the next trace starts.
constexpr int kMaxStackedSurfaces = 12;
constexpr float kBelowSurface = 0.5f;

struct NamedDirection {
  std::string_view name;
  Vec3 direction;
};
// The directions are offsets along the world's axes, added to the pawn's Location. "forward" is
// therefore +X, whichever way the pawn faces.
constexpr NamedDirection kPawnLineTraces[] = {
    {"down", {0, 0, -2000}}, {"up", {0, 0, 2000}}, {"forward", {4000, 0, 0}}};
constexpr NamedDirection kPawnBoxTraces[] = {{"down", {0, 0, -200}}, {"forward", {4000, 0, 0}}};

// The numbers of a probe switch: exactly `count` of them, pieces trimmed.
std::optional<std::vector<float>> probe_numbers(std::string_view name, std::size_t count) {
  const std::optional<std::string> text = core::env_text(name);
  if (!text) return std::nullopt;
  std::vector<float> numbers = core::parse_f32_list_trimmed(*text, ',');
  // A list of the wrong length counts as no switch at all. Callers rely on this, as they index up
  // to count - 1 without a test.
  if (numbers.size() != count) return std::nullopt;
  return numbers;
}

std::string fixed(float value, int decimals) { return core::float_fixed(value, decimals); }

// A number right-aligned in `width` columns with `decimals` decimals.
std::string fixed_width(float value, int decimals, std::size_t width) {
  // The width is a minimum: 12.5 in 6 columns gets two leading spaces, while -1234.5 takes 7
  // columns and pushes the rest of its line along.
  return fmt::format("{:>{}}", fixed(value, decimals), width);
}

std::string hit_actor_text(script::Vm& vm, const TraceHit& hit) {
  // "None" covers both a miss and a hit on something that is not an actor; only an actor hit has
  // an object to name.
  if (hit.kind != world::kHitActor) return "None";
  return core::debug_string(std::optional<std::string>(script::object_name(vm.db, hit.actor)));
}

// The one part of the setup output without a switch: it is printed whenever the level has a player
// pawn.
void print_pawn_block(script::Vm& vm, std::ostream& out) {
  const std::optional<ObjId> pawn = world::player_pawn(vm);
  if (!pawn) return;
  const Vec3 loc = world::actor_vector(vm, *pawn, "Location");
  out << fmt::format("collision: {} triangles\n", world::world_of(vm).collision.primitives.size());
  const PathNetworkCounts counts = path_network_counts(vm);
  out << fmt::format("path network: {} navigation points, {} links\n", counts.points, counts.links);
  const CollisionWorld& collision = world::world_of(vm).collision;
  for (const NamedDirection& trace : kPawnLineTraces) {
    const TraceHit hit = trace_actors(collision, loc, loc + trace.direction, {}, pawn);
    out << fmt::format("  trace {} from pawn at {}: {}\n", trace.name, core::vec3_display(loc),
                       trace_summary(hit, trace.direction));
  }
  // The box traces use the pawn's own collision size, so they can stop where the thin line traces
  // above pass through.
  const Vec3 extent = world::collision_size(vm, *pawn);
  for (const NamedDirection& trace : kPawnBoxTraces) {
    const TraceHit hit = trace_actors(world::world_of(vm).collision, loc, loc + trace.direction, extent, pawn);
    out << fmt::format("  box {} trace {}: {}\n", core::vec3_display(extent), trace.name,
                       trace_summary(hit, trace.direction));
  }
}

void probe_polys(script::Vm& vm, std::ostream& out) {
  const std::optional<std::vector<float>> n = probe_numbers(kPolysSwitch, 6);
  if (!n) return;
  const std::vector<float>& v = *n;
  // The six numbers are two corners, x, y and z of the first and then of the second.
  for (const std::string& line : bsp_polys_in_box(world::world_of(vm).collision, {v[0], v[1], v[2]}, {v[3], v[4], v[5]})) {
    out << line << '\n';
  }
}

// A top-down map of floor heights.
void probe_grid(script::Vm& vm, std::ostream& out) {
  const std::optional<std::vector<float>> n = probe_numbers(kGridSwitch, 7);
  if (!n) return;
  const auto [x0, y0, x1, y1, step, ztop, zbottom] =
      std::array<float, 7>{(*n)[0], (*n)[1], (*n)[2], (*n)[3], (*n)[4], (*n)[5], (*n)[6]};
  // Rows run along y and cells along x with the same step, and both ends are included: 0 to 100 by
  // 50 gives 3.
  const std::optional<std::uint64_t> rows = rising_steps(y0, y1, step, kMaxProbeTraces);
  const std::optional<std::uint64_t> cells = rising_steps(x0, x1, step, kMaxProbeTraces);
  // Each count is already within the limit, but the map makes one trace per cell, so the product
  // has to fit as well: 200 rows of 300 cells are 60000 traces. A count of 0 is no error and just
  // leaves the map empty.
  if (!rows || !cells || *rows * *cells > kMaxProbeTraces) return;
  const Vec3 extent = core::env_present(kGridPawnSwitch) ? kGridPawnExtent : kGridPointExtent;
  // Read the other way round: the trace counts as the special pawn's unless the switch is present.
  const bool special_pawn = !core::env_present(kGridNonPlayerSwitch);
  float y = y0;
  // y is advanced by repeated addition, exactly as the step count was made. Computing it as y0 +
  // row * step would round differently and could miss the end the count was based on.
  for (std::uint64_t row = 0; row < *rows; ++row, y += step) {
    std::string text;
    float x = x0;
    for (std::uint64_t cell = 0; cell < *cells; ++cell, x += step) {
      const TraceHit hit =
          trace_with_extent(world::world_of(vm).collision, special_pawn, {x, y, ztop}, {x, y, zbottom}, extent, std::nullopt);
      if (!hit.hit()) {
        // Eight characters, the same as a hit cell (a space, six columns and a marker), so the
        // columns stay aligned. The marker "m" tells an actor's surface from the level's own.
        text += "   --   ";
      } else {
        text += ' ' + fixed_width(hit.location.z, 1, 6) + (hit.kind == world::kHitActor ? 'm' : ' ');
      }
    }
    out << "y " << fixed_width(y, 1, 8) << ':' << text << '\n';
  }
}

// Sweeps a box across the level at rising heights, along y or along x.
enum class SweepAxis { Y, X };
// Both sweeps share this code. The first number is the coordinate that stays fixed, x for a sweep
// along y and y for a sweep along x; the last two are the start and end on the swept axis.
void probe_sweep(script::Vm& vm, std::ostream& out, std::string_view name, SweepAxis axis) {
  const std::optional<std::vector<float>> n = probe_numbers(name, 6);
  if (!n) return;
  const auto [across, z0, z1, zstep, from, to] =
      std::array<float, 6>{(*n)[0], (*n)[1], (*n)[2], (*n)[3], (*n)[4], (*n)[5]};
  // One trace is made per height, so this count alone bounds the work.
  const std::optional<std::uint64_t> heights = rising_steps(z0, z1, zstep, kMaxProbeTraces);
  if (!heights) return;
  const char axis_name = axis == SweepAxis::Y ? 'y' : 'x';
  const Vec3 extent = probe_extent_from_env();
  float z = z0;
  for (std::uint64_t i = 0; i < *heights; ++i, z += zstep) {
    // The sweep keeps the order of the numbers: a `from` above `to` sweeps towards lower
    // coordinates, which shows the other side of an obstacle.
    const Vec3 start = axis == SweepAxis::Y ? Vec3{across, from, z} : Vec3{from, across, z};
    const Vec3 end = axis == SweepAxis::Y ? Vec3{across, to, z} : Vec3{to, across, z};
    const TraceHit hit =
        trace_with_extent(world::world_of(vm).collision, true, start, end, extent, std::nullopt);
    if (!hit.hit()) {
      out << "z " << fixed_width(z, 1, 7) << ": free\n";
      continue;
    }
    // Only the coordinate along the sweep is news; the other two are the fixed one and the height
    // already on the line.
    const float stop = axis == SweepAxis::Y ? hit.location.y : hit.location.x;
    out << fmt::format("z {}: stops at {} {} normal ({},{},{}) actor {}\n", fixed_width(z, 1, 7), axis_name,
                       fixed_width(stop, 1, 8), fixed(hit.normal.x, 2), fixed(hit.normal.y, 2), fixed(hit.normal.z, 2),
                       hit_actor_text(vm, hit));
  }
}

// Each bone of an actor's idle-pose mesh where the actor's current pose
// puts it, relative to the actor's Location, then the mesh's draw offset.
void probe_bones(script::Vm& vm, std::ostream& out) {
  const std::optional<std::string> name = core::env_text(kBonesSwitch);
  if (!name) return;
  const std::vector<ObjId> actors = world::world_of(vm).actors;
  for (const ObjId actor : actors) {
    // The loop goes on after a match, so every actor whose name fits is printed.
    if (!world::name_ends_with_dot_and(*name, vm, actor)) continue;
    const Vec3 loc = world::actor_vector(vm, actor, "Location");
    const std::optional<ObjId> mesh = world::actor_object(vm, actor, "Mesh");
    if (!mesh) continue;
    const std::shared_ptr<const world::IdlePoseMesh> idle = world::idle_pose_mesh(vm, *mesh);
    // An actor without a mesh, or whose mesh has no idle pose, adds no lines at all, not even the
    // offsets.
    if (!idle) continue;
    for (const std::string& bone : idle->instance.bone_names) {
      const std::optional<core::Mat4> m = bone_world_positions(vm, actor, bone);
      if (!m) continue;
      // The fourth entry of the matrix holds the translation, here the bone's place in the world;
      // subtracting Location makes it relative to the actor.
      const Vec3 at = Vec3{(*m)[3][0], (*m)[3][1], (*m)[3][2]} - loc;
      out << fmt::format("bone {}: ({},{},{})\n", bone, fixed(at.x, 1), fixed(at.y, 1), fixed(at.z, 1));
    }
    out << fmt::format("mesh offset {}\n", core::vec3_debug(world::mesh_pivot_offset(vm, actor)));
    out << fmt::format("view offset {}\n", core::float_plain(0.0f));
  }
}

// A side view of an opening: a row of cells per height, from the top down.
void probe_gate(script::Vm& vm, std::ostream& out) {
  const std::optional<std::vector<float>> n = probe_numbers(kGateSwitch, 11);
  if (!n) return;
  const std::vector<float>& v = *n;
  const float cx = v[0], cy = v[1], dx = v[2], dy = v[3], half = v[4];
  const float s0 = v[5], s1 = v[6], sstep = v[7], zmin = v[8], zmax = v[9], zstep = v[10];
  // Without a direction across the opening there is nothing to sweep.
  const float length = std::sqrt(dx * dx + dy * dy);
  // Scales the direction to length 1, so that half and the s range are in world units. A zero
  // direction divides to a value that is not finite, which the next line rejects before it is
  // used.
  const float ux = dx / length, uy = dy / length;
  if (!(length > 0) || !std::isfinite(ux) || !std::isfinite(uy)) return;
  // Rows are counted from zmax downwards, so the text reads like a picture with the highest row
  // first.
  const std::optional<std::uint64_t> rows = falling_steps(zmax, zmin, zstep, kMaxProbeTraces);
  const std::optional<std::uint64_t> cells = rising_steps(s0, s1, sstep, kMaxProbeTraces);
  if (!rows || !cells || *rows * *cells > kMaxProbeTraces) return;
  const Vec3 extent = probe_extent_from_env();
  float z = zmax;
  for (std::uint64_t row = 0; row < *rows; ++row, z -= zstep) {
    std::string text;
    float s = s0;
    for (std::uint64_t cell = 0; cell < *cells; ++cell, s += sstep) {
      // Moves s units sideways, at right angles to the direction. With the direction (3, 4), u is
      // (0.6, 0.8), and s = 10 shifts the centre by (-8, 6).
      const float px = cx - uy * s, py = cy + ux * s;
      // Each trace crosses the opening from half before the centre line to half behind it, so its
      // full length is twice half.
      const Vec3 start{px - ux * half, py - uy * half, z};
      const Vec3 end{px + ux * half, py + uy * half, z};
      const TraceHit hit =
          trace_with_extent(world::world_of(vm).collision, true, start, end, extent, std::nullopt);
      // A hit at time 1 lies at the very end of the trace: the box got all the way across, so the
      // cell counts as open.
      text += hit.hit() && hit.time < 1.0f ? '#' : '.';
    }
    out << "z " << fixed_width(z, 0, 6) << ' ' << text << '\n';
  }
}

// The surfaces stacked at one spot, top to bottom.
void probe_stack(script::Vm& vm, std::ostream& out) {
  const std::optional<std::vector<float>> n = probe_numbers(kProbeZSwitch, 4);
  if (!n) return;
  const float x = (*n)[0], y = (*n)[1], zbottom = (*n)[3];
  float z = (*n)[2];
  // Ends at the first trace that meets nothing, or at the limit, so a deep stack is cut at 12
  // lines.
  for (int i = 0; i < kMaxStackedSurfaces; ++i) {
    const TraceHit hit = trace_line(world::world_of(vm).collision, {x, y, z}, {x, y, zbottom}, {});
    if (!hit.hit()) break;
    out << fmt::format("surface z {} actor {}\n", fixed(hit.location.z, 1), hit_actor_text(vm, hit));
    // Starting again exactly at the hit could find the same surface once more. A hit at 64 makes
    // the next trace start at 63.5, so surfaces closer together than that can be skipped.
    z = hit.location.z - kBelowSurface;
  }
}

// Lists the world-space triangles of the baked collision of each actor whose name matches, rounded
// to whole units.
void dump_mover(script::Vm& vm, std::ostream& out) {
  const std::optional<std::string> name = core::env_text(kDumpMoverSwitch);
  if (!name) return;
  const std::vector<ObjId> actors = world::world_of(vm).actors;
  for (const ObjId actor : actors) {
    if (!world::name_ends_with_dot_and(*name, vm, actor)) continue;
    const MeshCollisionModel* model = find_baked_record(world::world_of(vm).collision, actor);
    // Only actors with a baked record have triangles to list; other matches are passed over.
    if (model == nullptr) continue;
    for (const std::array<Vec3, 3>& t : baked_world_triangles(*model)) {
      out << fmt::format("tri ({},{},{}) ({},{},{}) ({},{},{})\n", fixed(t[0].x, 0), fixed(t[0].y, 0), fixed(t[0].z, 0),
                         fixed(t[1].x, 0), fixed(t[1].y, 0), fixed(t[1].z, 0), fixed(t[2].x, 0), fixed(t[2].y, 0),
                         fixed(t[2].z, 0));
    }
  }
}

// Counts a loop of f32 steps; `next` moves v one step on.
template <class Continues, class Next>
std::optional<std::uint64_t> count_steps(float from, float to, float step, std::uint64_t limit, Continues continues,
                                         Next next) {
  // Written as !(step > 0) to refuse zero and negative steps alike; the direction comes from
  // `next`, so a falling count also takes a positive step. Once the ends are finite, a v that
  // overflows to infinity fails `continues` and ends the loop.
  if (!std::isfinite(from) || !std::isfinite(to) || !std::isfinite(step) || !(step > 0)) return std::nullopt;
  std::uint64_t count = 0;
  for (float v = from; continues(v, to);) {
    // Gives up as soon as the count passes the limit, so a tiny step over a long range costs at
    // most limit + 1 rounds. Exactly `limit` steps are still accepted.
    if (++count > limit) return std::nullopt;
    const float after = next(v, step);
    // A step below half an ulp of v leaves it where it is: no end.
    if (after == v) return std::nullopt;
    // Near 16777216 a step of 0.5 is lost in rounding, which is the case caught just above; any
    // step that gets here has moved v.
    v = after;
  }
  return count;
}

}  // namespace

std::string trace_summary(const TraceHit& hit, Vec3 direction) {
  if (!hit.hit()) return "None";
  // The hit time is a fraction of the trace, so the length turns it into a distance: a trace of
  // 2000 that hits at 0.25 reports 500. The last value is true for an actor and false for other
  // geometry.
  return fmt::format("Some(({}, {}, {}))", core::float_debug(core::vec_length(direction) * hit.time),
                     core::vec3_debug(hit.normal), hit.kind == world::kHitActor);
}

// Counts the values from `from` up to and including `to`: 0 to 10 by 2.5 gives 5. A start already
// above the end gives 0, while none means a range that must not be run.
std::optional<std::uint64_t> rising_steps(float from, float to, float step, std::uint64_t limit) {
  return count_steps(
      from, to, step, limit, [](float v, float end) { return v <= end; }, [](float v, float s) { return v + s; });
}

// The mirror of rising_steps, also with a positive step: 100 down to 0 by 40 visits 100, 60 and 20
// and gives 3.
std::optional<std::uint64_t> falling_steps(float from, float to, float step, std::uint64_t limit) {
  return count_steps(
      from, to, step, limit, [](float v, float end) { return v >= end; }, [](float v, float s) { return v - s; });
}

// The order of the calls is the order of the report, which is why the y sweep and the x sweep
// stand apart.
void run_setup_probes(script::Vm& vm, std::ostream& out) {
  print_pawn_block(vm, out);
  probe_polys(vm, out);
  probe_grid(vm, out);
  probe_sweep(vm, out, kProbeYSwitch, SweepAxis::Y);
  probe_bones(vm, out);
  probe_gate(vm, out);
  probe_stack(vm, out);
  probe_sweep(vm, out, kProbeXSwitch, SweepAxis::X);
  dump_mover(vm, out);
}

// Takes setup step 1 of the table, replacing whatever was assigned there. The probes only report,
// so the step hands back no exit code.
void add_setup_probe_step(LevelSteps& steps) {
  steps.setup_step(1) = [](LevelRun& run) -> LevelExitCode {
    run_setup_probes(run.vm, run.out);
    return std::nullopt;
  };
}

}  // namespace qv7::run
