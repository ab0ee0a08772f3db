#include "world/physics/actor_sweep.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

#include "core/vec3_text.h"
#include "script/objects.h"
#include "script/value.h"
#include "script/value_readers.h"
#include "script/vm.h"
#include "script/vm_access.h"
#include "world/actors/bases.h"
#include "world/actors/pawn_queries.h"
#include "world/collision/actor_readings.h"
#include "world/lib/class_query.h"
#include "world/lib/property_access.h"
#include "world/lib/world.h"
#include "world/lib/world_access.h"
#include "world/physics/actor_trace.h"
#include "world/physics/movement_primitives.h"

namespace qv7::world {

using script::Value;
using script::Vm;

namespace {

// Deltas shorter than this (squared) are no move at all.
constexpr float kNegligibleMoveSq = 1e-8f;
// A contact this close to the start of a move (in units) is looked at again.
constexpr float kStartContactDistance = 0.02f;
// The start-contact check lets a move graze the surface by this much per
// unit of its length and still count as not going into it.
constexpr float kGrazeSlope = -0.001f;
// The extent shrinks tried, in order, on a start contact.
constexpr float kStartContactShrinks[] = {0.2f, 1.0f, 3.0f};
// The contact loop resolves at most this many contacts.
constexpr int kContactPasses = 10;
// A hit normal this short (squared) gives no direction to resolve.
constexpr float kMinContactNormalSq = 0.5f;
// Stepping off a surface goes this far at a time.
constexpr float kStepOffLength = 0.5f;
// The embedded probe and the free-spot test look down from this far above.
constexpr float kEmbedProbeLift = 0.01f;
constexpr float kEmbedProbeShrink = 0.2f;
// Falling faster than this per move while stuck is worth a line in the log.
constexpr float kStuckFallDeltaZ = -20.0f;
// The nudge candidates: along the contact normal, then up and sideways.
constexpr float kNormalNudges[] = {0.4f, 1.0f, 2.0f, 4.0f, 8.0f};
constexpr float kAxisNudges[] = {2.0f, 4.0f, 8.0f, 16.0f, 32.0f};

const char* flag_word(bool value) { return value ? "true" : "false"; }

// One actor's move: what every trace of it shares.
struct ActorMove {
  Vm& vm;
  ObjId actor;
  TraceOptions options;
  Vec3 extent;

  TraceHit trace(Vec3 from, Vec3 to, Vec3 with_extent) const {
    return trace_for_actor(world_of(vm).collision, options, actor, from, to, with_extent);
  }
  TraceHit trace(Vec3 from, Vec3 to) const { return trace(from, to, extent); }

  // A spot counts as free when a short look down from just above it does
  // not start in anything.
  bool free_at(Vec3 spot, Vec3 with_extent) const {
    const TraceHit probe = trace(spot + Vec3{0, 0, kEmbedProbeLift}, spot, with_extent);
    return !probe.hit() || probe.time > 0;
  }
  bool embedded_at(Vec3 spot) const { return !free_at(spot, shrink_extent(extent, kEmbedProbeShrink)); }

  // The first free spot near `at`, trying along the contact normal first.
  std::optional<Vec3> nudge_spot(Vec3 at, Vec3 normal) const {
    for (const float k : kNormalNudges) {
      const Vec3 spot = at + normal * k;
      if (free_at(spot, extent)) return spot;
    }
    for (const float s : kAxisNudges) {
      const std::array<Vec3, 5> offsets = {Vec3{0, 0, s}, Vec3{s, 0, 0}, Vec3{-s, 0, 0}, Vec3{0, s, 0},
                                           Vec3{0, -s, 0}};
      for (const Vec3& offset : offsets) {
        const Vec3 spot = at + offset;
        if (free_at(spot, extent)) return spot;
      }
    }
    return std::nullopt;
  }
};

bool near_start(const TraceHit& hit, float move_length) {
  return hit.hit() && hit.time * move_length <= kStartContactDistance;
}

// `delta` at length `step`; zero when it has no direction.
Vec3 scaled_to(Vec3 delta, float step) {
  const float length = core::vec_length(delta);
  if (!(length > 0) || !std::isfinite(length)) return {};
  return delta * (1.0f / length) * step;
}

}  // namespace

TraceHit sweep_actor(Vm& vm, ObjId actor, Vec3 delta) {
  const float start_length_sq = core::vec_dot(delta, delta);
  if (start_length_sq < kNegligibleMoveSq) return {};
  const float start_length = std::sqrt(start_length_sq);

  Vec3 at = actor_vector(vm, actor, "Location");
  world_of(vm).collision.shape_skip_owner = actor_object(vm, actor, "Owner");

  const bool collide_world = actor_truth(vm, actor, "bCollideWorld");
  const bool collide_actors = actor_truth(vm, actor, "bCollideActors");
  if (!collide_world && !collide_actors && is_player_pawn(vm, actor)) {
    at = at + delta;
    set_actor_location(vm, actor, at);
    return {};
  }

  const bool column = special_pawn_class(vm, actor);
  const bool blocks = actor_truth(vm, actor, "bBlockActors") && collide_actors;
  const ActorMove move{vm, actor,
                       TraceOptions{.column = static_cast<std::uint8_t>(column ? 1 : 0),
                                    .skip_actors = static_cast<std::uint8_t>(blocks ? 0 : 1),
                                    .skip_world = static_cast<std::uint8_t>(collide_world ? 0 : 1)},
                       collision_size(vm, actor)};

  TraceHit hit = move.trace(at, at + delta);
  if (near_start(hit, start_length) && core::vec_dot(hit.normal, delta) >= kGrazeSlope * start_length) {
    // A contact at the very start of a move that does not go into the
    // surface is mostly the cylinder resting against it: a slightly thinner
    // one may pass.
    for (const float shrink : kStartContactShrinks) {
      hit = move.trace(at, at + delta, shrink_extent(move.extent, shrink));
      if (!near_start(hit, start_length)) break;
    }
  }

  float moved = 0;
  for (int pass = 0; pass < kContactPasses; ++pass) {
    if (!hit.hit() || hit.time * core::vec_length(delta) > kStartContactDistance ||
        core::vec_dot(hit.normal, hit.normal) <= kMinContactNormalSq) {
      break;
    }
    const TraceHit contact = hit;
    if (core::vec_dot(delta, contact.normal) > 0) {
      // Leaving a surface it starts on: step off it a little at a time.
      const Vec3 step = scaled_to(delta, std::min(core::vec_length(delta), kStepOffLength));
      at = at + step;
      set_actor_location(vm, actor, at);
      delta = delta - step;
      moved += core::vec_length(step);
      if (core::vec_dot(delta, delta) < kNegligibleMoveSq) {
        hit = {};
        break;
      }
      hit = move.trace(at, at + delta);
      continue;
    }

    const bool inside = move.embedded_at(at);
    if (column && delta.z < kStuckFallDeltaZ) {
      script::push_script_log_uncapped(vm, fmt::format("stuckfall: delta {} hit normal {} inside {} at {}", delta,
                                                       contact.normal, flag_word(inside), at));
    }
    if (!inside) break;
    const std::optional<Vec3> spot = move.nudge_spot(at, contact.normal);
    if (!spot) break;
    if (column) {
      script::push_script_log_uncapped(
          vm, fmt::format("nudge: pushed out of a surface with normal ({},{},{}) by {}",
                          core::float_fixed(contact.normal.x, 2), core::float_fixed(contact.normal.y, 2),
                          core::float_fixed(contact.normal.z, 2), core::float_fixed(core::vec_length(*spot - at), 2)));
    }
    at = *spot;
    set_actor_location(vm, actor, at);
    hit = move.trace(at, at + delta);
  }

  at = at + delta * (hit.hit() ? hit.time : 1.0f);
  set_actor_location(vm, actor, at);
  if (moved > 0 && hit.hit()) hit.time = (moved + hit.time * core::vec_length(delta)) / start_length;

  if (hit.kind == kHitActor && !actor_truth(vm, hit.actor, "bWorldGeometry") &&
      !base_change_check(vm, actor, hit.actor)) {
    notify_bump(vm, hit.actor, actor);
    notify_bump(vm, actor, hit.actor);
  }
  return hit;
}

void notify_bump(Vm& vm, ObjId receiver, ObjId other) {
  if (vm.db.objects.at(receiver).destroyed || vm.db.objects.at(other).destroyed) return;
  if (object_is_a(vm, receiver, "Pawn")) {
    if (const std::optional<ObjId> controller = actor_object(vm, receiver, "Controller")) {
      const Value consumed = call_event(vm, *controller, "NotifyBump", {Value::of_object(other)});
      if (script::arg_bool(consumed)) return;
    }
  }
  (void)call_event(vm, receiver, "Bump", {Value::of_object(other)});
}

}  // namespace qv7::world
