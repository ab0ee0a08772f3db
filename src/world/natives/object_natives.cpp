#include "world/natives/object_natives.h"

#include <fmt/format.h>

#include "core/localize.h"
#include "script/joined_text.h"
#include "script/memory_budget.h"
#include "script/native_args.h"
#include "script/object_table.h"
#include "script/objects.h"
#include "script/script_text.h"
#include "script/vm.h"
#include "script/vm_access.h"
#include "world/config/property_text.h"
#include "world/lib/class_path.h"
#include "world/lib/property_access.h"
#include "world/lib/world.h"
#include "world/lib/world_access.h"
#include "world/save/console_executor.h"

namespace qv7::world {
namespace {

using script::NativeResult;
using script::Value;
using script::ValueTag;

const std::string& text_arg(std::span<Value> args, std::size_t i) {
  return script::arg_str(script::native_arg(args, i));
}

// The record of the object's property whose name is already known; never
// interns, so a name no package ever used stays out of the name table.
const script::PropertyRecord* known_property(script::Vm& vm, script::ObjId object,
                                             script::NameText name) {
  const std::optional<script::EntryIndex> cls = vm.db.objects.at(object).class_entry;
  if (!cls) return nullptr;
  const std::optional<script::Name> interned = vm.db.find_name(name);
  if (!interned) return nullptr;
  // Null as well when the class has no such property. The pointer leads into the class entries, so
  // it must be used or copied before anything can load a class.
  return vm.db.entry_property(*cls, *interned);
}

}  // namespace

std::string property_text(script::Vm& vm, const Value& value) {
  switch (value.tag()) {
    // std::to_string gives the number, not a character: a Byte of 65 becomes "65".
    case ValueTag::Byte: return std::to_string(value.as_byte());
    case ValueTag::Int: return std::to_string(value.as_int());
    case ValueTag::Bool: return value.as_bool() ? "True" : "False";
    case ValueTag::Float: return script::float_to_text(value.as_float());
    case ValueTag::Name: return std::string(vm.db.name_text_or_bad(value.as_name()));
    case ValueTag::Str: return value.as_str();
    case ValueTag::Object:
      // A reference that does not resolve to an existing object falls through to the empty text,
      // so object_name gets a resolved id only.
      if (const std::optional<script::ObjId> id = existing_object(vm, value.as_object())) {
        return script::object_name(vm.db, *id);
      }
      return {};
    default: return {};
  }
}

NativeResult native_set_property_text(script::Vm& vm, std::optional<script::ObjId> self,
                                      std::span<Value> args) {
  QV7_TRY_VOID(require_world(vm));
  if (!self) return Value();
  const std::string& name = text_arg(args, 0);
  const script::PropertyRecord* record = known_property(vm, *self, name);
  if (!record) return Value();
  // Copied: parsing may load classes, which moves the class entries.
  const script::PropertyRecord property = *record;
  // Kept apart from the parse result, because an empty result alone cannot tell a text that does
  // not parse, which is ignored, from one that ran out of memory budget, which fails the call.
  bool over_budget = false;
  std::optional<Value> parsed = parse_property_text(vm, property, text_arg(args, 1), &over_budget);
  if (over_budget) return core::Err{script::script_memory_limit_error("Object.SetPropertyText")};
  // A text that did not parse leaves the property at its old value.
  if (parsed) set_property(vm, *self, name, std::move(*parsed));
  return Value();
}

NativeResult native_get_property_text(script::Vm& vm, std::optional<script::ObjId> self,
                                      std::span<Value> args) {
  QV7_TRY_VOID(require_world(vm));
  if (!self) return Value::of_str({});
  const std::string& name = text_arg(args, 0);
  // Asked first so that property_ref is reached only for a property the class really has.
  if (!known_property(vm, *self, name)) return Value::of_str({});
  return Value::of_str(property_text(vm, property_ref(vm, *self, name)));
}

NativeResult native_copy(script::Vm& vm, std::optional<script::ObjId> self, std::span<Value>) {
  QV7_TRY_VOID(require_world(vm));
  if (!self) return Value::none_object();
  const script::ScriptObject& original = vm.db.objects.at(*self);
  const std::vector<Value>* values = original.live_values();
  // No live values, no class or no room for one more object all answer None, whereas going over
  // the memory limit below is an error.
  if (!values || !original.class_entry || !script::room_for_script_object(vm, "Copy")) {
    return Value::none_object();
  }
  if (!script::script_memory_fits(script::copy_charge(*values))) {
    return core::Err{script::script_memory_limit_error("Object.Copy")};
  }
  std::vector<Value> copied;
  copied.reserve(values->size());
  // The clones keep the order and number of the originals, so each value stays in the slot that
  // the shared class expects.
  for (const Value& v : *values) copied.push_back(clone_value(v));
  // Name and class are taken out before the push: `original` refers into the object table that the
  // push adds to, and nothing should be read through it after that.
  const script::Name name = original.name;
  const script::EntryIndex cls = *original.class_entry;
  return Value::of_object(
      script::push_prepared_object(vm.db.objects, name, cls, std::move(copied)));
}

NativeResult native_dynamic_load_object(script::Vm& vm, std::optional<script::ObjId>,
                                        std::span<Value> args) {
  QV7_TRY_VOID(require_world(vm));
  const std::string path = text_arg(args, 0);
  // Stays empty when the second argument is no existing object or an object that stands for no
  // class; the load then gets no class name.
  std::optional<std::string> class_name;
  if (const std::optional<script::ObjId> cls = existing_object(vm, script::object_arg(args, 1))) {
    if (const std::optional<script::EntryIndex> stands_for =
            vm.db.objects.at(*cls).class_entry_payload()) {
      class_name = std::string(vm.db.name_text_or_bad(vm.db.entry(*stands_for).name));
    }
  }
  const std::optional<script::ObjId> found = load_class_by_path(vm, path, class_name);
  if (!found) {
    // The third argument only silences the log line; the answer is None either way.
    if (!script::bool_arg(args, 2)) {
      script::push_script_log(vm, fmt::format("DynamicLoadObject: {} not found", path));
    }
    return Value::none_object();
  }
  (void)script::instantiate_object(vm.db, *found, vm.actor_class);
  return Value::of_object(found);
}

NativeResult native_localize(script::Vm& vm, std::optional<script::ObjId>,
                             std::span<Value> args) {
  QV7_TRY(World * world, checked_world(vm));
  const std::string& section = text_arg(args, 0);
  const std::string& key = text_arg(args, 1);
  const std::string& package = text_arg(args, 2);
  // The script passes section, key, package, while core::localize wants the package first. All
  // three are strings, so a swapped pair would still compile.
  if (std::optional<std::string> text = core::localize(world->config, package, section, key)) {
    return Value::of_str(std::move(*text));
  }
  // The stand-in holds all three arguments: fed its own result, it would
  // triple in length with every call.
  constexpr std::size_t kStandInMarks = 7;  // "<?", "?", ".", "." and "?>"
  // The exact length of the text built below. With language "int", package "Engine", section
  // "Menu" and key "Title" it is 7 + 3 + 6 + 4 + 5 = 25, the length of
  // "<?int?Engine.Menu.Title?>". A text of exactly the limit is still allowed.
  const std::size_t bytes = kStandInMarks + world->config.language.size() + package.size() +
                            section.size() + key.size();
  if (bytes > script::kMaxJoinedTextBytes) return core::Err{script::joined_text_too_long(bytes)};
  return Value::of_str(
      fmt::format("<?{}?{}.{}.{}?>", world->config.language, package, section, key));
}

NativeResult native_console_command(script::Vm& vm, std::optional<script::ObjId>,
                                    std::span<Value> args) {
  QV7_TRY_VOID(require_world(vm));
  // A command that fails ends the native here with its own error; otherwise the reply is moved
  // into the Str.
  QV7_TRY(std::string reply, execute_console_command(vm, text_arg(args, 0)));
  return Value::of_str(std::move(reply));
}

}  // namespace qv7::world
