/*
 * Checks two natives that answer questions about class ancestry by climbing from a class through
 * its super links. IsA starts from the calling object and looks for a class name, while
 * ClassIsChildOf takes two objects and compares their classes. Missing, none, out-of-range or
 * wrongly typed input is expected to give false, not an error.
 */
#include <gtest/gtest.h>

#include "test_vm.h"

namespace qv7::script {
namespace {

using test_vm::add_test_object;
using test_vm::call_native;
using test_vm::kTestActorClass;
using test_vm::kTestObjectClass;
using test_vm::kTestPawnClass;
using test_vm::make_test_vm;
using test_vm::show;

TEST(ClassNatives, IsAWalksTheCallersClassChain) {
  Vm vm = make_test_vm();
  const ObjId pawn = add_test_object(vm, kTestPawnClass);
  const ObjId plain = add_test_object(vm, kTestObjectClass);
  // find_name gives an optional that is dereferenced unchecked, so the test VM must already hold
  // both names. The lower-case pawn also shows that the class name matches whatever its ASCII
  // case.
  const Value actor_name = Value::of_name(*vm.db.find_name("Actor"));
  const Value pawn_name = Value::of_name(*vm.db.find_name("pawn"));
  // Interned so that a valid name exists which no class on the chain carries.
  const Value unknown = Value::of_name(vm.db.intern_name("Weapon"));
  struct Case {
    std::optional<ObjId> self;
    std::vector<Value> args;
    bool expected;
  };
  const Case cases[] = {
      {pawn, {actor_name}, true},
      {pawn, {pawn_name}, true},
      {pawn, {unknown}, false},
      {plain, {actor_name}, false},
      {std::nullopt, {actor_name}, false},
      {ObjId{77}, {actor_name}, false},         // beyond the table
      {pawn, {Value::of_str("Actor")}, false},  // not a Name: reads as None
      {pawn, {}, false},
  };
  for (const Case& c : cases) {
    std::vector<Value> args = c.args;
    EXPECT_EQ(show(call_native(vm, "Object.IsA", args, c.self)), show(Value::of_bool(c.expected)))
        << (c.self ? c.self->index : 999);
  }
}

TEST(ClassNatives, ClassIsChildOfComparesTheClassesObjectsStandFor) {
  Vm vm = make_test_vm();
  const Value object = Value::of_object(add_test_object(vm, kTestObjectClass));
  const Value actor = Value::of_object(add_test_object(vm, kTestActorClass));
  const Value pawn = Value::of_object(add_test_object(vm, kTestPawnClass));
  const Value none = Value::none_object();
  struct Case {
    std::vector<Value> args;
    bool expected;
  };
  // The first argument's class is climbed and the second's is looked for, so swapping pawn and
  // actor turns true into false. A class counts as a child of itself.
  const Case cases[] = {
      {{pawn, actor}, true},
      {{pawn, object}, true},
      {{actor, actor}, true},
      {{actor, pawn}, false},
      {{none, actor}, false},
      {{pawn, none}, false},
      {{Value::of_object(ObjId{50}), actor}, false},
      {{Value::of_int(1), actor}, false},
      {{pawn}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(show(call_native(vm, "Object.ClassIsChildOf", std::vector<Value>(c.args))),
              show(Value::of_bool(c.expected)))
        << show(Value::of_array(c.args));
  }
}

// A broken package could make a class its own ancestor; the walk still ends.
TEST(ClassNatives, LoopingSuperChainEnds) {
  Vm vm = make_test_vm();
  // Pawn's chain reaches Object, so pointing Object back at Pawn closes a ring with no end.
  vm.db.entry(kTestObjectClass).super_entry = kTestPawnClass;
  const Value pawn = Value::of_object(add_test_object(vm, kTestPawnClass));
  const Value weapon = Value::of_name(vm.db.intern_name("Weapon"));
  const Value other = Value::of_object(
      add_test_object(vm, test_vm::add_test_entry(vm.db, "Other", EntryKind::Class)));
  // Neither Weapon nor Other lies on the ring, so no match can stop the walk early.
  EXPECT_EQ(show(call_native(vm, "Object.IsA", {weapon}, pawn.as_object())), "Bool(false)");
  EXPECT_EQ(show(call_native(vm, "Object.ClassIsChildOf", {pawn, other})), "Bool(false)");
}

}  // namespace
}  // namespace qv7::script
