/*
 * Checks the table returned by core_native_table() for its shape and for how its functions behave
 * on unsuitable input. One test walks the table beside a fixed list of names, so adding, removing
 * or moving a native means changing that list at the same position. The other calls the function
 * of each entry directly, with no script in between, on argument lists that are too short or hold
 * the wrong kinds. The two tests share nothing but the table.
 */
#include "script/core_natives.h"

#include <gtest/gtest.h>

#include <set>

#include "core/numeric.h"
#include "core/text.h"
#include "test_vm.h"

namespace qv7::script {
namespace {

// The registration order is fixed.
const char* const kExpectedOrder[] = {
    "Object.Add_IntInt", "Object.Subtract_IntInt", "Object.Multiply_IntInt",
    "Object.Divide_IntInt", "Object.Percent_FloatFloat", "Object.Subtract_PreInt",
    "Object.Complement_PreInt", "Object.LessLess_IntInt", "Object.GreaterGreater_IntInt",
    "Object.GreaterGreaterGreater_IntInt", "Object.And_IntInt", "Object.Or_IntInt",
    "Object.Xor_IntInt", "Object.Less_IntInt", "Object.Greater_IntInt",
    "Object.LessEqual_IntInt", "Object.GreaterEqual_IntInt", "Object.EqualEqual_IntInt",
    "Object.NotEqual_IntInt", "Object.AddEqual_IntInt", "Object.SubtractEqual_IntInt",
    "Object.MultiplyEqual_IntFloat", "Object.DivideEqual_IntFloat", "Object.AddAdd_PreInt",
    "Object.SubtractSubtract_PreInt", "Object.AddAdd_Int", "Object.SubtractSubtract_Int",
    "Object.Rand", "Object.Min", "Object.Max", "Object.Clamp", "Object.ClockwiseFrom_IntInt",
    "Object.AddEqual_ByteByte", "Object.SubtractEqual_ByteByte", "Object.MultiplyEqual_ByteByte",
    "Object.DivideEqual_ByteByte", "Object.AddAdd_PreByte", "Object.SubtractSubtract_PreByte",
    "Object.AddAdd_Byte", "Object.SubtractSubtract_Byte", "Object.Not_PreBool",
    "Object.AndAnd_BoolBool", "Object.OrOr_BoolBool", "Object.XorXor_BoolBool",
    "Object.EqualEqual_BoolBool", "Object.NotEqual_BoolBool", "Object.Add_FloatFloat",
    "Object.Subtract_FloatFloat", "Object.Multiply_FloatFloat", "Object.Divide_FloatFloat",
    "Object.MultiplyMultiply_FloatFloat", "Object.Subtract_PreFloat", "Object.Less_FloatFloat",
    "Object.Greater_FloatFloat", "Object.LessEqual_FloatFloat", "Object.GreaterEqual_FloatFloat",
    "Object.EqualEqual_FloatFloat", "Object.NotEqual_FloatFloat",
    "Object.ComplementEqual_FloatFloat", "Object.AddEqual_FloatFloat",
    "Object.SubtractEqual_FloatFloat", "Object.MultiplyEqual_FloatFloat",
    "Object.DivideEqual_FloatFloat", "Object.Abs", "Object.Sin", "Object.Cos", "Object.Tan",
    "Object.Asin", "Object.Acos", "Object.Atan", "Object.Exp", "Object.Loge", "Object.Sqrt",
    "Object.Square", "Object.FRand", "Object.FMin", "Object.FMax", "Object.FClamp",
    "Object.Lerp", "Object.Smerp", "Object.Concat_StrStr", "Object.At_StrStr",
    "Object.Less_StrStr", "Object.Greater_StrStr", "Object.LessEqual_StrStr",
    "Object.GreaterEqual_StrStr", "Object.EqualEqual_StrStr", "Object.NotEqual_StrStr",
    "Object.ComplementEqual_StrStr", "Object.Len", "Object.InStr", "Object.Mid", "Object.Left",
    "Object.Right", "Object.Caps", "Object.Chr", "Object.Asc", "Object.EqualEqual_NameName",
    "Object.NotEqual_NameName", "Object.EqualEqual_ObjectObject",
    "Object.NotEqual_ObjectObject", "Object.Log", "Object.Warn", "Object.IsA",
    "Object.ClassIsChildOf", "Object.Add_VectorVector",
    "Object.Subtract_VectorVector", "Object.Subtract_PreVector", "Object.Multiply_VectorFloat",
    "Object.Multiply_FloatVector", "Object.Multiply_VectorVector", "Object.Divide_VectorFloat",
    "Object.Dot_VectorVector", "Object.Cross_VectorVector", "Object.EqualEqual_VectorVector",
    "Object.NotEqual_VectorVector", "Object.AddEqual_VectorVector",
    "Object.SubtractEqual_VectorVector", "Object.MultiplyEqual_VectorFloat",
    "Object.MultiplyEqual_VectorVector", "Object.DivideEqual_VectorFloat", "Object.VSize",
    "Object.Normal", "Object.VRand", "Object.MirrorVectorByNormal", "Object.Add_RotatorRotator",
    "Object.Subtract_RotatorRotator", "Object.Multiply_RotatorFloat",
    "Object.Multiply_FloatRotator", "Object.Divide_RotatorFloat",
    "Object.AddEqual_RotatorRotator", "Object.SubtractEqual_RotatorRotator",
    "Object.MultiplyEqual_RotatorFloat", "Object.DivideEqual_RotatorFloat",
    "Object.EqualEqual_RotatorRotator", "Object.NotEqual_RotatorRotator", "Object.Normalize",
    "Object.GreaterGreater_VectorRotator", "Object.LessLess_VectorRotator", "Object.GetAxes",
    "Object.GetUnAxes", "Object.OrthoRotation", "Object.Invert", "Object.RotRand",
};

TEST(CoreNativeTable, NamesInRegistrationOrder) {
  const std::span<const NativeEntry> table = core_native_table();
  // Equal sizes must be settled before the loop, which uses one index for both lists: a table
  // longer than kExpectedOrder would read past the end of the array.
  ASSERT_EQ(table.size(), std::size(kExpectedOrder));
  // Lowered names collapse in the set, so two entries spelled Object.Min and Object.MIN would
  // leave it one element shorter than the table.
  std::set<std::string> lowered;
  for (std::size_t i = 0; i < table.size(); ++i) {
    // The index in the message locates a mismatch: with equal sizes, two swapped entries fail at
    // exactly their two positions.
    EXPECT_EQ(table[i].name, kExpectedOrder[i]) << i;
    EXPECT_NE(table[i].fn, nullptr) << table[i].name;
    lowered.insert(core::ascii_lower(table[i].name));
  }
  EXPECT_EQ(lowered.size(), table.size()) << "names must differ ignoring case";
}

// A driver may call a native with fewer arguments than it reads, or with
// arguments of any kind: every native answers with a value and never touches
// memory outside the list.
TEST(CoreNativeTable, ShortAndOddArgumentListsAreSafe) {
  // The lists go from no arguments, through one string and four kinds that are not numbers, to
  // extreme numbers: -1e30 does not fit an int, kIntMin has no positive counterpart, and the byte
  // is zero. Position matters, as a native reading two arguments sees only the first two values of
  // a list.
  const std::vector<std::vector<Value>> lists = {
      {},
      {Value::of_str("a")},
      {Value::of_array({}), Value::of_struct({}), Value::of_delegate(std::nullopt, kNoneName),
       Value::none_object()},
      {Value::of_float(-1e30f), Value::of_int(core::kIntMin), Value::of_int(-1),
       Value::of_byte(0), Value::of_bool(true)},
  };
  for (const NativeEntry& e : core_native_table()) {
    for (const std::vector<Value>& list : lists) {
      // A fresh Vm per call keeps what one native leaves behind from influencing the next.
      Vm vm = test_vm::make_test_vm();
      // The lists are const and serve every entry, so the call works on a copy and nothing written
      // to its arguments reaches a later call.
      std::vector<Value> args = list;
      NativeResult r = e.fn(vm, std::nullopt, args);
      // These are EXPECT checks so that one failing native does not hide the others; the message
      // names the native but not the list.
      EXPECT_TRUE(r.ok()) << e.name;
      // Only the count is compared: a native may change the values in the list but not their
      // number.
      EXPECT_EQ(args.size(), list.size()) << e.name;
    }
  }
}

}  // namespace
}  // namespace qv7::script
