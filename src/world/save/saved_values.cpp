/*
 * Converts script values to the form a save holds and back again. Saving walks structs and arrays
 * recursively, charges each value against the script memory budget, and replaces object references
 * with an actor name, a package export or an ordinal. SaveRefs carries the state shared by a whole
 * save: objects reached for the first time are appended to it, and its user must go on converting
 * that list until it stops growing. Loading resolves references through a name map that has to be
 * complete beforehand, and reports an unresolvable one as no value.
 */
#include "world/save/saved_values.h"

#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include "package/set.h"
#include "script/objects.h"
#include "script/vm.h"

namespace qv7::world {
namespace {

using script::ObjId;
using script::Value;
using script::ValueTag;

// Whether the save may take `bytes` more for one saved value (counted when
// it may).
bool saved_room(SaveRefs& refs, std::uint64_t bytes) {
  // The flag is never cleared here: after one value that does not fit, smaller ones are refused
  // too, so the save fails as a whole rather than with gaps.
  if (!refs.over_budget && !script::script_memory_fits(bytes)) refs.over_budget = true;
  if (refs.over_budget) return false;
  refs.charge.count(static_cast<std::int64_t>(bytes));
  return true;
}

// What a value's saved form takes beside the SavedValue itself: its texts,
// and for a list its elements.
std::uint64_t saved_bytes(script::Vm& vm, const Value& value) {
  // Strings count one byte beyond their length, so the Str "Door" adds 5. A struct of three
  // members adds three times sizeof(SavedValue), charged before saved_members reserves that room.
  switch (value.tag()) {
    case ValueTag::Name:
      return vm.db.name_text_or_bad(value.as_name()).size() + 1;
    case ValueTag::Str: return value.as_str().size() + 1;
    case ValueTag::Struct: return value.member_count() * sizeof(SavedValue);
    case ValueTag::Array: return value.as_array().size() * sizeof(SavedValue);
    case ValueTag::Delegate:
      return vm.db.name_text_or_bad(value.delegate_function()).size() + 1;
    default: return 0;
  }
}

SavedValueList saved_members(script::Vm& vm, SaveRefs& refs, const Value& value) {
  SavedValueList members;
  members.reserve(value.member_count());
  for (std::size_t i = 0; i < value.member_count(); ++i) {
    value.visit_member(
        i, [&](const Value& member) { members.push_back(value_to_saved_value(vm, refs, member)); });
  }
  return members;
}

}  // namespace

// Ordinal 3 gives "#3". The loader registers created objects under this key and
// resolve_saved_object_ref looks them up by it, so both must go through this function.
std::string saved_object_key(std::uint32_t ordinal) { return fmt::format("#{}", ordinal); }

SavedObjectRef saved_object_ref_of(script::Vm& vm, SaveRefs& refs, std::optional<ObjId> object) {
  if (!object) return SavedObjectRef::none();
  // Tested before the export key, so an actor that also has one is saved by name and resolves to
  // the loaded level's actor.
  if (auto named = refs.actor_names.find(*object); named != refs.actor_names.end()) {
    return SavedObjectRef::actor(named->second);
  }
  const script::ScriptObject& record = vm.db.objects.at(*object);
  if (record.export_key) {
    return SavedObjectRef::package(std::string(record.export_key->package_name()),
                                   record.export_key->export_index);
  }
  // Unsaveable differs from none: on loading, none sets the slot to None, while unsaveable makes
  // the conversion fail and the slot keeps its content. Without a saved_object_class, every object
  // that gets this far is unsaveable.
  if (record.destroyed || !record.is_live() || !record.class_entry || !refs.saved_object_class ||
      !script::entry_is_a(vm.db, *refs.saved_object_class, *record.class_entry)) {
    return SavedObjectRef::unsaveable();
  }
  // The ordinal must equal the object's index in refs.objects. With two objects listed, a new one
  // gets 2 and is pushed at index 2; a second reference to it finds 2 and adds nothing. Its values
  // are not converted here, so objects that refer to each other cause no endless recursion.
  auto [entry, added] =
      refs.ordinals.try_emplace(*object, static_cast<std::uint32_t>(refs.objects.size()));
  if (added) refs.objects.push_back(*object);
  return SavedObjectRef::saved(entry->second);
}

SavedValue value_to_saved_value(script::Vm& vm, SaveRefs& refs, const Value& value) {
  // Charged before anything is built. A refused value becomes an empty one, which keeps the list's
  // length; over_budget tells the writer to drop the save.
  if (!saved_room(refs, sizeof(SavedValue) + saved_bytes(vm, value))) return {std::monostate{}};
  switch (value.tag()) {
    case ValueTag::Empty: return {std::monostate{}};
    case ValueTag::Byte: return {value.as_byte()};
    case ValueTag::Int: return {value.as_int()};
    case ValueTag::Bool: return {value.as_bool()};
    case ValueTag::Float: return {value.as_float()};
    case ValueTag::Name:
      return {SavedName{std::string(vm.db.name_text_or_bad(value.as_name()))}};
    case ValueTag::Str: return {value.as_str()};
    case ValueTag::Object: return {saved_object_ref_of(vm, refs, value.as_object())};
    case ValueTag::Struct: return {SavedStruct{saved_members(vm, refs, value)}};
    case ValueTag::Array: return {SavedArray{values_to_saved_values(vm, refs, value.as_array())}};
    case ValueTag::Delegate: {
      SavedObjectRef object = saved_object_ref_of(vm, refs, value.delegate_object());
      return {SavedDelegate{std::move(object),
                            std::string(vm.db.name_text_or_bad(value.delegate_function()))}};
    }
  }
  return {std::monostate{}};
}

// Gives one entry per value in the same order, which loading relies on when it matches slots by
// position.
SavedValueList values_to_saved_values(script::Vm& vm, SaveRefs& refs,
                                      const std::vector<Value>& values) {
  SavedValueList saved;
  saved.reserve(values.size());
  for (const Value& value : values) saved.push_back(value_to_saved_value(vm, refs, value));
  return saved;
}

ResolvedRef resolve_saved_object_ref(script::Vm& vm, const LoadNameMap& names,
                                     const SavedObjectRef& ref) {
  // An unknown name is not a failure: it gives no object with failed false, so the slot is set to
  // None.
  const auto by_name = [&](const std::string& name) {
    auto found = names.find(name);
    return ResolvedRef{false, found == names.end() ? std::nullopt
                                                   : std::optional<ObjId>(found->second)};
  };
  switch (ref.kind) {
    case SavedRefKind::None: return {};
    case SavedRefKind::Actor: return by_name(ref.name);
    case SavedRefKind::Saved: return by_name(saved_object_key(ref.number));
    case SavedRefKind::Unsaveable: return {true, std::nullopt};
    case SavedRefKind::Package: {
      auto package = package::package_set_load(vm.db.packages(), ref.name);
      // The export index is checked against the package as it is now: with 10 exports, 9 is the
      // last accepted and 10 fails.
      if (!package || ref.number >= (*package)->exports.size()) return {true, std::nullopt};
      return {false, vm.db.object_for_export(**package, ref.number)};
    }
  }
  return {true, std::nullopt};
}

std::optional<Value> saved_value_to_value(script::Vm& vm, const LoadNameMap& names,
                                          const SavedValue& value) {
  return std::visit(
      [&](const auto& payload) -> std::optional<Value> {
        using P = std::decay_t<decltype(payload)>;
        if constexpr (std::is_same_v<P, std::monostate>) {
          return Value();
        } else if constexpr (std::is_same_v<P, std::uint8_t>) {
          return Value::of_byte(payload);
        } else if constexpr (std::is_same_v<P, std::int32_t>) {
          return Value::of_int(payload);
        } else if constexpr (std::is_same_v<P, bool>) {
          return Value::of_bool(payload);
        } else if constexpr (std::is_same_v<P, float>) {
          return Value::of_float(payload);
        } else if constexpr (std::is_same_v<P, SavedName>) {
          return Value::of_name(vm.db.intern_name(payload.text));
        } else if constexpr (std::is_same_v<P, std::string>) {
          return Value::of_str(payload);
        } else if constexpr (std::is_same_v<P, SavedObjectRef>) {
          const ResolvedRef resolved = resolve_saved_object_ref(vm, names, payload);
          if (resolved.failed) return std::nullopt;
          return Value::of_object(resolved.object);
        } else if constexpr (std::is_same_v<P, SavedStruct>) {
          auto members = saved_values_to_values(vm, names, payload.members);
          if (!members) return std::nullopt;
          return Value::of_struct(std::move(*members));
        } else if constexpr (std::is_same_v<P, SavedArray>) {
          // One element that fails makes the whole array fail, at any depth. If the second of
          // three references cannot be resolved, the slot keeps its entire present array rather
          // than a shortened one.
          auto elements = saved_values_to_values(vm, names, payload.elements);
          if (!elements) return std::nullopt;
          return Value::of_array(std::move(*elements));
        } else {
          // A payload type added to the variant without a branch above stops the build here
          // instead of being treated as a delegate.
          static_assert(std::is_same_v<P, SavedDelegate>);
          const ResolvedRef resolved = resolve_saved_object_ref(vm, names, payload.object);
          if (resolved.failed) return std::nullopt;
          return Value::of_delegate(resolved.object, vm.db.intern_name(payload.function));
        }
      },
      value.payload);
}

std::optional<std::vector<Value>> saved_values_to_values(script::Vm& vm, const LoadNameMap& names,
                                                         const SavedValueList& values) {
  std::vector<Value> out;
  out.reserve(values.size());
  for (const SavedValue& saved : values) {
    std::optional<Value> value = saved_value_to_value(vm, names, saved);
    if (!value) return std::nullopt;
    out.push_back(std::move(*value));
  }
  return out;
}

}  // namespace qv7::world
