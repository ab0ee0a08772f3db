/*
 * Builds an in-memory script context for tests and drives natives through it. A context starts
 * from an empty database, gets three classes in a fixed order and is handed to vm_new; the table
 * runners then look each native up by name, call it and compare results as debug text. Failures
 * are recorded without stopping the test, so later cases still run.
 */
#include "test_vm.h"

#include <gtest/gtest.h>

#include <memory>

#include "package/bytecode.h"
#include "script/native_registry.h"
#include "script/object_table.h"
#include "script/value_debug.h"

namespace qv7::script::test_vm {

package::PackageSet& empty_package_set() {
  static package::PackageSet set;
  return set;
}

ClassDb empty_test_db() { return ClassDb(empty_package_set()); }

EntryIndex add_test_entry(ClassDb& db, std::string_view name, EntryKind kind,
                          std::optional<EntryIndex> super_entry) {
  ClassDbEntry e;
  e.name = db.intern_name(name);
  e.kind = kind;
  e.super_entry = super_entry;
  e.script = std::make_shared<const std::vector<package::Token>>();
  return db.push_entry(std::move(e));
}

Vm make_test_vm() {
  ClassDb db = empty_test_db();
  const EntryIndex object = add_test_entry(db, "Object", EntryKind::Class);
  const EntryIndex actor = add_test_entry(db, "Actor", EntryKind::Class, object);
  const EntryIndex pawn = add_test_entry(db, "Pawn", EntryKind::Class, actor);
  // The constants are plain numbers, so these hold only while the entries are added in this order
  // to an empty database; each subclass also needs the index of its super first.
  EXPECT_EQ(object, kTestObjectClass);
  EXPECT_EQ(actor, kTestActorClass);
  EXPECT_EQ(pawn, kTestPawnClass);
  return vm_new(std::move(db));
}

ObjId add_test_object(Vm& vm, EntryIndex class_entry, std::string_view name) {
  return push_prepared_object(vm.db.objects, vm.db.intern_name(name), class_entry, {});
}

NativeFn find_native(Vm& vm, std::string_view name) {
  auto it = vm.plain_natives.find(native_key(name));
  return it == vm.plain_natives.end() ? nullptr : it->second;
}

Value call_native(Vm& vm, std::string_view name, std::vector<Value>& args,
                  std::optional<ObjId> self) {
  const NativeFn fn = find_native(vm, name);
  if (fn == nullptr) {
    ADD_FAILURE() << "no native " << name;
    return Value();
  }
  NativeResult r = fn(vm, self, args);
  if (!r.ok()) {
    ADD_FAILURE() << name << ": " << r.error().text();
    return Value();
  }
  return std::move(r).value();
}

Value call_native(Vm& vm, std::string_view name, std::vector<Value>&& args,
                  std::optional<ObjId> self) {
  // A named rvalue reference is an lvalue, so this reaches the other overload and not itself;
  // whatever the native writes into the arguments is lost with the temporary.
  return call_native(vm, name, args, self);
}

std::string show(const Value& v) { return debug_text(v); }

void expect_native_cases(Vm& vm, const std::vector<NativeCase>& cases) {
  for (const NativeCase& c : cases) {
    // The native gets a copy because it may write its arguments, and the failure message prints
    // the originals.
    std::vector<Value> args = c.args;
    EXPECT_EQ(show(call_native(vm, c.native, args)), show(c.result))
        << c.native << " with " << show(Value::of_array(c.args));
  }
}

void expect_native_cases(const std::vector<NativeCase>& cases) {
  for (const NativeCase& c : cases) {
    Vm vm = make_test_vm();
    expect_native_cases(vm, {c});
  }
}

void expect_assignment_cases(const std::vector<AssignmentCase>& cases) {
  for (const AssignmentCase& c : cases) {
    Vm vm = make_test_vm();
    std::vector<Value> args = c.args;
    EXPECT_EQ(show(call_native(vm, c.native, args)), show(c.result)) << c.native;
    // Reads the first argument after the call, so a case needs at least one.
    EXPECT_EQ(show(args[0]), show(c.written ? *c.written : c.result)) << c.native;
  }
}

}  // namespace qv7::script::test_vm
