// Calls of the core operators from script code give what the natives give
// when called through call_function: operands of the operator's own kinds
// (read in place or evaluated), operands of other kinds, wrapping Int
// arithmetic, IEEE floats, and a native registered in place of a core one.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "script/call.h"
#include "script/value_debug.h"
#include "script_game.h"
#include "support/float_specials.h"

namespace qv7::script::test {
namespace {

using qv7::testing::kInf;

namespace n = native_index;
constexpr std::uint16_t kAddFloat = 174;
constexpr std::int32_t kIntMax = std::numeric_limits<std::int32_t>::max();

// The kind and payload bits of a result, so that -0.0 and NaNs compare exactly.
std::string exact(const Value& v) {
  if (v.is(ValueTag::Float)) return "Float " + std::to_string(std::bit_cast<std::uint32_t>(v.as_float()));
  return debug_text(v);
}

struct OperatorCase {
  std::uint16_t native;
  T type_a;
  T type_b;
  T type_result;
  Value a;
  Value b;
};

NativeResult answer_seven(Vm&, std::optional<ObjId>, std::span<Value>) {
  return Value::of_int(7);
}

TEST(OperatorCalls, ScriptCallsAgreeWithTheNatives) {
  const std::vector<OperatorCase> cases = {
      {n::kAdd, T::Int, T::Int, T::Int, Value::of_int(kIntMax), Value::of_int(1)},
      {n::kSubtract, T::Int, T::Int, T::Int, Value::of_int(-kIntMax - 1), Value::of_int(1)},
      {n::kMultiply, T::Int, T::Int, T::Int, Value::of_int(65536), Value::of_int(65537)},
      {n::kLess, T::Int, T::Int, T::Bool, Value::of_int(-1), Value::of_int(0)},
      {n::kEqual, T::Int, T::Int, T::Bool, Value::of_int(5), Value::of_int(5)},
      // Operands of other kinds go through the native's own conversions.
      {n::kAdd, T::Byte, T::Int, T::Int, Value::of_byte(200), Value::of_int(100)},
      {n::kLess, T::Float, T::Int, T::Bool, Value::of_float(2.5f), Value::of_int(3)},
      {n::kAdd, T::Bool, T::Int, T::Int, Value::of_bool(true), Value::of_int(1)},
      {kAddFloat, T::Float, T::Float, T::Float, Value::of_float(0.1f), Value::of_float(0.2f)},
      {kAddFloat, T::Float, T::Float, T::Float, Value::of_float(-0.0f), Value::of_float(-0.0f)},
      {kAddFloat, T::Float, T::Float, T::Float, Value::of_float(kInf), Value::of_float(-kInf)},
      {kAddFloat, T::Int, T::Float, T::Float, Value::of_int(16777217), Value::of_float(1.0f)},
  };
  ScriptGame g;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const OperatorCase& c = cases[i];
    // Op<i>(A, B): return A op B;  Nested<i>(A, B): return (A op B) op B;
    // Let<i>(A, B): C = A op B; return C;
    for (const std::string form : {"Op", "Nested", "Let"}) {
      const ObjRef f = g.function({.name = form + std::to_string(i)});
      const ObjRef a = g.member(f, testing::param("A", c.type_a));
      const ObjRef b = g.member(f, testing::param("B", c.type_b));
      g.member(f, testing::ret(c.type_result));
      const ObjRef local = g.member(f, {.name = "C", .type = c.type_result});
      g.body(f, [&](BytecodeAssembler& s) {
        if (form == "Let") {
          s.let().local(local).native(c.native).local(a).local(b).end_parms();
          s.return_().local(local);
          return;
        }
        s.return_().native(c.native);
        if (form == "Nested") s.native(c.native).local(a).local(b).end_parms();
        else s.local(a);
        s.local(b).end_parms();
      });
    }
  }
  g.load();
  Vm& vm = *g.vm;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const OperatorCase& c = cases[i];
    SCOPED_TRACE(i);
    const EntryIndex native = vm.native_index_map.at(c.native);
    std::vector<Value> direct_args{c.a, c.b};
    NativeResult direct = call_function(vm, native, std::nullopt, direct_args);
    NativeResult script = g.call("Op" + std::to_string(i), {c.a, c.b});
    ASSERT_TRUE(direct.ok() && script.ok());
    EXPECT_EQ(exact(*script), exact(*direct));
    NativeResult let = g.call("Let" + std::to_string(i), {c.a, c.b});
    ASSERT_TRUE(let.ok());
    EXPECT_EQ(exact(*let), exact(*direct));

    std::vector<Value> outer_args{*direct, c.b};
    NativeResult outer = call_function(vm, native, std::nullopt, outer_args);
    NativeResult nested = g.call("Nested" + std::to_string(i), {c.a, c.b});
    ASSERT_TRUE(outer.ok() && nested.ok());
    EXPECT_EQ(exact(*nested), exact(*outer));
  }
  EXPECT_EQ(exact(*g.call("Op0", {Value::of_int(kIntMax), Value::of_int(1)})),
            exact(Value::of_int(-kIntMax - 1)));

  // A native registered later answers even where the core one would.
  register_native(vm, "Object.Add_IntInt", &answer_seven);
  EXPECT_EQ(exact(*g.call("Op0", {Value::of_int(1), Value::of_int(2)})), exact(Value::of_int(7)));
  for (const char* name : {"Nested0", "Let0"}) {
    EXPECT_EQ(exact(*g.call(name, {Value::of_int(1), Value::of_int(2)})), exact(Value::of_int(7)));
  }
}

}  // namespace
}  // namespace qv7::script::test
