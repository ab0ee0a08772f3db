/*
 * Builds the whole row list of an actor iterator before the script loop sees its first actor.
 * AllActors, DynamicActors, ChildActors and BasedActors narrow the World's list through
 * collect_actors, then drop static actors or compare a link property with the caller.
 * TouchingActors starts from the caller's own property instead and filters entry by entry. The
 * World check has to come first, because collect_actors reaches the World through world_of, which
 * stops the program when none is attached.
 */
#include "world/natives/actor_iterators.h"

#include "script/native_args.h"
#include "script/objects.h"
#include "script/vm.h"
#include "world/lib/property_access.h"
#include "world/lib/world.h"
#include "world/lib/world_access.h"

namespace qv7::world {
namespace {

using script::IteratorResult;
using script::IteratorRows;
using script::ObjId;
using script::Value;
using script::ValueTag;

// A row of two values: a copy of argument 0 and the actor.
std::vector<Value> pair_row(std::span<const Value> args, ObjId actor) {
  // Each row owns its own clone, since argument 0 is read again for the next row.
  return {clone_value(script::native_arg(args, 0)), Value::of_object(actor)};
}

// The tag filter of AllActors and DynamicActors: argument 2 when it is a
// Name, else None.
script::Name tag_filter(std::span<const Value> args) {
  return script::arg_name(script::native_arg(args, 2));
}

// The third value is the filter's Name, not the actor's own Tag: with a filter of None, an actor
// tagged Door still gets None in its row.
IteratorRows tagged_rows(std::span<const Value> args, std::span<const ObjId> actors,
                         script::Name tag) {
  IteratorRows rows;
  rows.reserve(actors.size());
  for (ObjId actor : actors) {
    rows.push_back({clone_value(script::native_arg(args, 0)), Value::of_object(actor),
                    Value::of_name(tag)});
  }
  return rows;
}

// The actors of the list whose `link` property names the caller.
IteratorResult linked_actor_rows(script::Vm& vm, std::optional<ObjId> self,
                                 std::span<Value> args, script::NameText link) {
  QV7_TRY_VOID(require_world(vm));
  IteratorRows rows;
  // Without this return an absent caller would equal every unset link, and all actors without an
  // Owner or Base would be listed.
  if (!self) return rows;
  for (ObjId actor : collect_actors(vm, script::class_arg(vm, args, 0), script::kNoneName)) {
    if (script::arg_object(property_ref(vm, actor, link)) == self) {
      rows.push_back(pair_row(args, actor));
    }
  }
  return rows;
}

}  // namespace

bool passes_class_filter(script::Vm& vm, ObjId object, std::optional<script::EntryIndex> filter) {
  if (!filter) return true;
  const std::optional<script::EntryIndex> cls = vm.db.objects.at(object).class_entry;
  // The filter goes first as the ancestor, then the object's class. The object must exist, because
  // its record is read by id just above.
  return !cls || script::entry_is_a(vm.db, *filter, *cls);
}

std::vector<ObjId> collect_actors(script::Vm& vm, std::optional<script::EntryIndex> filter,
                                  script::Name tag) {
  // Nothing below runs script code, so the list is walked as it is.
  const std::vector<ObjId>& actors = world_of(vm).actors;
  std::vector<ObjId> kept;
  kept.reserve(actors.size());
  for (ObjId actor : actors) {
    const script::ScriptObject& object = vm.db.objects.at(actor);
    // Tested before the Tag, so no property of a destroyed actor is read here; its values may
    // already be released.
    if (object.destroyed) continue;
    // The same rule as passes_class_filter, applied to the record already at hand.
    if (filter && object.class_entry && !script::entry_is_a(vm.db, *filter, *object.class_entry)) continue;
    if (!tag.is_none()) {
      const Value& actor_tag = property_ref(vm, actor, "Tag");
      // A Tag that holds something other than a Name fails the filter, and as_name is not reached
      // for it.
      if (!actor_tag.is(ValueTag::Name) || actor_tag.as_name() != tag) continue;
    }
    kept.push_back(actor);
  }
  return kept;
}

IteratorResult native_all_actors(script::Vm& vm, std::optional<ObjId>, std::span<Value> args) {
  QV7_TRY_VOID(require_world(vm));
  const script::Name tag = tag_filter(args);
  return tagged_rows(args, collect_actors(vm, script::class_arg(vm, args, 0), tag), tag);
}

IteratorResult native_dynamic_actors(script::Vm& vm, std::optional<ObjId>,
                                     std::span<Value> args) {
  QV7_TRY_VOID(require_world(vm));
  const script::Name tag = tag_filter(args);
  std::vector<ObjId> actors = collect_actors(vm, script::class_arg(vm, args, 0), tag);
  // bStatic is read after class and tag have narrowed the list, so rejected actors cost no lookup.
  std::erase_if(actors, [&](ObjId actor) {
    return script::arg_bool(property_ref(vm, actor, "bStatic"));
  });
  return tagged_rows(args, actors, tag);
}

IteratorResult native_child_actors(script::Vm& vm, std::optional<ObjId> self,
                                   std::span<Value> args) {
  return linked_actor_rows(vm, self, args, "Owner");
}

IteratorResult native_based_actors(script::Vm& vm, std::optional<ObjId> self,
                                   std::span<Value> args) {
  return linked_actor_rows(vm, self, args, "Base");
}

IteratorResult native_touching_actors(script::Vm& vm, std::optional<ObjId> self,
                                      std::span<Value> args) {
  QV7_TRY_VOID(require_world(vm));
  IteratorRows rows;
  if (!self) return rows;
  // Held in a local because the span below is a view into it and must stay valid for the whole
  // loop.
  const Value touching = get_property(vm, *self, "Touching");
  const std::span<const Value> entries = touching.is(ValueTag::Array)
                                             ? std::span<const Value>(touching.as_array())
                                             : std::span<const Value>(&touching, 1);
  const std::optional<script::EntryIndex> filter = script::class_arg(vm, args, 0);
  for (const Value& entry : entries) {
    // An entry that yields no existing object adds no row; the lookups by id that follow depend on
    // this.
    const std::optional<ObjId> actor = existing_object(vm, script::arg_object(entry));
    if (!actor || !passes_class_filter(vm, *actor, filter)) continue;
    // An object can still exist with its destroyed flag set, so existence alone is not enough.
    if (vm.db.objects.at(*actor).destroyed) continue;
    rows.push_back(pair_row(args, *actor));
  }
  return rows;
}

}  // namespace qv7::world
