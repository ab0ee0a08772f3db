/*
 * Runs one trace as a series of phases that share a single best hit, each phase offering its
 * contacts and the strictly earliest surviving. Grid-backed phases walk the same sweep cells and
 * use visit stamps, so an entry held by several cells is tested once. Actor geometry is filtered
 * by owner, by the option column and by whether a BSP model stands in for the triangles. The
 * options are copied from the world when the query is built, so they must be set before that.
 */
#include "world/collision/collision_trace.h"

#include <vector>

#include "world/collision/collision_grid.h"
#include "world/collision/collision_switches.h"
#include "world/collision/sweep_tests.h"
#include "world/collision/visit_stamps.h"

namespace qv7::world {
namespace {

// The earliest candidate so far; a later one replaces it only when strictly
// earlier, so ties go to the one found first.
struct BestHit {
  TraceHit hit;
  void offer(const TraceHit& candidate) {
    // A miss is dropped before its time is read, and any real hit replaces the initial empty one.
    // With hits offered at 0.5, 0.5 and 0.25, the second is refused and the third taken.
    if (candidate.hit() && (!hit.hit() || candidate.time < hit.time)) hit = candidate;
  }
};

class TraceQuery {
 public:
  TraceQuery(const CollisionWorld& world, Vec3 start, Vec3 end, Vec3 extent, std::optional<ObjId> ignore)
      : world_(world),
        start_(start),
        end_(end),
        extent_(extent),
        ignore_(ignore),
        line_(is_zero_extent(extent)),
        switches_(collision_switches()),
        options_(world.trace_options),
        sweep_(start.x, start.y, end.x, end.y, extent.x, extent.y) {}

  // The phase order settles ties: at equal times a level surface wins over a triangle, and a
  // triangle over a model, mover or shape.
  TraceHit run(bool trace_shapes) {
    if (!options_.skip_world) {
      level_phase();
      triangle_phase();
      model_phase();
    }
    if (!options_.skip_actors) {
      mover_phase();
      if (trace_shapes) shape_phase();
    }
    return best_.hit;
  }

 private:
  bool ignored(ObjId owner) const { return ignore_ && *ignore_ == owner; }

  // Whether the owner's geometry blocks under the column option.
  bool owner_blocks(ObjId owner) const {
    if (world_.disabled_owners.contains(owner)) return false;
    const auto flags = world_.block_flags.find(owner);
    // An owner with no recorded flags blocks in every column; only the disabled set checked above
    // can make it passable.
    if (flags == world_.block_flags.end()) return true;
    return options_.column == 0 ? flags->second.blocks_actors : flags->second.blocks_players;
  }

  // Whether the owner's BSP model answers this trace in place of its triangles.
  bool model_answers(ObjId owner) const {
    // The answer depends on the kind of trace: an owner whose model is for extents only still
    // meets line traces with its triangles.
    const auto use = world_.model_use_flags.find(owner);
    if (use == world_.model_use_flags.end()) return false;
    return line_ ? use->second.for_line : use->second.for_extent;
  }

  bool starts_inside_baked_bounds(ObjId owner) const {
    const auto box = world_.baked_bounds.find(owner);
    if (box == world_.baked_bounds.end()) return false;
    const CollisionBox& b = box->second;
    // Strict on every side, so a start exactly on a face of the bounds is not inside and the
    // owner's triangles still block. Owners without baked bounds never count as inside.
    return start_.x > b.min.x && start_.x < b.max.x && start_.y > b.min.y && start_.y < b.max.y &&
           start_.z > b.min.z && start_.z < b.max.z;
  }

  void level_phase() {
    if (!world_.level_model || world_.level_model->nodes.empty()) return;
    // The trace gets the best hit itself instead of going through offer(), which fits because this
    // phase runs before any other has stored a hit.
    bsp_cylinder_trace(*world_.level_model, 0, 0.0f, 1.0f, start_, end_, start_, end_, extent_, Vec3{0, 0, 1},
                       best_.hit);
  }

  // The quick part of the triangle test, inline in the cell walk: the stamp,
  // the ignored owner, and the sweep's approach to the triangle's plane.
  // Most triangles a trace meets end here.
  void test_primitive(std::uint32_t id, VisitStamps& stamps) {
    if (!stamps.first_visit(id)) return;
    const CollisionPrimitive& p = world_.primitives[id];
    if (p.kind == kHitActor && ignored(p.owner)) return;
    const TriangleApproach approach = triangle_approach(p, start_, end_);
    if (!approach.approaching() || triangle_surely_out_of_reach(approach, extent_)) return;
    sweep_primitive(p, approach);
  }

  [[gnu::noinline]] void sweep_primitive(const CollisionPrimitive& p, const TriangleApproach& approach) {
    const TraceHit hit = triangle_cylinder_sweep(p, approach, start_, end_, extent_);
    if (!hit.hit()) return;
    if (p.kind == kHitActor) {
      // The owner checks come after the sweep, so their map lookups are paid only for triangles
      // that are really hit. They must still precede the offer, or a passable owner's contact
      // could displace a later one that blocks.
      if (!owner_blocks(p.owner)) return;
      // The counterpart of the check in test_model: an owner is answered by its triangles or by
      // its model, not both. With models switched off the triangles answer again.
      if (!switches_.no_models && model_answers(p.owner)) return;
      if (starts_inside_baked_bounds(p.owner)) return;
    }
    best_.offer(hit);
  }

  void triangle_phase() {
    VisitStamps& stamps = primitive_visit_stamps();
    stamps.begin(world_.primitives.size());
    visit_entries_along_sweep(world_.primitive_grid, sweep_, [&](std::uint32_t id) {
      test_primitive(id, stamps);
      // Never stops the walk, because the first hit found need not be the earliest. Columns go by
      // ascending x, so a sweep towards negative x meets its far end first.
      return false;
    });
  }

  void test_model(std::uint32_t id, VisitStamps& stamps) {
    if (!stamps.first_visit(id)) return;
    const ActorBspModel& m = world_.bsp_models[id];
    if (ignored(m.owner) || !owner_blocks(m.owner)) return;
    if (switches_.no_models || !model_answers(m.owner)) return;
    TraceHit hit = bsp_sweep(*m.model, start_, end_, extent_);
    if (!hit.hit()) return;
    // The hit is marked with the owner before it is offered, since offer() stores a copy.
    hit.kind = kHitActor;
    hit.actor = m.owner;
    best_.offer(hit);
  }

  void model_phase() {
    if (world_.bsp_models.empty()) return;
    // Model ids and triangle ids are both indices from 0, so this phase stamps in a set of its
    // own.
    VisitStamps& stamps = model_visit_stamps();
    stamps.begin(world_.bsp_models.size());
    visit_entries_along_sweep(world_.model_grid, sweep_, [&](std::uint32_t id) {
      test_model(id, stamps);
      return false;
    });
  }

  void mover_phase() {
    for (const MeshCollisionModel& model : world_.mesh_models) {
      if (ignored(model.owner)) continue;
      best_.offer(trace_mesh_model(model, start_, end_, extent_));
    }
  }

  void shape_phase() {
    for (const ActorShape& shape : world_.actor_shapes) {
      // Passes over both the ignored actor's own shape and shapes that it owns.
      if (ignore_ && (shape.actor == *ignore_ || shape.owner == ignore_)) continue;
      if (world_.shape_skip_owner && shape.actor == *world_.shape_skip_owner) continue;
      // Shapes carry their own blocking flags, so the world's per-owner flags are not consulted.
      // Column 0 reads the actor flag, any other value the player flag.
      if (!(options_.column == 0 ? shape.blocks_actors : shape.blocks_players)) continue;
      best_.offer(shape_sweep(shape, start_, end_, extent_));
    }
  }

  const CollisionWorld& world_;
  Vec3 start_, end_, extent_;
  std::optional<ObjId> ignore_;
  bool line_;
  const CollisionSwitches& switches_;
  TraceOptions options_;
  SweepCells sweep_;
  BestHit best_;
};

}  // namespace

TraceHit collision_trace(const CollisionWorld& world, Vec3 start, Vec3 end, Vec3 extent, std::optional<ObjId> ignore,
                         bool trace_shapes) {
  return TraceQuery(world, start, end, extent, ignore).run(trace_shapes);
}

// For example, 0x10001 gives column 1, skip_actors 1 and skip_world 0. A word of 0 skips both
// groups, so such a trace hits nothing.
TraceOptions trace_options_from_flags(std::uint32_t flags) {
  return {static_cast<std::uint8_t>(flags & 0xFFu), static_cast<std::uint8_t>((flags & kTraceFlagActors) ? 0 : 1),
          static_cast<std::uint8_t>((flags & kTraceFlagWorld) ? 0 : 1)};
}

TraceHit collision_trace_with_flags(CollisionWorld& world, std::uint32_t flags, Vec3 start, Vec3 end, Vec3 extent,
                                    std::optional<ObjId> ignore) {
  // The guard has to be alive before the query is built and until the result is ready. On exit the
  // options go back to their defaults, not to the values they had before the call.
  const TraceOptionsScope scope(world, trace_options_from_flags(flags));
  return collision_trace(world, start, end, extent, ignore, true);
}

}  // namespace qv7::world

