#pragma once
// Script values to saved values and back.
//
// Writing, object references become, by the first rule that applies: no
// object; a live actor by name; a package object by package name and export
// index; a non-actor object of the scripted-action family by its ordinal in
// the save's object list (entered there at the first meeting, so ordinals
// follow the order references are met, depth first); anything else is
// unsaveable. Reading, names resolve through the load name map, package
// objects through the package set, and an unsaveable reference fails the
// conversion of the value that holds it.

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/keyed_hash.h"
#include "script/ids.h"
#include "script/memory_budget.h"
#include "script/property_type.h"
#include "script/value.h"
#include "world/save/save_game.h"

namespace qv7::script {
class Vm;
}

namespace qv7::world {

// The class whose family of non-actor objects a save holds.
inline constexpr std::string_view kSavedObjectClassName = "ZRScriptedAction";

// The writer's reference bookkeeping for one save, and what its saved
// values take: a save copies every value of the level (each name as its
// text), so it is held to the script memory budget like the values
// themselves. Past it, the values are no longer converted (they save as
// Empty) and `over_budget` tells the writer to refuse the save.
struct SaveRefs {
  script::ScriptMemoryCharge charge;
  bool over_budget = false;

  // Every live actor's name text.
  std::unordered_map<script::ObjId, std::string, script::IdHash> actor_names;
  std::optional<script::EntryIndex> saved_object_class;
  // The saved non-actor objects in ordinal order, and each one's ordinal.
  std::vector<script::ObjId> objects;
  std::unordered_map<script::ObjId, std::uint32_t, script::IdHash> ordinals;
};

SavedObjectRef saved_object_ref_of(script::Vm& vm, SaveRefs& refs,
                                   std::optional<script::ObjId> object);
SavedValue value_to_saved_value(script::Vm& vm, SaveRefs& refs, const script::Value& value);
SavedValueList values_to_saved_values(script::Vm& vm, SaveRefs& refs,
                                      const std::vector<script::Value>& values);

// Name text to object while a save is applied: actors by name, re-created
// saved objects as "#<ordinal>".
using LoadNameMap = core::KeyedTextMap<script::ObjId>;
// "#<ordinal>": the load name of a re-created saved object.
std::string saved_object_key(std::uint32_t ordinal);

// A saved reference read back: an object, no object, or a failure.
struct ResolvedRef {
  bool failed = false;
  std::optional<script::ObjId> object;
};
ResolvedRef resolve_saved_object_ref(script::Vm& vm, const LoadNameMap& names,
                                     const SavedObjectRef& ref);
// Nothing when a reference in it (at any depth) fails.
std::optional<script::Value> saved_value_to_value(script::Vm& vm, const LoadNameMap& names,
                                                  const SavedValue& value);
// Nothing as soon as one element fails.
std::optional<std::vector<script::Value>> saved_values_to_values(script::Vm& vm,
                                                                 const LoadNameMap& names,
                                                                 const SavedValueList& values);

}  // namespace qv7::world
