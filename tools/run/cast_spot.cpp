/*
 * Picks a target actor, finds a place on the ground from which a shot can reach it, and stands the
 * pawn there facing it. choose_cast_spot fills the plan step by step, so an early exit leaves the
 * later fields as they were. The search in between tries a full circle of directions at one
 * distance after another, ends at the first spot whose three traces are all clear, and remembers
 * the best partly blocked spot to fall back on. The pawn is moved before the optional Trigger
 * event is sent, so the event finds it already in place.
 */
#include "run/cast_spot.h"

#include <array>
#include <cmath>
#include <optional>

#include <fmt/format.h>

#include "core/debug_fmt.h"
#include "core/env.h"
#include "core/vec3_text.h"
#include "run/scenario_values.h"
#include "script/value_readers.h"
#include "script/vm.h"
#include "world/collision/actor_readings.h"
#include "world/lib/property_access.h"
#include "world/lib/world.h"
#include "world/lib/world_access.h"

namespace qv7::run {
namespace {

using core::Vec3;
using script::ObjId;
using script::Value;

constexpr std::uint32_t kExitNoTarget = 3;
constexpr std::uint32_t kExitNoSpot = 4;

// Tried in this order once the plan's own distance has given no fully clear spot. The order
// matters: the first clear spot wins, even if a later distance would also have one.
constexpr std::array<float, 5> kSpotFallbackDistances = {300, 200, 400, 150, 500};
constexpr std::int32_t kSpotDirections = 32;
// 65536 rotator units make a full turn, and 65536 / 32 directions = 2048, so this must change
// together with kSpotDirections.
constexpr std::int32_t kSpotYawStep = 2048;
constexpr float kTurnRadians = 6.2831855f;
constexpr float kPerRotatorUnit = 1.0f / 65536.0f;

// The ground probe runs from 80 above to 300 below the target's Location; ground outside that span
// is not found.
constexpr float kProbeAbove = 80;
constexpr float kProbeBelow = 300;
constexpr float kCasterAboveGround = 40;
constexpr Vec3 kClearanceBox{10, 10, 10};
constexpr float kFirstClearanceFrom = 50;
constexpr float kFirstClearanceOverTop = 6;
constexpr float kSecondClearanceFrom = 70;
constexpr float kSecondClearanceOverTop = 16;
constexpr float kViewBehind = 140;
constexpr float kViewAboveGround = 130;

// The fraction of the way a trace got: all of it when it hit nothing.
float trace_fraction(const world::TraceHit& hit) { return hit.hit() ? hit.time : 1.0f; }

struct SpotChoice {
  Vec3 spot;
  std::int32_t yaw = 0;
};

// One search round one target. The best spot accumulates over all the distances tried, so an
// instance serves a single run.
class SpotSearch {
 public:
  SpotSearch(const CastTrace& trace, Vec3 target, float height) : trace_(trace), t_(target), h_(height) {}

  // A fully clear spot, or none when the search has to settle for the best.
  std::optional<SpotChoice> run(float first_distance) {
    if (const auto clear = try_distance(first_distance)) return clear;
    for (const float d : kSpotFallbackDistances) {
      if (const auto clear = try_distance(d)) return clear;
    }
    return std::nullopt;
  }

  // Read after run has returned none. Still empty then means that no direction at any distance had
  // ground under it.
  const std::optional<SpotChoice>& best() const { return best_; }
  float best_score() const { return best_score_; }

 private:
  // Walks the circle at distance d. The yaw is the direction from the spot to the target, so the
  // spot lies d backwards along it: with i = 8 the yaw is 16384, a quarter turn, and for d = 300
  // the spot is 300 below the target in y, looking along +y.
  std::optional<SpotChoice> try_distance(float d) {
    for (std::int32_t i = 0; i < kSpotDirections; ++i) {
      const std::int32_t yaw = i * kSpotYawStep;
      const float theta = (static_cast<float>(yaw) * kTurnRadians) * kPerRotatorUnit;
      const float c = std::cos(theta);
      const float s = std::sin(theta);
      const float px = t_.x - d * c;
      const float py = t_.y - d * s;
      const world::TraceHit ground = trace_({px, py, t_.z + kProbeAbove}, {px, py, t_.z - kProbeBelow}, {});
      // A direction without ground is no candidate and leaves best_ alone.
      if (!ground.hit()) continue;
      const Vec3 g = ground.location;
      const SpotChoice here{{g.x, g.y, g.z + kCasterAboveGround}, yaw};
      const float top = t_.z + h_;
      // Two box traces at different heights and a thin line from behind and above the spot must
      // all get through. They start from heights over the ground point, not over the raised spot
      // in `here`.
      const float f1 = trace_fraction(trace_({g.x, g.y, g.z + kFirstClearanceFrom},
                                             {t_.x, t_.y, top + kFirstClearanceOverTop}, kClearanceBox));
      const float f2 = trace_fraction(trace_({g.x, g.y, g.z + kSecondClearanceFrom},
                                             {t_.x, t_.y, top + kSecondClearanceOverTop}, kClearanceBox));
      const float f3 = trace_fraction(
          trace_({g.x - kViewBehind * c, g.y - kViewBehind * s, g.z + kViewAboveGround}, {t_.x, t_.y, top}, {}));
      if (f1 >= 1.0f && f2 >= 1.0f && f3 >= 1.0f) return here;
      // fmin passes over a NaN; ties keep the earlier spot.
      const float score = std::fmin(std::fmin(f1, f2), f3);
      // The score starts at 0, so a first spot that scores 0 would not win by comparison; the
      // check for an empty best_ takes it anyway.
      if (!best_ || score > best_score_) {
        best_ = here;
        best_score_ = score;
      }
    }
    return std::nullopt;
  }

  // Held by reference: the caller's function has to outlive the search.
  const CastTrace& trace_;
  Vec3 t_;
  float h_;
  std::optional<SpotChoice> best_;
  float best_score_ = 0;
};

std::optional<std::string> vulnerable_class_name(script::Vm& vm, ObjId target) {
  const std::optional<ObjId> cls = world::actor_object(vm, target, "vulnerableToClass");
  if (!cls) return std::nullopt;
  return object_slot_name(vm, *cls);
}

}  // namespace

LevelExitCode choose_cast_spot(script::Vm& vm, CastTestPlan& plan, ObjId controller, ObjId pawn, std::ostream& out,
                               const CastTrace& trace) {
  const std::vector<ObjId>& actors = world::world_of(vm).actors;
  // Copied before the Trigger event below, so actors which that event spawns are not counted among
  // those already there.
  plan.actors_before = std::set<ObjId>(actors.begin(), actors.end());

  const std::vector<ObjId> candidates = actors_of_class(vm, plan.target_class);
  out << fmt::format("cast: {} candidates of {}\n", candidates.size(), plan.target_class);
  // The index counts from 0: with two candidates, index 2 already ends the run.
  if (plan.target_index >= candidates.size()) {
    out << "cast: no target\n";
    return kExitNoTarget;
  }
  const ObjId target = candidates[plan.target_index];
  plan.target = target;
  const Vec3 t = world::actor_vector(vm, target, "Location");
  plan.target_location = t;
  plan.target_state = state_name_text(vm, target);
  // fmax also turns a NaN height into 0.
  const float height = std::fmax(world::actor_number(vm, target, "CollisionHeight"), 0.0f);

  SpotSearch search(trace, t, height);
  std::optional<SpotChoice> choice = search.run(plan.cast_distance);
  if (!choice) {
    if (!search.best()) {
      out << "cast: no clear spot in front of the target\n";
      return kExitNoSpot;
    }
    // The score is the smallest of the three fractions, so 0.73 prints as 73% and means that the
    // worst of the three traces got that far.
    out << fmt::format("cast: no fully clear spot; using the best one ({}% of the way clear)\n",
                       core::float_fixed(search.best_score() * 100.0f, 0));
    choice = search.best();
  }

  plan.caster = CastCaster{pawn, choice->spot};
  // Clearing the velocity keeps earlier movement from carrying the pawn off the spot. The yaw goes
  // to both controller and pawn so that the two agree.
  world::set_property(vm, pawn, "Location", script::vector_value(choice->spot));
  world::set_property(vm, pawn, "Velocity", script::vector_value({}));
  world::set_property(vm, pawn, "Rotation", script::rotator_value({0, choice->yaw, 0}));
  world::set_property(vm, controller, "Rotation", script::rotator_value({0, choice->yaw, 0}));

  // Both are needed: a class it is vulnerable to, and bProjTarget set. With either one lacking,
  // the switch below sends the event.
  const bool vulnerable = vulnerable_class_name(vm, target).has_value() &&
                          world::actor_truth(vm, target, "bProjTarget");
  if (core::env_present(kCastActivateSwitch) && !vulnerable) {
    (void)world::call_event(vm, target, "Trigger", {Value::of_object(pawn), Value::of_object(pawn)});
  }

  // Read again because the event's handler may have changed it. The printed state and location are
  // the ones read before the event.
  const std::optional<std::string> vulnerable_to = vulnerable_class_name(vm, target);
  out << fmt::format("cast: target {} ({}) at {}, state {}, vulnerable to {}, bProjTarget {}; Vondo at {}\n",
                     object_slot_name(vm, target), plan.target_class, core::vec3_display(t), plan.target_state,
                     core::debug_string(vulnerable_to),
                     world::actor_truth(vm, target, "bProjTarget"),
                     core::vec3_display(choice->spot));
  return std::nullopt;
}

}  // namespace qv7::run
