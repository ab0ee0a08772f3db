#pragma once
// The script's traces: what lies along a line or a moving box. The level
// and static geometry answer through the collision world's one trace; the
// other actors through gather_actor_trace_hits, against their cylinders or
// mover models, found through the touch grid.

#include <optional>
#include <vector>

#include "core/vec3.h"
#include "script/ids.h"
#include "script/property_type.h"
#include "world/natives/native_support.h"

namespace qv7::world {

struct GatherOptions {
  std::optional<script::EntryIndex> class_filter;  // only actors of this class or below
  bool need_blocking = false;  // only actors with bProjTarget or bBlockActors
  bool trace_models = false;   // trace a mover's own model; without it such actors are skipped
};

struct ActorTraceHit {
  std::optional<script::ObjId> actor;
  float time = 0.0f;
  core::Vec3 location;
  core::Vec3 normal;
};

// The actors the sweep start -> end with `extent` hits, other than
// `ignored`, its Pawn and what `ignored` owns, in the touch grid's candidate
// order (the order the callers' tie rules rely on). Volumes, static meshes
// that are world geometry and actors that do not collide, or do not block
// this kind of trace (bBlockZeroExtentTraces for a line,
// bBlockNonZeroExtentTraces otherwise), are never hit.
std::vector<ActorTraceHit> gather_actor_trace_hits(script::Vm& vm, script::ObjId ignored, core::Vec3 start,
                                                   core::Vec3 end, core::Vec3 extent, const GatherOptions& options);

// Trace(out hit location, out hit normal, end, start, trace actors, extent):
// the first blocking hit, ignoring the caller (a controller's pawn in its
// place). Answers the hit actor, the LevelInfo for level geometry, or None
// with the end point and a zero normal written back.
QV7_WORLD_NATIVE(native_trace);
// FastTrace(end, start): whether the line is clear of everything but the
// caller's own geometry.
QV7_WORLD_NATIVE(native_fast_trace);
// TraceActors(class, out actor, out hit location, out hit normal, end,
// start, extent): every actor hit, and the world's first hit, nearest first.
QV7_WORLD_ITERATOR(native_trace_actors);

}  // namespace qv7::world
