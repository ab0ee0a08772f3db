/*
 * Keeps the record of overlapping actors current and raises Touch and UnTouch as it changes.
 * touch_pass compares each live actor's volume with the stored one and passes the changed ones to
 * move_actor_and_touch, which gets the present overlaps from overlapping_actors, compares them
 * with the recorded list and sends the events. remove_actor_touching clears the record and grid
 * placement of a single actor. The three share World::touch, and forget_touch and record_touch
 * carry its changes into the Touching arrays. Records are edited before the matching events go
 * out, because script code may re-enter these routines.
 */
#include "world/actors/touching.h"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <string>
#include <vector>

#include "core/debug_text.h"
#include "core/numeric.h"
#include "script/objects.h"
#include "script/value_readers.h"
#include "script/vm.h"
#include "script/vm_access.h"
#include "world/actors/slot_reader.h"
#include "world/actors/touch_grid.h"
#include "world/collision/sweep_tests.h"
#include "world/lib/class_query.h"
#include "world/lib/property_access.h"
#include "world/lib/world.h"
#include "world/lib/world_access.h"

namespace qv7::world {

using core::Vec3;
using script::ObjId;
using script::Value;
using script::ValueTag;
using script::Vm;

namespace {

// The class whose touches print the pickup diagnostics.
constexpr std::string_view kCrackerClass = "VadariDoderid";
// Mover-model overlaps trace the other cylinder down this far onto itself.
constexpr float kModelProbeLift = 0.1f;

bool is_destroyed(Vm& vm, ObjId actor) { return vm.db.objects.at(actor).destroyed; }

bool holds(const std::vector<ObjId>& list, ObjId actor) {
  return std::find(list.begin(), list.end(), actor) != list.end();
}

// Whether x's touching list holds y right now.
bool touches_now(Vm& vm, ObjId x, ObjId y) {
  const auto& touching = world_of(vm).touch.touching;
  const auto entry = touching.find(x);
  return entry != touching.end() && holds(entry->second, y);
}

bool names_object(const Value& v, ObjId target) { return script::arg_object(v) == target; }

// Takes y out of x's touching list and out of x's Touching array (a Touching
// of another kind is left alone).
void forget_touch(Vm& vm, ObjId x, ObjId y) {
  auto& touching = world_of(vm).touch.touching;
  if (const auto entry = touching.find(x); entry != touching.end()) std::erase(entry->second, y);
  Value array = get_property(vm, x, "Touching");
  if (!array.is(ValueTag::Array)) return;
  std::erase_if(array.as_array_mut(), [y](const Value& v) { return names_object(v, y); });
  set_property(vm, x, "Touching", std::move(array));
}

// Adds y to x's touching list and Touching array, each once; a Touching
// that is not an array becomes one holding y alone.
void record_touch(Vm& vm, ObjId x, ObjId y) {
  std::vector<ObjId>& list = world_of(vm).touch.touching[x];
  if (!holds(list, y)) list.push_back(y);
  Value array = get_property(vm, x, "Touching");
  if (!array.is(ValueTag::Array)) {
    array = Value::of_array({Value::of_object(y)});
  } else {
    const auto& elements = array.as_array();
    if (std::any_of(elements.begin(), elements.end(),
                    [y](const Value& v) { return names_object(v, y); })) {
      return;
    }
    array.as_array_mut().push_back(Value::of_object(y));
    array.recharge();
  }
  set_property(vm, x, "Touching", std::move(array));
}

std::string flag_text(bool flag) { return flag ? "true" : "false"; }

std::string state_name_of(Vm& vm, std::optional<ObjId> object) {
  if (!object) return {};
  const std::optional<script::EntryIndex> state = vm.db.objects.at(*object).live_state();
  return state ? std::string(vm.db.name_text_or_bad(vm.db.entry(*state).name)) : std::string();
}

// The pickup diagnostics of a touch between a and o, for x, one of the two.
void cracker_lines(Vm& vm, ObjId x, ObjId a, ObjId o) {
  if (!class_named(vm, x, kCrackerClass)) return;
  push_script_log_uncapped(
      vm, fmt::format("touch: {} and {} (cracker bOnGround {})", script::object_name(vm.db, a),
                      script::object_name(vm.db, o),
                      flag_text(script::arg_bool(property_ref(vm, x, "bOnGround")))));

  const ObjId other = x == a ? o : a;
  const std::optional<ObjId> controller = world_of(vm).player_controller;
  if (!controller || script::arg_object(property_ref(vm, *controller, "Pawn")) != other) return;
  const std::optional<ObjId> held = script::arg_object(property_ref(vm, other, "aHolding"));
  const std::string holding =
      held ? fmt::format("Some(({}, {}))", core::quoted(script::object_name(vm.db, *held)),
                         flag_text(is_destroyed(vm, *held)))
           : std::string("None");
  std::string line = fmt::format(
      "pickup check: bIsMainPlayer {} bCanBePickedUp {} physics {} controller state '{}' "
      "aHolding {} CanDoPickupActor ",
      flag_text(script::arg_bool(property_ref(vm, other, "bIsMainPlayer"))),
      flag_text(script::arg_bool(property_ref(vm, x, "bCanBePickedUp"))),
      script::arg_byte(property_ref(vm, other, "Physics")),
      state_name_of(vm, script::arg_object(property_ref(vm, other, "Controller"))), holding);
  // Runs script code, so it comes after the values above are formatted: the line shows them as
  // they were before the call.
  line += flag_text(script::arg_bool(call_event(vm, other, "CanDoPickupActor")));
  push_script_log_uncapped(vm, std::move(line));
}

Vec3 shape_half_sizes(const TouchShape& s) {
  return s.has_box ? s.half_extent : Vec3{s.radius, s.radius, s.height};
}

bool cylinder_in_model(const MeshCollisionModel& model, const TouchShape& s) {
  const Vec3 start = s.centre + Vec3{0, 0, kModelProbeLift};
  const TraceHit hit = trace_mesh_model(model, start, s.centre, {s.radius, s.radius, s.height});
  // Only a hit at time 0 or less counts, meaning the cylinder met the model before it moved; a
  // surface reached on the way down does not.
  return hit.kind != kHitNothing && hit.time <= 0.0f;
}

// Two model owners never overlap here; with one model, the other volume is probed as a cylinder, a
// box by its half diagonal. Otherwise two cylinders compare XY distance and Z offset, and a pair
// with a box compares half sizes per axis. The tests are strict, so volumes that just meet stay
// apart: radii 20 and 30 at XY distance 50 give 50 < 50, which is false.
bool shapes_overlap(const TouchShape& a, const MeshCollisionModel* a_model, const TouchShape& o,
                    const MeshCollisionModel* o_model) {
  if (a_model && o_model) return false;
  if (a_model) return cylinder_in_model(*a_model, o);
  if (o_model) return cylinder_in_model(*o_model, a);
  const Vec3 d = a.centre - o.centre;
  if (!a.has_box && !o.has_box) {
    return std::sqrt(d.x * d.x + d.y * d.y) < o.radius + a.radius &&
           std::fabs(d.z) < o.height + a.height;
  }
  const Vec3 ah = shape_half_sizes(a);
  const Vec3 oh = shape_half_sizes(o);
  return std::fabs(d.x) < oh.x + ah.x && std::fabs(d.y) < oh.y + ah.y && std::fabs(d.z) < oh.z + ah.z;
}

struct TouchCandidate {
  float distance_squared;
  ObjId actor;
};

// Steps 2 to 9: the actors that overlap `actor` now, nearest first. Runs no
// script code.
std::vector<ObjId> overlapping_actors(Vm& vm, ObjId actor) {
  const TouchNameIds slots = touch_slots(vm);
  const TouchShape shape = touch_shape(vm, actor, slots);
  World& world = world_of(vm);
  TouchState& touch = world.touch;
  const MeshCollisionModel* model = owned_mesh_model(world.collision, actor);
  touch_grid_update(touch, actor, shape, model != nullptr);
  // The volume is stored even when the actor does not collide, so the next touch_pass can find it
  // unchanged.
  touch.shapes[actor] = shape;

  std::vector<ObjId> candidates;
  if (shape.collides && (shape.radius > 0.0f || shape.height > 0.0f)) {
    const float model_radius = model ? model->radius : 0.0f;
    // A NaN model radius counts as the smaller.
    const float own = model_radius > shape.radius ? model_radius : shape.radius;
    // A gridded actor sits only in the cell of its centre, so the search must also reach out by
    // the largest gridded radius. With own 40 and max_radius 100 the reach is 140; a centre at x
    // 500 covers 360 to 640, which is cells 0 and 1.
    const float reach = own + touch.max_radius;
    for (const ObjId big : touch.big_actors) {
      if (big != actor) candidates.push_back(big);
    }
    gather_touch_cells(touch, touch_cell_range(shape.centre, shape.centre, reach), actor, candidates);
  }

  // A missing slot counts as blocking, so the pair test below is then skipped and the slot is not
  // read. Otherwise a pair is dropped only when both flags are false.
  const bool blocks_self = !slots.block_non_zero_extent.found ||
                           script::arg_bool(property_slot_ref(vm, actor, slots.block_non_zero_extent));
  const std::optional<ObjId> own_base =
      slots.base.found ? script::arg_object(property_slot_ref(vm, actor, slots.base)) : std::nullopt;
  std::vector<TouchCandidate> kept;
  for (const ObjId other : candidates) {
    if (is_destroyed(vm, other)) continue;
    const TouchShape os = touch_shape(vm, other, slots);
    if (!os.collides) continue;
    const World& now = world_of(vm);
    if (!shapes_overlap(shape, model, os, owned_mesh_model(now.collision, other))) continue;
    if (!blocks_self &&
        !script::arg_bool(property_slot_ref(vm, other, slots.block_non_zero_extent))) {
      continue;
    }
    // An actor and the one it is based on are not kept as touching, whichever of the two is being
    // updated.
    if (slots.base.found &&
        (own_base == other ||
         script::arg_object(property_slot_ref(vm, other, slots.base)) == actor)) {
      continue;
    }
    const Vec3 d = shape.centre - os.centre;
    kept.push_back({d.x * d.x + d.y * d.y + d.z * d.z, other});
  }
  // Distances are compared by integer keys because a NaN under a plain < would give std::sort an
  // invalid order. Equal distances fall back to the ObjId, which keeps the event order repeatable.
  std::sort(kept.begin(), kept.end(), [](const TouchCandidate& l, const TouchCandidate& r) {
    const std::int32_t lk = core::float_total_order_key(l.distance_squared);
    const std::int32_t rk = core::float_total_order_key(r.distance_squared);
    return lk != rk ? lk < rk : l.actor < r.actor;
  });
  std::vector<ObjId> nearest;
  nearest.reserve(kept.size());
  for (const TouchCandidate& c : kept) nearest.push_back(c.actor);
  return nearest;
}

}  // namespace

void move_actor_and_touch(Vm& vm, ObjId actor) {
  if (is_destroyed(vm, actor)) return;
  if (!world_of(vm).touch.initialised) init_touch_state(vm);
  // depth counts the event phases in progress: calls that see 0 to 5 run, and one that sees 6
  // returns. It leaves before the stored volume is written, so touch_pass can still see the
  // change.
  if (world_of(vm).touch.depth > kMaxTouchDepth) return;

  const std::vector<ObjId> now = overlapping_actors(vm, actor);
  std::vector<ObjId> before;
  if (const auto& touching = world_of(vm).touch.touching; touching.contains(actor)) {
    before = touching.at(actor);
  }

  // From here on events run: nothing is held across them, and every
  // membership and destroyed test is made afresh.
  ++world_of(vm).touch.depth;
  for (const ObjId b : before) {
    if (holds(now, b)) continue;
    // Read before the lists are edited: an earlier event may already have ended this touch through
    // a nested update, and then UnTouch must not be sent again.
    const bool was = touches_now(vm, actor, b);
    // Both sides are cleared before either event, so script code called for one does not find the
    // other still listed.
    forget_touch(vm, actor, b);
    forget_touch(vm, b, actor);
    if (!was) continue;
    if (!is_destroyed(vm, actor)) (void)call_event(vm, actor, "UnTouch", {Value::of_object(b)});
    if (!is_destroyed(vm, b)) (void)call_event(vm, b, "UnTouch", {Value::of_object(actor)});
  }
  for (const ObjId o : now) {
    if (holds(before, o)) continue;
    if (is_destroyed(vm, actor) || is_destroyed(vm, o)) continue;
    // Both sides are recorded before the first Touch, so its script code sees the touch in both
    // arrays and can end it.
    record_touch(vm, actor, o);
    record_touch(vm, o, actor);
    cracker_lines(vm, actor, actor, o);
    cracker_lines(vm, o, actor, o);
    (void)call_event(vm, actor, "Touch", {Value::of_object(o)});
    // The first event may have ended the touch or destroyed o; then o gets no Touch.
    if (touches_now(vm, actor, o) && !is_destroyed(vm, o)) {
      (void)call_event(vm, o, "Touch", {Value::of_object(actor)});
    }
  }
  --world_of(vm).touch.depth;
}

void touch_pass(Vm& vm) {
  if (!world_of(vm).touch.initialised) init_touch_state(vm);
  const TouchNameIds slots = touch_slots(vm);
  const bool first = !world_of(vm).touch.pass_ran;
  world_of(vm).touch.pass_ran = true;

  // Most actors are unchanged: for them the pass is this loop's reads and
  // nothing else. Only an update runs script code; the World is fetched
  // again after each.
  const std::vector<ObjId> actors = world_of(vm).actors;
  const World* world = &world_of(vm);
  // actors is a copy, so the walk survives changes to the World's list; actors spawned by an
  // update are not visited in this pass.
  for (const ObjId actor : actors) {
    const script::ScriptObject* object = &vm.db.objects.at(actor);
    if (object->destroyed) continue;
    // A null pointer means the box was never looked up; an empty optional means it was and the
    // actor has none.
    const std::optional<CollisionBox>* box = world->touch.brush_boxes.find(actor);
    if (box == nullptr) {
      // Finding the box may make objects live, which may move records.
      box = &touch_box(vm, actor);
      world = &world_of(vm);
      object = &vm.db.objects.at(actor);
    }
    const TouchShape* stored = world->touch.shapes.find(actor);
    const bool unchanged = stored != nullptr && touch_shape_unchanged(*stored, *object, *box, slots);
    bool update = !unchanged;
    // An unchanged actor with nonzero Physics and bStatic false is updated too. init_touch_state
    // sends no events, so this is how its starting touches get raised.
    if (first) {
      const SlotReader read(*object);
      if (script::arg_byte(read[slots.physics]) != 0) {
        // The first pass also settles actors that move, unless they are static.
        update = !(unchanged && script::arg_bool(read[slots.is_static]));
      }
    }
    if (!update) continue;
    move_actor_and_touch(vm, actor);
    world = &world_of(vm);
  }
}

void remove_actor_touching(Vm& vm, ObjId actor) {
  std::vector<ObjId> partners;
  {
    auto& touching = world_of(vm).touch.touching;
    if (auto entry = touching.find(actor); entry != touching.end()) {
      // The list is taken out before events run, so a nested call finds the actor's old touches
      // gone and cannot disturb the loop.
      partners = std::move(entry->second);
      touching.erase(entry);
    }
  }
  for (const ObjId b : partners) {
    forget_touch(vm, b, actor);
    if (!is_destroyed(vm, b)) (void)call_event(vm, b, "UnTouch", {Value::of_object(actor)});
  }

  // Fetched only after the events, which may have changed the grid. Until here the actor can still
  // turn up in a query, where overlapping_actors drops it by its destroyed flag.
  TouchState& touch = world_of(vm).touch;
  if (const TouchCell* placed = touch.cells.find(actor)) {
    if (const auto cell = touch.grid.find(*placed); cell != touch.grid.end()) {
      std::erase(cell->second, actor);
    }
    touch.cells.erase(actor);
  }
  std::erase(touch.big_actors, actor);
  touch.shapes.erase(actor);
}

}  // namespace qv7::world
