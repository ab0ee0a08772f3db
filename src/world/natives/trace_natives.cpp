/*
 * Answers the scripts' line and box traces by combining two sources: one trace of the world's
 * geometry and a sweep against the actors near the path. Each native requires a World, resolves
 * its caller, and falls back to the caller's Location for a missing start. native_trace keeps the
 * single nearest hit of both sources, native_trace_actors turns all of them into sorted iterator
 * rows, and native_fast_trace asks the world alone. gather_actor_trace_hits does the actor half
 * for the first two, steered by GatherOptions.
 */
#include "world/natives/trace_natives.h"

#include <algorithm>

#include <fmt/format.h>

#include "core/numeric.h"
#include "core/vec3_text.h"
#include "script/native_args.h"
#include "script/objects.h"
#include "script/vm.h"
#include "script/vm_access.h"
#include "world/actors/pawn_queries.h"
#include "world/actors/touch_grid.h"
#include "world/collision/actor_readings.h"
#include "world/collision/collision_trace.h"
#include "world/collision/sweep_tests.h"
#include "world/lib/property_access.h"
#include "world/lib/world.h"
#include "world/lib/world_access.h"
#include "world/natives/actor_iterators.h"

namespace qv7::world {
namespace {

using core::Vec3;
using script::ObjId;
using script::Value;
using script::ValueTag;

// A trace that falls further than this, and strays less than one unit
// sideways, is the player's look at what it stands on: worth a log line.
constexpr float kTraceDownDrop = 50.0f;

Vec3 optional_vector(std::span<const Value> args, std::size_t i, Vec3 fallback) {
  return script::arg_given(args, i) ? script::arg_vector(args[i]) : fallback;
}

Vec3 actor_location(script::Vm& vm, ObjId actor) { return actor_vector(vm, actor, "Location"); }

// The world trace of the script traces: no ignored actor and no actor
// shapes; the caller drops a hit on its own geometry afterwards, so what
// lies behind that geometry is never reported.
TraceHit world_trace(script::Vm& vm, Vec3 start, Vec3 end, Vec3 extent) {
  return collision_trace(world_of(vm).collision, start, end, extent, std::nullopt, false);
}

ActorTraceHit as_actor_hit(const TraceHit& hit, std::optional<ObjId> actor) {
  return {actor, hit.time, hit.location, hit.normal};
}

std::string optional_vec3_text(const std::optional<Vec3>& v) {
  return v ? "Some(" + core::vec3_debug(*v) + ")" : std::string("None");
}

void log_trace_down(script::Vm& vm, Vec3 start, Vec3 extent, bool trace_actors, const TraceHit& best) {
  const std::string actor =
      best.kind == kHitActor ? fmt::format("Some(\"{}\")", script::object_name(vm.db, best.actor)) : "None";
  // On a miss, location and normal print as None, so the default fields of an empty TraceHit don't
  // pass for a real hit.
  const std::optional<Vec3> location = best.hit() ? std::optional(best.location) : std::nullopt;
  const std::optional<Vec3> normal = best.hit() ? std::optional(best.normal) : std::nullopt;
  script::push_script_log_uncapped(
      vm, fmt::format("trace down from {} (actors {}, extent {}): hit {} at {} normal {}", start, trace_actors,
                      extent, actor, optional_vec3_text(location), optional_vec3_text(normal)));
}

}  // namespace

std::vector<ActorTraceHit> gather_actor_trace_hits(script::Vm& vm, ObjId ignored, Vec3 start, Vec3 end, Vec3 extent,
                                                   const GatherOptions& options) {
  // Looked up once per call. When no class named Volume is found, the volume test in the loop is
  // skipped.
  const std::optional<script::EntryIndex> volume_class = vm.db.find_class_by_name("Volume");
  // Lets a controller passed as `ignored` leave its pawn out as well. An empty result equals no
  // candidate, so it excludes nothing.
  const std::optional<ObjId> ignored_pawn = property_object(vm, ignored, "Pawn");
  // One flag is chosen for the whole sweep: extent (0, 0, 0) reads bBlockZeroExtentTraces, while
  // (20, 20, 40) reads bBlockNonZeroExtentTraces.
  const script::NameText blocking_flag = is_zero_extent(extent) ? script::NameText("bBlockZeroExtentTraces")
                                                                : script::NameText("bBlockNonZeroExtentTraces");
  // The grid query takes one reach for all axes, so the largest component is used: (20, 20, 44)
  // gives 44. The grid only proposes candidates; the sweeps below use the real extent.
  const float reach = std::max({extent.x, extent.y, extent.z});
  std::vector<ActorTraceHit> hits;
  for (ObjId candidate : touch_grid_query(vm, start, end, reach)) {
    if (candidate == ignored || candidate == ignored_pawn) continue;
    const script::ScriptObject& object = vm.db.objects.at(candidate);
    if (object.destroyed) continue;
    if (!actor_truth(vm, candidate, "bCollideActors") || !actor_truth(vm, candidate, blocking_flag)) continue;
    // Only the direct Owner is compared, so something owned by an owned actor can still be hit.
    if (actor_object(vm, candidate, "Owner") == ignored) continue;
    const std::optional<script::EntryIndex> cls = vm.db.objects.at(candidate).class_entry;
    if (!cls) continue;
    if (options.class_filter && !script::entry_is_a(vm.db, *options.class_filter, *cls)) continue;
    if (volume_class && script::entry_is_a(vm.db, *volume_class, *cls)) continue;
    // Either flag is enough; an actor is skipped only when both are off.
    if (options.need_blocking && !actor_truth(vm, candidate, "bProjTarget") &&
        !actor_truth(vm, candidate, "bBlockActors")) {
      continue;
    }
    TraceHit hit;
    // An actor with its own mesh model is tested against that model or skipped, and never falls
    // back to its cylinder.
    if (const MeshCollisionModel* model = owned_mesh_model(world_of(vm).collision, candidate)) {
      if (!options.trace_models) continue;
      hit = trace_mesh_model(*model, start, end, extent);
    } else {
      // World geometry meshes are answered by the world trace, so sweeping their cylinders here
      // would report them again with the wrong shape.
      if (actor_object(vm, candidate, "StaticMesh") && actor_truth(vm, candidate, "bWorldGeometry")) {
        continue;
      }
      hit = actor_cylinder_sweep(actor_location(vm, candidate),
                                 actor_number(vm, candidate, "CollisionRadius"),
                                 actor_number(vm, candidate, "CollisionHeight"), start, end, extent);
    }
    if (hit.hit()) hits.push_back(as_actor_hit(hit, candidate));
  }
  return hits;
}

script::NativeResult native_trace(script::Vm& vm, std::optional<ObjId> self, std::span<Value> args) {
  constexpr std::size_t kOutLocation = 0, kOutNormal = 1, kEnd = 2, kStart = 3, kTraceActors = 4, kExtent = 5;
  QV7_TRY_VOID(require_world(vm));
  const std::optional<ObjId> actor = existing_object(vm, self);
  if (!actor) return Value::none_object();
  const Vec3 end = script::vector_arg(args, kEnd);
  const Vec3 start = optional_vector(args, kStart, actor_location(vm, *actor));
  const Vec3 extent = optional_vector(args, kExtent, Vec3{});
  const bool trace_actors =
      script::arg_given(args, kTraceActors) ? script::arg_bool(args[kTraceActors]) : actor_truth(vm, *actor, "bCollideActors");
  // A controller traces on behalf of its pawn, so the pawn is what gets ignored. The default start
  // and the bCollideActors default above still come from the caller itself.
  const ObjId ignored = property_object(vm, *actor, "Pawn").value_or(*actor);

  TraceHit best = world_trace(vm, start, end, extent);
  // Resetting to an empty hit lets the first gathered actor below win, whatever its time.
  if (best.kind == kHitActor && best.actor == ignored) best = TraceHit{};
  if (trace_actors) {
    const GatherOptions options{.class_filter = std::nullopt, .need_blocking = true, .trace_models = false};
    for (const ActorTraceHit& hit : gather_actor_trace_hits(vm, ignored, start, end, extent, options)) {
      // Only a strictly smaller time replaces the best hit. With the world at 0.5, an actor at 0.5
      // loses and one at 0.4 wins; of two actors at 0.4, the earlier in grid order stays.
      if (best.hit() && !(hit.time < best.time)) continue;
      // gather_actor_trace_hits fills in the actor of every hit it returns, which this dereference
      // relies on.
      best = TraceHit{kHitActor, *hit.actor, hit.time, hit.location, hit.normal};
    }
  }
  // Placed after the merge so that the log shows the final answer. The sideways test compares
  // squares: an offset of (0.6, 0.6) gives 0.72 and is logged, while (0.8, 0.8) gives 1.28 and is
  // not.
  if (is_player_pawn(vm, ignored) && start.z - end.z > kTraceDownDrop) {
    const float dx = end.x - start.x;
    const float dy = end.y - start.y;
    if (dx * dx + dy * dy < 1.0f) log_trace_down(vm, start, extent, trace_actors, best);
  }

  if (!best.hit()) {
    (void)script::set_out(args, kOutLocation, script::vector_value(end));
    (void)script::set_out(args, kOutNormal, Value::vector(0.0f, 0.0f, 0.0f));
    return Value::none_object();
  }
  (void)script::set_out(args, kOutLocation, script::vector_value(best.location));
  (void)script::set_out(args, kOutNormal, script::vector_value(best.normal));
  if (best.kind == kHitActor) return Value::of_object(best.actor);
  return Value::of_object(world_of(vm).level_info);
}

// Uses only the world trace with a zero extent, so actor cylinders never block the line. Without
// an existing caller the line counts as clear.
script::NativeResult native_fast_trace(script::Vm& vm, std::optional<ObjId> self, std::span<Value> args) {
  constexpr std::size_t kEnd = 0, kStart = 1;
  QV7_TRY_VOID(require_world(vm));
  const std::optional<ObjId> actor = existing_object(vm, self);
  if (!actor) return Value::of_bool(true);
  const Vec3 end = script::vector_arg(args, kEnd);
  const Vec3 start = optional_vector(args, kStart, actor_location(vm, *actor));
  const TraceHit hit = world_trace(vm, start, end, Vec3{});
  return Value::of_bool(!hit.hit() || (hit.kind == kHitActor && hit.actor == *actor));
}

script::IteratorResult native_trace_actors(script::Vm& vm, std::optional<ObjId> self, std::span<Value> args) {
  constexpr std::size_t kClass = 0, kOutActor = 1, kOutLocation = 2, kOutNormal = 3, kEnd = 4, kStart = 5,
                        kExtent = 6;
  QV7_TRY_VOID(require_world(vm));
  script::IteratorRows rows;
  const std::optional<ObjId> actor = existing_object(vm, self);
  if (!actor) return rows;
  const Vec3 end = script::vector_arg(args, kEnd);
  const Vec3 start = optional_vector(args, kStart, actor_location(vm, *actor));
  const Vec3 extent = optional_vector(args, kExtent, Vec3{});
  // Unlike native_trace, this takes actors that block nothing and tests movers against their own
  // models, since the world trace below is limited to the world.
  const GatherOptions options{
      .class_filter = script::class_arg(vm, args, kClass), .need_blocking = false, .trace_models = true};
  std::vector<ActorTraceHit> hits = gather_actor_trace_hits(vm, *actor, start, end, extent, options);

  // Only the world here: the actors were gathered above.
  World& world = world_of(vm);
  const TraceHit world_hit = collision_trace_with_flags(world.collision, kTraceFlagWorld, start, end, extent,
                                                        std::nullopt);
  if (world_hit.hit()) {
    const std::optional<ObjId> object =
        world_hit.kind == kHitActor ? std::optional(world_hit.actor) : existing_object(vm, world.level_info);
    // Level geometry is reported as the LevelInfo, which must pass the class filter like an actor.
    // If no LevelInfo exists, the hit is kept unfiltered with an empty actor.
    if (!object || passes_class_filter(vm, *object, options.class_filter)) {
      hits.push_back(as_actor_hit(world_hit, object));
    }
  }
  // The total order key keeps the comparison consistent even for a NaN time, which a plain < would
  // not. Stability keeps equal times in grid order, with the world hit after the actors because it
  // was pushed last.
  std::stable_sort(hits.begin(), hits.end(), [](const ActorTraceHit& a, const ActorTraceHit& b) {
    return core::float_total_order_key(a.time) < core::float_total_order_key(b.time);
  });

  // A row has at least four values, so the out slots 1 to 3 exist even when fewer arguments were
  // passed; seven arguments give seven.
  const std::size_t width = std::max(args.size(), kOutNormal + 1);
  rows.reserve(hits.size());
  for (const ActorTraceHit& hit : hits) {
    std::vector<Value> row(width);
    // Each row starts as its own copy of the arguments, so class, end, start and extent keep their
    // values and only the three out slots change.
    for (std::size_t i = 0; i < args.size(); ++i) row[i] = clone_value(args[i]);
    row[kOutActor] = Value::of_object(hit.actor);
    row[kOutLocation] = script::vector_value(hit.location);
    row[kOutNormal] = script::vector_value(hit.normal);
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace qv7::world
