#pragma once
// A runtime over real packages for tests that run script code: Core (with
// the interpreter natives) and a package "Pkg" holding the class Thing, to
// which a test adds functions with assembled bytecode before loading.
//
//   ScriptGame g;
//   ObjRef f = g.function({.name = "Two", .return_type = testing::ret(T::Int)});
//   g.body(f, [](BytecodeAssembler& a) { a.return_().int_const(2); });
//   g.load();
//   std::vector<Value> args;
//   NativeResult r = g.call("Two", args);

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "class_db_fixture.h"
#include "script/call.h"
#include "script/class_loading.h"
#include "script/objects.h"
#include "script/vm.h"
#include "support/bytecode_assembler.h"
#include "support/script_library.h"
#include "support/script_package.h"

namespace qv7::script::test {

using package::ObjRef;
using testing::BytecodeAssembler;
using testing::PropertySpec;
using T = testing::PropertyType;

// Native indices of the Core natives the tests call.
namespace native_index {
constexpr std::uint16_t kNot = 129;
constexpr std::uint16_t kAndAnd = 130;
constexpr std::uint16_t kOrOr = 132;
constexpr std::uint16_t kAdd = 146;
constexpr std::uint16_t kSubtract = 147;
constexpr std::uint16_t kLess = 150;
constexpr std::uint16_t kEqual = 154;
constexpr std::uint16_t kMultiply = 144;
constexpr std::uint16_t kPreIncrement = 163;
constexpr std::uint16_t kConcat = 112;
constexpr std::uint16_t kAddVector = 215;
constexpr std::uint16_t kMultiplyVectorFloat = 212;
}  // namespace native_index

class ScriptGame {
 public:
  ScriptGame() {
    for (const testing::NativeDecl& d : testing::interpreter_natives(core.vector)) {
      testing::add_native(core.writer, core.object, d);
    }
    object = testing::import_core_object(w);
    vector = testing::import_core_struct(w, "Vector");
    thing = w.add_class({.name = "Thing", .super = object});
    health = w.add_property(thing, {.name = "Health", .type = T::Int});
    items = w.add_property(thing, {.name = "Items", .type = T::Array,
                                   .inner = {PropertySpec{.name = "Items", .type = T::Int}}});
    slots = w.add_property(thing, {.name = "Slots", .type = T::Int, .array_dim = 4});
    after_slots = w.add_property(thing, {.name = "AfterSlots", .type = T::Int});
    pos = w.add_property(thing, {.name = "Pos", .type = T::Struct, .ref = vector});
    other = w.add_property(thing, {.name = "Other", .type = T::Object, .ref = thing});
    label = w.add_property(thing, {.name = "Label", .type = T::Str});
  }

  // A function of Thing; its bytecode comes later through `body`.
  ObjRef function(const testing::FunctionSpec& def) { return w.add_function(thing, def); }
  // A parameter, return value or local added to a function, in order.
  ObjRef member(ObjRef function, const PropertySpec& def) { return w.add_property(function, def); }
  void body(ObjRef owner, const std::function<void(BytecodeAssembler&)>& write) {
    BytecodeAssembler a = w.assembler();
    write(a);
    w.set_script(owner, a.finish());
  }

  Vm& load() {
    game.add("System/Core.u", core.writer.build());
    game.add("System/Pkg.u", w.build());
    ClassDb& db = game.open();
    index_all_exports(db);
    vm.emplace(vm_new(std::move(db)));
    const std::optional<EntryIndex> found = vm->db.find_class_by_name("Thing");
    if (!found) ADD_FAILURE() << "no class Thing";
    thing_entry = found.value_or(0);
    return *vm;
  }

  EntryIndex function_entry(const std::string& name) {
    const ClassDbEntry& cls = vm->db.entry(thing_entry);
    const auto f = cls.functions.find(vm->db.intern_name(name));
    if (f == cls.functions.end()) {
      ADD_FAILURE() << "no function " << name;
      return 0;
    }
    return f->second;
  }
  EntryIndex state_entry(const std::string& name) {
    const ClassDbEntry& cls = vm->db.entry(thing_entry);
    const auto s = cls.states.find(vm->db.intern_name(name));
    if (s == cls.states.end()) {
      ADD_FAILURE() << "no state " << name;
      return 0;
    }
    return s->second;
  }
  std::size_t slot(const std::string& property) {
    const PropertyRecord* r = vm->db.entry_property(thing_entry, vm->db.intern_name(property));
    if (!r) ADD_FAILURE() << "no property " << property;
    return r ? static_cast<std::size_t>(r->slot) : 0;
  }
  ObjId spawn(const std::string& name = "Thing0") {
    return new_object(vm->db, thing_entry, vm->db.intern_name(name));
  }
  Value& property(ObjId object, const std::string& name, std::size_t element = 0) {
    return vm->db.objects.at(object).live_values()->at(slot(name) + element);
  }

  NativeResult call(const std::string& name, std::vector<Value>& args,
                    std::optional<ObjId> self = std::nullopt) {
    return call_function(*vm, function_entry(name), self, args);
  }
  NativeResult call(const std::string& name, std::vector<Value>&& args = {},
                    std::optional<ObjId> self = std::nullopt) {
    return call(name, args, self);
  }

  testing::CoreLibrary core = testing::core_library();
  testing::ScriptPackageWriter w;
  GameDb game;
  std::optional<Vm> vm;
  EntryIndex thing_entry = 0;
  ObjRef object = 0, vector = 0, thing = 0;
  ObjRef health = 0, items = 0, slots = 0, after_slots = 0, pos = 0, other = 0, label = 0;
};

// A latent native for state code: the object starts a one-second sleep.
inline NativeResult start_wait(Vm& vm, std::optional<ObjId> self, std::span<Value>) {
  vm.latent_waits.insert_or_assign(*self, LatentWait{LatentWait::Sleep{1.0f}});
  return Value();
}

}  // namespace qv7::script::test
