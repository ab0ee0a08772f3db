/*
 * Reads properties of actors and formats them as the cast scenario's output lines. The small text
 * helpers at the top serve the reports here and the other cast steps. The report functions leave
 * the world as it is, while cast_direct_hit changes it by spawning and launching a spell.
 * report_cast_result compares the world with what the plan recorded when the target was chosen, so
 * target_location and actors_before must be filled by then.
 */
#include "run/cast_reports.h"

#include <map>
#include <optional>

#include <fmt/format.h>

#include "core/debug_fmt.h"
#include "core/float_text.h"
#include "core/vec3_text.h"
#include "run/scenario_values.h"
#include "script/class_db.h"
#include "script/value_debug.h"
#include "script/value_readers.h"
#include "script/vm.h"
#include "world/actors/spawn.h"
#include "world/collision/actor_readings.h"
#include "world/lib/class_query.h"
#include "world/lib/property_access.h"
#include "world/lib/world.h"
#include "world/lib/world_access.h"

namespace qv7::run {
namespace {

using core::Vec3;
using script::ObjId;
using script::Value;

constexpr std::string_view kSpellBaseClass = "baseSpell";
constexpr std::string_view kSpellCursorClass = "SpellCursor";
constexpr std::uint32_t kExitReported = 0;


// The name a spawned actor is counted under: its own without trailing
// digits (Spark12 counts as Spark).
std::string counted_name(std::string name) {
  while (!name.empty() && name.back() >= '0' && name.back() <= '9') name.pop_back();
  // The empty test guards back(): a name made of digits alone comes out empty.
  return name;
}

}  // namespace

std::string vector_property_text(script::Vm& vm, ObjId object, std::string_view property) {
  return core::vec3_display(world::actor_vector(vm, object, property));
}

std::vector<std::string> state_history_text(const std::vector<CastHistoryEntry>& history) {
  std::vector<std::string> out;
  out.reserve(history.size());
  for (const CastHistoryEntry& entry : history) out.push_back(fmt::format("{}@{}", entry.state, entry.tick));
  return out;
}

std::optional<std::string> referenced_slot_name(script::Vm& vm, ObjId object, std::string_view property) {
  const std::optional<ObjId> held = world::actor_object(vm, object, property);
  if (!held) return std::nullopt;
  return object_slot_name(vm, *held);
}

std::size_t array_element_count(const Value& value) {
  return value.is(script::ValueTag::Array) ? value.as_array().size() : 0;
}

std::vector<std::string> name_list(const script::Vm& vm, const Value& value) {
  if (!value.is(script::ValueTag::Array)) return {};
  return vm.db.value_list_to_strings(value.as_array());
}

void report_spell_actor(script::Vm& vm, std::uint32_t r, std::ostream& out) {
  const std::optional<script::EntryIndex> base = vm.db.find_class_by_name(kSpellBaseClass);
  if (!base) return;
  // A copy of the world's list, so the loop does not depend on that list staying unchanged while
  // properties are read.
  const std::vector<ObjId> actors = world::world_of(vm).actors;
  for (const ObjId spell : actors) {
    if (!world::object_is_a(vm, spell, base)) continue;
    out << fmt::format(
        "cast: r={} spell {} at {} vel {} phys {} state {} collide {} world {} speed {} maxspeed {} rot {} desired "
        "{} dir {} touching {}\n",
        r, object_slot_name(vm, spell), vector_property_text(vm, spell, "Location"),
        vector_property_text(vm, spell, "Velocity"), script::arg_byte(world::get_property(vm, spell, "Physics")),
        state_name_text(vm, spell), world::actor_truth(vm, spell, "bCollideActors"),
        world::actor_truth(vm, spell, "bCollideWorld"), property_debug_text(vm, spell, "Speed"),
        core::float_plain(world::actor_number(vm, spell, "MaxSpeed")),
        core::debug_string(integer_list(world::get_property(vm, spell, "Rotation"))),
        core::debug_string(integer_list(world::get_property(vm, spell, "DesiredRotation"))),
        vector_property_text(vm, spell, "CurrentDir"),
        core::debug_string(name_list(vm, world::get_property(vm, spell, "Touching"))));
  }
}

void report_spell_cursor(script::Vm& vm, std::ostream& out) {
  const std::optional<script::EntryIndex> cursor_class = vm.db.find_class_by_name(kSpellCursorClass);
  if (!cursor_class) return;
  const std::vector<ObjId> actors = world::world_of(vm).actors;
  std::optional<ObjId> cursor;
  for (const ObjId actor : actors) {
    if (world::object_is_a(vm, actor, cursor_class)) {
      cursor = actor;
      break;
    }
  }
  if (!cursor) {
    out << "cast: no cursor actor\n";
    return;
  }
  const ObjId c = *cursor;
  const std::vector<std::string> touching = name_list(vm, world::get_property(vm, c, "Touching"));
  const std::optional<std::string> possible = referenced_slot_name(vm, c, "aPossibleTarget");
  const std::optional<std::string> current = referenced_slot_name(vm, c, "aCurrentTarget");
  const bool collide = world::actor_truth(vm, c, "bCollideActors");
  out << fmt::format(
      "cast: cursor collision r {} h {} collide {} ; flags bCollideActors {} bBlockActors {} bProjTarget {} "
      "bHidden {}\n",
      core::float_plain(world::actor_number(vm, c, "CollisionRadius")),
      core::float_plain(world::actor_number(vm, c, "CollisionHeight")), collide,
      world::actor_truth(vm, c, "bCollideActors"), world::actor_truth(vm, c, "bBlockActors"),
      world::actor_truth(vm, c, "bProjTarget"), world::actor_truth(vm, c, "bHidden"));
  out << fmt::format("cast: cursor state {} at {}, touching {}, possible {}, current {}\n", state_name_text(vm, c),
                     vector_property_text(vm, c, "Location"), core::debug_string(touching), core::debug_string(possible),
                     core::debug_string(current));
}

// Bypasses the wand and the fire key: the spell is spawned, told its caster and target through
// InitSpell, then started with Launch. InitSpell has to come first, as Launch gets no arguments
// and what it needs must already be on the spell.
void cast_direct_hit(script::Vm& vm, std::string_view spell_class, ObjId pawn, ObjId target, std::ostream& out) {
  const std::optional<script::EntryIndex> cls = vm.db.find_class_by_name(spell_class);
  if (!cls) return;
  // Read once and used twice, for the spawn and for the closing line, so the line shows the spawn
  // spot even if the target moves during the two events.
  const Value location = world::get_property(vm, target, "Location");
  // Positions matter here: class, pawn, an empty value, location, an empty value. The first empty
  // one keeps the location in fourth place.
  std::vector<Value> args = {Value::of_object(vm.db.entry(*cls).class_object), Value::of_object(pawn), Value(),
                             location, Value()};
  const script::NativeResult made = world::spawn_actor(vm, std::nullopt, args);
  // A failed call and a result that is no object end alike; value() is read only when the call
  // succeeded.
  const std::optional<ObjId> spell = made.ok() ? script::arg_object(made.value()) : std::nullopt;
  if (!spell) {
    out << "cast: direct spawn failed\n";
    return;
  }
  // Passed on as the raw value, so a pawn without a weapon still goes through both events.
  const Value weapon = world::get_property(vm, pawn, "Weapon");
  (void)world::call_event(vm, *spell, "InitSpell",
                          {Value::of_object(pawn), Value::of_object(target), script::vector_value({}),
                           Value::of_float(0.0f), weapon});
  (void)world::call_event(vm, *spell, "Launch");
  out << fmt::format("cast: direct hit with {} at {}\n", object_slot_name(vm, *spell),
                     core::vec3_display(script::arg_vector(location)));
}

LevelExitCode report_cast_result(script::Vm& vm, const CastTestPlan& plan, ObjId target, std::ostream& out) {
  const std::string now = state_and_controller_text(vm, target);
  // Straight-line distance from where the target stood when it was chosen, not the length of its
  // path.
  const float moved = core::vec_length(world::actor_vector(vm, target, "Location") - plan.target_location);

  const std::vector<ObjId> actors = world::world_of(vm).actors;
  // Ordered by name, so the order of the spawned counts does not depend on the order of the
  // actors.
  std::map<std::string, std::size_t> spawned;
  for (const ObjId actor : actors) {
    // New means not in the set stored when the target was chosen. Actors that were spawned but are
    // no longer in the world's list are not counted.
    if (plan.actors_before.contains(actor)) continue;
    const Value tag = world::get_property(vm, actor, "Tag");
    const std::string name = object_slot_name(vm, actor);
    // Only actors whose Tag reads as a name get a line of their own; the count below takes in the
    // others too.
    if (tag.is(script::ValueTag::Name)) {
      out << fmt::format("cast: made {} with tag {} blockactors {} blockplayers {} radius {}\n", name,
                         vm.db.name_text_or_bad(tag.as_name()), world::actor_truth(vm, actor, "bBlockActors"),
                         world::actor_truth(vm, actor, "bBlockPlayers"),
                         core::float_plain(world::actor_number(vm, actor, "CollisionRadius")));
    }
    // Spark3 and Spark12 both add to Spark, giving 2; operator[] starts a new name at 0.
    ++spawned[counted_name(name)];
  }
  // Looked up in the object table and not in the actor list, so a destroyed target can still be
  // reported.
  const bool deleted = vm.db.objects.at(target).destroyed;

  if (plan.caster) {
    const ObjId pawn = plan.caster->pawn;
    const Vec3 at = world::actor_vector(vm, pawn, "Location");
    out << fmt::format("cast: caster {} moved {} to {}, physics {}, state {}\n", object_slot_name(vm, pawn),
                       core::float_fixed(core::vec_length(at - plan.caster->spot), 0), core::vec3_display(at),
                       script::arg_byte(world::get_property(vm, pawn, "Physics")), state_name_text(vm, pawn));
  }
  // States read like "A@0 > B@35", where a tick is the first one recorded with that text.
  out << fmt::format("castresult {}->{}: states [{}], now {}, hidden {}, deleted {}, moved {}; spawned {}\n",
                     plan.spell_class, plan.target_class, fmt::join(state_history_text(plan.state_history), " > "), now,
                     world::actor_truth(vm, target, "bHidden"), deleted, core::float_fixed(moved, 0),
                     core::debug_string(spawned));
  // These ticks count from flame_start, so an entry at 12 is 12 ticks after the key went down.
  for (const CastHistoryEntry& entry : plan.flame_history) {
    out << fmt::format("cast: flame trigger {} at r={}\n", entry.state, entry.tick);
  }
  // Zero is still a code: callers test for its presence, so this ends the run where an empty
  // result would let it go on.
  return kExitReported;
}

}  // namespace qv7::run
