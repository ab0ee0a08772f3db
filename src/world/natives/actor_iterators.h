#pragma once
// The iterator natives that walk the World's actor list and an actor's
// Touching list. Each computes every row at the call, so a loop body that
// spawns, moves or destroys actors does not change the sequence it walks;
// destroyed actors never appear.
//
// Rows: AllActors and DynamicActors give (copy of argument 0, the actor,
// the tag filter's Name); ChildActors, BasedActors and TouchingActors give
// (copy of argument 0, the actor), whatever the length of the argument list.

#include <optional>
#include <span>
#include <vector>

#include "script/ids.h"
#include "script/property_type.h"
#include "script/value.h"
#include "world/natives/native_support.h"

namespace qv7::world {

// Whether the object passes the class filter: no filter, an object without a
// class, or a class that is the filter or descends from it.
bool passes_class_filter(script::Vm& vm, script::ObjId object,
                         std::optional<script::EntryIndex> filter);

// The actors of the World's list, in its order, that are not destroyed,
// pass the class filter and, unless `tag` is None, carry that Name as Tag.
std::vector<script::ObjId> collect_actors(script::Vm& vm, std::optional<script::EntryIndex> filter,
                                          script::Name tag);

// AllActors(class, out actor, tag).
QV7_WORLD_ITERATOR(native_all_actors);
// DynamicActors(class, out actor, tag): without actors whose bStatic is set.
QV7_WORLD_ITERATOR(native_dynamic_actors);
// ChildActors(class, out actor): the actors the caller owns.
QV7_WORLD_ITERATOR(native_child_actors);
// BasedActors(class, out actor): the actors standing on the caller.
QV7_WORLD_ITERATOR(native_based_actors);
// TouchingActors(class, out actor): the caller's Touching entries in order,
// duplicates included; a Touching that is not an array is one entry.
QV7_WORLD_ITERATOR(native_touching_actors);

}  // namespace qv7::world
