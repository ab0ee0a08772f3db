#pragma once
// A real runtime context over a small class database built in memory (no
// packages): the classes Object, Actor (a subclass of Object) and Pawn (a
// subclass of Actor). Natives are called through the context's registry by
// name, as the interpreter calls them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "script/class_db.h"
#include "script/native_fn.h"
#include "script/value.h"
#include "script/vm.h"

namespace qv7::script::test_vm {

// The package set every test database is opened over; it holds no files.
package::PackageSet& empty_package_set();

// An empty database over the empty package set.
ClassDb empty_test_db();

// Appends an entry with a name, a kind and optionally a super entry.
EntryIndex add_test_entry(ClassDb& db, std::string_view name, EntryKind kind,
                          std::optional<EntryIndex> super_entry = std::nullopt);

// The classes of make_test_vm's database, by entry index.
inline constexpr EntryIndex kTestObjectClass = 0;
inline constexpr EntryIndex kTestActorClass = 1;
inline constexpr EntryIndex kTestPawnClass = 2;

// A context over Object, Actor and Pawn.
Vm make_test_vm();

// Appends a live object of the class to the context's object table.
ObjId add_test_object(Vm& vm, EntryIndex class_entry, std::string_view name = "Thing");

// The registered plain native of that full name (any letter case); null
// when none is registered.
NativeFn find_native(Vm& vm, std::string_view name);

// Calls the native through the registry; a missing native or an error fails
// the test and gives Empty.
Value call_native(Vm& vm, std::string_view name, std::vector<Value>& args,
                  std::optional<ObjId> self = std::nullopt);
Value call_native(Vm& vm, std::string_view name, std::vector<Value>&& args,
                  std::optional<ObjId> self = std::nullopt);

// Debug text of a value, for comparing results exactly (floats in their
// shortest round-trip form, NaN included).
std::string show(const Value& v);

// Short value makers for the native call tables.
inline Value I(std::int32_t v) { return Value::of_int(v); }
inline Value F(float v) { return Value::of_float(v); }
inline Value B(bool v) { return Value::of_bool(v); }
inline Value Y(std::uint8_t v) { return Value::of_byte(v); }
inline Value S(std::string v) { return Value::of_str(std::move(v)); }
inline Value V(float x, float y, float z) { return Value::vector(x, y, z); }
inline Value R(std::int32_t p, std::int32_t y, std::int32_t r) { return Value::rotator(p, y, r); }

// One native call and the result it must give.
struct NativeCase {
  const char* native;
  std::vector<Value> args;
  Value result;
};

// Runs each case on its own fresh context.
void expect_native_cases(const std::vector<NativeCase>& cases);
// Runs every case on one context, in order.
void expect_native_cases(Vm& vm, const std::vector<NativeCase>& cases);

// One call of a native that writes its first argument: the result it must
// give and the value it must leave there (none: the result itself).
struct AssignmentCase {
  const char* native;
  std::vector<Value> args;
  Value result;
  std::optional<Value> written = std::nullopt;
};

// Runs each case on its own fresh context.
void expect_assignment_cases(const std::vector<AssignmentCase>& cases);

}  // namespace qv7::script::test_vm
