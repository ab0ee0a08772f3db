// Places over assembled bytecode: static-array elements (with the bounds
// clamp), dynamic arrays (growth, length, insert, remove and the length
// limit), struct members, class defaults and properties without an object.

#include "script/place.h"

#include <gtest/gtest.h>

#include "script/value_debug.h"
#include "script_game.h"

namespace qv7::script::test {
namespace {

std::vector<Value> ints(std::initializer_list<int> values) {
  std::vector<Value> out;
  for (int v : values) out.push_back(Value::of_int(v));
  return out;
}

// Each kind of place gets a small script function that reads or writes it on one spawned object.
// Tests set a property directly, call the function by name and compare the property afterwards, so
// both the stored value and the script log can be checked.
class Places : public ::testing::Test {
 protected:
  // All functions have to be assembled before load(), and the object is spawned from the loaded
  // class.
  void SetUp() override {
    testing::PackageBuilder& b = g.w.builder();
    // Script code names a struct member by an object reference, so Y is imported as a
    // FloatProperty whose outer is the vector struct.
    const ObjRef y = b.add_import({.class_package = b.name("Core"),
                                   .class_name = b.name("FloatProperty"),
                                   .outer = g.vector,
                                   .name = b.name("Y")});
    // An assignment takes the place first and the value last; within an element place the index
    // comes before the array.
    two("SetItem", [&](auto& s, ObjRef i, ObjRef v) {
      s.let().dyn_array_element().local(i).instance(g.items).local(v);
    });
    two("SetSlot", [&](auto& s, ObjRef i, ObjRef v) {
      s.let().array_element().local(i).instance(g.slots).local(v);
    });
    two("GetSlot", [&](auto& s, ObjRef i, ObjRef) {
      s.return_().array_element().local(i).instance(g.slots);
    });
    two("SetLength", [&](auto& s, ObjRef i, ObjRef) {
      s.let().dyn_array_length().instance(g.items).local(i);
    });
    two("Insert", [&](auto& s, ObjRef i, ObjRef v) {
      s.dyn_array_insert().instance(g.items).local(i).local(v);
    });
    two("Remove", [&](auto& s, ObjRef i, ObjRef v) {
      s.dyn_array_remove().instance(g.items).local(i).local(v);
    });
    // One function covers two cases: the length of Items goes into Health, and the length of the
    // Int parameter is returned.
    two("Length", [&](auto& s, ObjRef i, ObjRef) {
      s.let().instance(g.health).dyn_array_length().instance(g.items);
      s.return_().dyn_array_length().local(i);  // an Int variable has length 0
    });
    two("SetY", [&](auto& s, ObjRef, ObjRef v) {
      s.let().struct_member(y).instance(g.pos).local(v);
    });
    two("SetHealth", [&](auto& s, ObjRef, ObjRef v) { s.let().instance(g.health).local(v); });
    two("SetDefault", [&](auto& s, ObjRef, ObjRef v) { s.let().default_var(g.health).local(v); });
    g.load();
    self = g.spawn();
  }
  // A function F(I Int, V Int) returning Int, its untyped V keeping any kind.
  void two(const std::string& name,
           const std::function<void(BytecodeAssembler&, ObjRef, ObjRef)>& write) {
    // V and the return value are declared Str whatever the test passes, so one signature serves
    // Int, Float and Str values alike.
    const ObjRef f = g.function({.name = name});
    const ObjRef i = g.member(f, testing::param("I", T::Int));
    const ObjRef v = g.member(f, testing::param("V", T::Str));
    g.member(f, testing::ret(T::Str));
    g.body(f, [&](BytecodeAssembler& s) { write(s, i, v); });
  }
  // Runs the function on `self`. A script error is recorded as a test failure and a default Value
  // is returned, so the test goes on to its other checks.
  Value call(const std::string& name, int i, Value v = Value()) {
    NativeResult r = g.call(name, {Value::of_int(i), std::move(v)}, self);
    if (!r.ok()) {
      ADD_FAILURE() << name << ": " << r.error().text();
      return Value();
    }
    return *r;
  }
  std::string items() { return debug_text(g.property(self, "Items")); }

  ScriptGame g;
  ObjId self;
};

TEST_F(Places, StaticArrayElementsAreConsecutiveSlotsHeldToTheDeclaredSize) {
  // Slots has 4 elements: index 2 is in range, -1 is held to 0 and 9 is held to 3.
  call("SetSlot", 2, Value::of_int(7));
  call("SetSlot", -1, Value::of_int(5));
  call("SetSlot", 9, Value::of_int(8));
  EXPECT_EQ(debug_text(g.property(self, "Slots", 0)), debug_text(Value::of_int(5)));
  EXPECT_EQ(debug_text(g.property(self, "Slots", 2)), debug_text(Value::of_int(7)));
  EXPECT_EQ(debug_text(g.property(self, "Slots", 3)), debug_text(Value::of_int(8)));
  // The property after the array is untouched, so the write at 9 did not run into the next slots.
  EXPECT_EQ(debug_text(g.property(self, "AfterSlots")), debug_text(Value::of_int(0)));
  EXPECT_EQ(debug_text(call("GetSlot", 100)), debug_text(Value::of_int(8)));
  // Only indexes past the end are logged. The write at -1 is clamped without a message, and the
  // read at 100 is logged like a write.
  const std::vector<std::string> expected = {
      "array index 9 out of bounds for Slots (size 4)",
      "array index 100 out of bounds for Slots (size 4)",
  };
  EXPECT_EQ(g.vm->script_log, expected);
}

TEST_F(Places, DynamicArraysGrowWithZerosShapedLikeTheirFirstElement) {
  struct Case {
    std::vector<Value> before;
    int index;
    std::vector<Value> after;
  };
  // An empty array has no first element to take a shape from, so the five elements before index 5
  // stay Empty.
  std::vector<Value> empties(5);
  empties.push_back(Value::of_str("v"));
  std::vector<Value> first = ints({1, 2});
  // A negative index writes element 0 and does not grow the array.
  first[0] = Value::of_str("v");
  // Writing index 5 of a two-element array makes it six long: elements 2 to 4 become Int 0, like
  // the first element, and the last takes the value.
  const std::vector<Case> cases = {
      {ints({1, 2}), 5, {Value::of_int(1), Value::of_int(2), Value::of_int(0), Value::of_int(0),
                         Value::of_int(0), Value::of_str("v")}},
      {{}, 5, empties},
      {ints({1, 2}), -3, first},
  };
  for (const Case& c : cases) {
    g.property(self, "Items") = Value::of_array(c.before);
    call("SetItem", c.index, Value::of_str("v"));
    EXPECT_EQ(items(), debug_text(Value::of_array(c.after))) << c.index;
  }
  // Structs grow with structs of zeros shaped like the first one's members.
  g.property(self, "Items") = Value::of_array(
      {Value::of_struct({Value::of_str("a"), Value::of_array(ints({1})), Value::of_float(2)})});
  // The write at 2 grows the array from one to three elements. The last is replaced by the Int, so
  // the filler to look at is element 1.
  call("SetItem", 2, Value::of_int(0));
  const std::vector<Value>& grown = g.property(self, "Items").as_array();
  ASSERT_EQ(grown.size(), 3u);
  EXPECT_EQ(debug_text(grown[1]), debug_text(Value::of_struct({Value::of_str(""),
                                                               Value::of_array({}),
                                                               Value::of_float(0)})));
}

TEST_F(Places, LengthInsertAndRemove) {
  struct Case {
    std::string function;
    std::vector<Value> before;
    int i;
    int v;
    std::vector<Value> after;
  };
  // A negative length empties the array. Inserting past the end appends: index 10 in three
  // elements gives five, not twelve. Removing more than is left stops at the end, so index 1 with
  // count 5 leaves one element. An index equal to the length or a negative count removes nothing.
  const std::vector<Case> cases = {
      {"SetLength", ints({1, 2, 3}), 5, 0, ints({1, 2, 3, 0, 0})},
      {"SetLength", ints({1, 2, 3}), -1, 0, {}},
      {"SetLength", {}, 2, 0, {Value(), Value()}},
      {"Insert", ints({1, 2, 3}), 10, 2, ints({1, 2, 3, 0, 0})},
      {"Insert", ints({1, 2, 3}), 1, 1, ints({1, 0, 2, 3})},
      {"Remove", ints({1, 2, 3}), 1, 5, ints({1})},
      {"Remove", ints({1, 2, 3}), 3, 1, ints({1, 2, 3})},
      {"Remove", ints({1, 2, 3}), 0, -2, ints({1, 2, 3})},
  };
  for (const Case& c : cases) {
    g.property(self, "Items") = Value::of_array(c.before);
    call(c.function, c.i, Value::of_int(c.v));
    EXPECT_EQ(items(), debug_text(Value::of_array(c.after))) << c.function << " " << c.i;
  }
  g.property(self, "Items") = Value::of_array(ints({4, 5}));
  // The 9 is the value of the Int parameter; a variable that is no array has length 0 whatever it
  // holds. Health receives the real length, 2.
  EXPECT_EQ(debug_text(call("Length", 9)), debug_text(Value::of_int(0)));
  EXPECT_EQ(debug_text(g.property(self, "Health")), debug_text(Value::of_int(2)));
  // None of the adjusted indexes, lengths and counts above leaves a message, unlike an index past
  // the end of a static array.
  EXPECT_TRUE(g.vm->script_log.empty());
}

TEST_F(Places, NoArrayGrowsPastTheLimit) {
  constexpr int kLimit = 1'048'576;
  g.property(self, "Items") = Value::of_array(ints({1}));
  // All three calls ask for 1048577 elements, one too many: index 1048576 needs that index plus
  // one, and the insert adds 1048576 to the one already there. Each is refused as a whole and
  // logged, and the array keeps its single element.
  call("SetItem", kLimit, Value::of_int(1));
  call("SetLength", kLimit + 1);
  call("Insert", 0, Value::of_int(kLimit));
  EXPECT_EQ(items(), debug_text(Value::of_array(ints({1}))));
  ASSERT_EQ(g.vm->script_log.size(), 3u);
  EXPECT_EQ(g.vm->script_log[0],
            "Thing.SetItem: dynamic array of 1048577 elements refused (limit 1048576)");
  // Right at the limit is allowed.
  call("SetLength", kLimit);
  EXPECT_EQ(g.property(self, "Items").as_array().size(), static_cast<std::size_t>(kLimit));
}

TEST_F(Places, StructMembersDefaultsAndMissingObjects) {
  // Only Y changes; X and Z keep their zeros.
  call("SetY", 0, Value::of_float(2.5f));
  EXPECT_EQ(debug_text(g.property(self, "Pos")), debug_text(Value::vector(0, 2.5f, 0)));

  // Assigning a Str over an Int leaves a Str.
  call("SetHealth", 0, Value::of_str("x"));
  EXPECT_EQ(debug_text(g.property(self, "Health")), debug_text(Value::of_str("x")));

  // Without an object nothing is stored and nothing logged.
  ASSERT_TRUE(g.call("SetHealth", {Value::of_int(0), Value::of_int(3)}).ok());
  EXPECT_TRUE(g.vm->script_log.empty());

  // A default place changes the class's defaults for objects made later.
  call("SetDefault", 0, Value::of_int(9));
  // "Later" is spawned after the change and starts with 9, while `self` was made before it and
  // keeps its own value.
  EXPECT_EQ(debug_text(g.property(g.spawn("Later"), "Health")), debug_text(Value::of_int(9)));
  EXPECT_EQ(debug_text(g.property(self, "Health")), debug_text(Value::of_str("x")));
}

// Zeroing keeps the kind of each member and the number of members, but an array becomes empty
// instead of keeping zeroed elements. Names turn into the None name, and a delegate loses both its
// object and its function name.
TEST(PlaceValues, ZeroValueLikeKeepsTheShape) {
  const Value model = Value::of_struct({Value::of_str("a"), Value::of_array(ints({1})),
                                        Value::of_float(2), Value::of_name(Name{3}),
                                        Value::of_delegate(ObjId{1}, Name{2})});
  EXPECT_EQ(debug_text(zero_value_like(model)),
            debug_text(Value::of_struct({Value::of_str(""), Value::of_array({}),
                                         Value::of_float(0), Value::of_name(kNoneName),
                                         Value::of_delegate(std::nullopt, kNoneName)})));
}

}  // namespace
}  // namespace qv7::script::test
