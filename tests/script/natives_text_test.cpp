#include <gtest/gtest.h>

#include "test_vm.h"

namespace qv7::script {
namespace {

using test_vm::call_native, test_vm::show, test_vm::expect_native_cases, test_vm::NativeCase,
      test_vm::I, test_vm::F, test_vm::B, test_vm::Y, test_vm::S;

TEST(TextNatives, JoiningAndComparingBytes) {
  Vm vm = test_vm::make_test_vm();
  expect_native_cases(vm, {
      {"Object.Concat_StrStr", {S("abc"), I(5)}, S("abc")},
      {"Object.Concat_StrStr", {S("h\xC3\xA9"), S("llo")}, S("h\xC3\xA9llo")},
      {"Object.At_StrStr", {S(""), S("")}, S(" ")},
      {"Object.At_StrStr", {S("a"), S("b")}, S("a b")},
      {"Object.Less_StrStr", {S("ab"), S("abc")}, B(true)},
      {"Object.Less_StrStr", {S("B"), S("a")}, B(true)},
      {"Object.Less_StrStr", {S("a"), S("B")}, B(false)},
      // Bytes compare unsigned: a non-ASCII lead byte sorts after every ASCII one.
      {"Object.Less_StrStr", {S("z"), S("\xC3\xA9")}, B(true)},
      {"Object.Greater_StrStr", {S("abc"), S("ab")}, B(true)},
      {"Object.LessEqual_StrStr", {S("ab"), S("ab")}, B(true)},
      {"Object.GreaterEqual_StrStr", {S("a"), S("b")}, B(false)},
      {"Object.EqualEqual_StrStr", {S("a"), S("A")}, B(false)},
      {"Object.EqualEqual_StrStr", {S(""), I(0)}, B(true)},
      {"Object.NotEqual_StrStr", {S("a"), S("A")}, B(true)},
  });
}

TEST(TextNatives, UnicodeCaseMapping) {
  Vm vm = test_vm::make_test_vm();
  expect_native_cases(vm, {
      {"Object.ComplementEqual_StrStr", {S("HeLLo"), S("hello")}, B(true)},
      {"Object.ComplementEqual_StrStr", {S("Stra\xC3\x9F" "e"), S("STRASSE")}, B(false)},
      {"Object.ComplementEqual_StrStr", {S("\xC3\x89T\xC3\x89"), S("\xC3\xA9t\xC3\xA9")}, B(true)},
      // Final sigma: ΟΔΟΣ lower-cases to οδος with a final ς.
      {"Object.ComplementEqual_StrStr",
       {S("\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3"), S("\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x82")},
       B(true)},
      {"Object.Caps", {S("stra\xC3\x9F" "e")}, S("STRASSE")},
      {"Object.Caps", {S("h\xC3\xA9llo 1")}, S("H\xC3\x89LLO 1")},
      {"Object.Caps", {S("")}, S("")},
      {"Object.Caps", {I(3)}, S("")},
      // Bytes that are no character pass through unchanged.
      {"Object.Caps", {S("a\xFF" "b")}, S("A\xFF" "B")},
  });
  // Upper-casing can triple the length: each U+0390 becomes three characters.
  std::string wide;
  std::string wide_upper;
  for (int i = 0; i < 40; ++i) {
    wide += "\xCE\x90";
    wide_upper += "\xCE\x99\xCC\x88\xCC\x81";
  }
  EXPECT_EQ(show(call_native(vm, "Object.Caps", {S(wide)})), show(S(wide_upper)));
}

TEST(TextNatives, PositionsAndLengthsCountCharacters) {
  Vm vm = test_vm::make_test_vm();
  const std::string hello = "h\xC3\xA9llo";  // héllo: 5 characters, 6 bytes
  expect_native_cases(vm, {
      {"Object.Len", {S(hello)}, I(5)},
      {"Object.Len", {S("")}, I(0)},
      {"Object.Len", {F(1)}, I(0)},
      {"Object.InStr", {S(hello), S("l")}, I(2)},
      {"Object.InStr", {S("abc"), S("")}, I(0)},
      {"Object.InStr", {S("abc"), S("B")}, I(-1)},
      {"Object.InStr", {S(""), S("a")}, I(-1)},
      {"Object.Mid", {S(hello), I(1), I(2)}, S("\xC3\xA9l")},
      {"Object.Mid", {S("abc"), I(1), Value()}, S("bc")},
      {"Object.Mid", {S("abc"), I(1)}, S("bc")},
      {"Object.Mid", {S("abc"), I(-2), I(2)}, S("ab")},
      {"Object.Mid", {S("abc"), I(5), I(1)}, S("")},
      {"Object.Mid", {S("abc"), I(1), I(-1)}, S("")},
      {"Object.Mid", {S("abcd"), I(1), F(2.9f)}, S("bc")},
      {"Object.Mid", {S("abcd"), I(0), Y(3)}, S("abc")},
      {"Object.Mid", {S("abcd"), I(0), B(true)}, S("a")},
      {"Object.Mid", {S("abcd"), I(0), S("2")}, S("")},
      {"Object.Mid", {S("abcd"), F(1.5f), I(9)}, S("bcd")},
      {"Object.Left", {S("abc"), I(5)}, S("abc")},
      {"Object.Left", {S("abc"), I(-1)}, S("")},
      {"Object.Left", {S(hello), I(2)}, S("h\xC3\xA9")},
      {"Object.Right", {S("abc"), I(2)}, S("bc")},
      {"Object.Right", {S("abc"), I(5)}, S("abc")},
      {"Object.Right", {S("abc"), I(-3)}, S("")},
      {"Object.Right", {S(hello), I(4)}, S("\xC3\xA9llo")},
  });
}

TEST(TextNatives, CharacterCodes) {
  Vm vm = test_vm::make_test_vm();
  expect_native_cases(vm, {
      {"Object.Chr", {I(65)}, S("A")},
      {"Object.Chr", {I(233)}, S("\xC3\xA9")},
      {"Object.Chr", {I(0x1F600)}, S("\xF0\x9F\x98\x80")},
      {"Object.Chr", {I(0xD800)}, S("")},
      {"Object.Chr", {I(0x110000)}, S("")},
      {"Object.Chr", {I(-1)}, S("")},
      {"Object.Chr", {S("65")}, S(std::string(1, '\0'))},
      {"Object.Asc", {S("")}, I(0)},
      {"Object.Asc", {S("\xC3\xA9t\xC3\xA9")}, I(233)},
      {"Object.Asc", {S("A")}, I(65)},
      {"Object.Asc", {I(65)}, I(0)},
  });
  EXPECT_EQ(show(call_native(vm, "Object.Len", {call_native(vm, "Object.Chr", {I(0)})})), "Int(1)");
}

TEST(TextNatives, NamesCompareByIndex) {
  Vm vm = test_vm::make_test_vm();
  const Name fire = vm.db.names.intern("Fire");
  const Value none = Value::of_name(kNoneName);
  expect_native_cases(vm, {
      {"Object.EqualEqual_NameName", {none, S("x")}, B(true)},
      {"Object.EqualEqual_NameName", {Value::of_name(fire), Value::of_name(fire)}, B(true)},
      {"Object.EqualEqual_NameName", {Value::of_name(fire), none}, B(false)},
      {"Object.NotEqual_NameName", {Value::of_name(fire), none}, B(true)},
  });
}

// A reference to a destroyed object equals none, and any two such references
// are equal.
TEST(TextNatives, ObjectEqualityTreatsDestroyedObjectsAsNone) {
  Vm vm = test_vm::make_test_vm();
  for (int i = 0; i < 4; ++i) test_vm::add_test_object(vm, test_vm::kTestObjectClass);
  vm.db.objects.at(ObjId{3}).destroyed = true;  // ObjId 4 lies beyond the table
  const Value live1 = Value::of_object(ObjId{1});
  const Value live2 = Value::of_object(ObjId{2});
  const Value dead3 = Value::of_object(ObjId{3});
  const Value dead4 = Value::of_object(ObjId{4});
  const Value none = Value::none_object();
  expect_native_cases(vm, {
      {"Object.EqualEqual_ObjectObject", {none, dead3}, B(true)},
      {"Object.EqualEqual_ObjectObject", {dead3, dead4}, B(true)},
      {"Object.EqualEqual_ObjectObject", {live1, live1}, B(true)},
      {"Object.EqualEqual_ObjectObject", {live1, live2}, B(false)},
      {"Object.EqualEqual_ObjectObject", {live1, none}, B(false)},
      {"Object.EqualEqual_ObjectObject", {I(1), none}, B(true)},
      {"Object.NotEqual_ObjectObject", {live1, none}, B(true)},
      {"Object.NotEqual_ObjectObject", {dead4, none}, B(false)},
  });
}

TEST(TextNatives, LogAndWarnWriteTheScriptLog) {
  Vm vm = test_vm::make_test_vm();
  const Name foo = vm.db.names.intern("Foo");
  EXPECT_EQ(show(call_native(vm, "Object.Log", {S("x")})), "Empty");
  call_native(vm, "Object.Log", {S("x"), Value::of_name(foo)});
  call_native(vm, "Object.Log", {S("x"), Value::of_name(kNoneName)});
  call_native(vm, "Object.Log", {S("x"), S("Foo")});
  call_native(vm, "Object.Log", {S("x"), Value::of_name(Name{999})});
  EXPECT_EQ(show(call_native(vm, "Object.Warn", {S("y")})), "Empty");
  call_native(vm, "Object.Warn", {I(1)});
  EXPECT_EQ(vm.script_log, (std::vector<std::string>{
                               "ScriptLog: x",
                               "Foo: x",
                               "ScriptLog: x",
                               "ScriptLog: x",
                               "<bad name>: x",
                               "ScriptWarning: y",
                               "ScriptWarning: ",
                           }));
}

// Upper-casing keeps to the limit of every text a native builds: 400 KB of
// U+0390 would become 1.2 MB.
TEST(TextNatives, CapsRefusesACapitalisedTextPastTheJoinLimit) {
  Vm vm = test_vm::make_test_vm();
  std::string wide;
  for (int i = 0; i < 200000; ++i) wide += "\xCE\x90";
  std::vector<Value> args{Value::of_str(wide)};
  const NativeResult r = test_vm::find_native(vm, "Object.Caps")(vm, std::nullopt, args);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().text(), "text of 1200000 bytes refused (limit 1048576)");
}

}  // namespace
}  // namespace qv7::script
