/*
 * Checks how the text of one configuration value becomes a script value of a property's type, and
 * how lists are cut at commas. Most tests build a world with a single class, look up a property's
 * record by name and hand record and text to parse_property_text, which returns no value when the
 * text cannot be used. Further tests cover nesting, name interning, the script memory budget and
 * the longest list, where a short or odd text could otherwise cost a lot.
 */
#include "world/config/property_text.h"

#include <gtest/gtest.h>

#include "script/memory_budget.h"
#include "support/scoped_memory_budget.h"
#include "support/world_kit/world_kit.h"

namespace qv7::world {
namespace {

using script::Value;
using testing::KitWorld;
using testing::WorldKit;
using T = testing::PropertyType;

// A class Holder with a property of every type.
KitWorld property_holder_world() {
  WorldKit kit;
  const testing::ObjRef holder = kit.add_class({.name = "Holder"});
  for (const auto& [name, type] :
       std::vector<std::pair<const char*, T>>{{"AByte", T::Byte},
                                              {"AnInt", T::Int},
                                              {"ABool", T::Bool},
                                              {"AFloat", T::Float},
                                              {"AName", T::Name},
                                              {"AStr", T::Str},
                                              {"APointer", T::Pointer}}) {
    kit.add_property(holder, {.name = name, .type = type});
  }
  kit.add_property(holder, {.name = "AnObject", .type = T::Object, .ref = kit.object});
  kit.add_property(holder,
                   {.name = "AClass", .type = T::Class, .ref = kit.object, .ref2 = kit.object});
  kit.add_property(holder, {.name = "AVector", .type = T::Struct, .ref = kit.vector});
  // Members are shown in the struct's own order, not that of the text: (R=255,G=128,B=1,A=9) reads
  // back as 1, 128, 255, 9.
  kit.add_property(holder, {.name = "AColor", .type = T::Struct, .ref = kit.color});
  kit.add_property(
      holder, {.name = "AList", .type = T::Array, .inner = {{.name = "AList", .type = T::Int}}});
  kit.add_property(holder,
                   {.name = "AVectorList",
                    .type = T::Array,
                    .inner = {{.name = "AVectorList", .type = T::Struct, .ref = kit.vector}}});
  // Like the pointer and the delegate, a map has no text form here, so its cases expect "nothing".
  kit.add_property(holder,
                   {.name = "AMap",
                    .type = T::Map,
                    .inner = {{.name = "Key", .type = T::Int}, {.name = "Value", .type = T::Int}}});
  kit.add_property(holder, {.name = "ADelegate", .type = T::Delegate});
  return kit.build();
}

// The parsed value in a readable form, or "nothing".
std::string parsed_text(KitWorld& w, std::string_view property, std::string_view text) {
  script::Vm& vm = w.vm();
  const script::PropertyRecord* record =
      vm.db.entry_property(w.cls("Holder"), vm.db.intern_name(property));
  if (record == nullptr) return "<no property>";
  const std::optional<Value> value = parse_property_text(vm, *record, text);
  // A failed parse must stay distinct from a successful one that yields the none reference, which
  // shows as "Object(None)".
  return value ? testing::show_value(vm, *value) : "nothing";
}

// Numbers are read up to the first character that does not fit, without exponent or hexadecimal
// forms: 1e3 gives 1 and 0x10 gives 0. Fractions are cut toward zero for whole-number types, so
// -12.9 becomes -12, and results are clamped to the type's range, so 300 becomes 255 as a byte. A
// text without any digit gives nothing. In a list a bad element is dropped, whereas a struct text
// without parentheses fails as a whole.
TEST(ParsePropertyText, ByType) {
  const struct {
    const char* property;
    const char* text;
    const char* expected;
  } cases[] = {
      {"AByte", "300", "Byte(255)"},
      {"AByte", "-4", "Byte(0)"},
      {"AByte", "12.9", "Byte(12)"},
      {"AByte", " +7 ", "Byte(7)"},
      {"AnInt", "3000000000", "Int(2147483647)"},
      {"AnInt", "-3000000000", "Int(-2147483648)"},
      {"AnInt", "-12.9", "Int(-12)"},
      {"AnInt", "1e3", "Int(1)"},
      {"AnInt", "0x10", "Int(0)"},
      {"AnInt", "12abc", "Int(12)"},
      {"AnInt", "1.2.3", "Int(1)"},
      {"AnInt", "-", "nothing"},
      {"AnInt", "abc", "nothing"},
      {"AnInt", ".", "nothing"},
      {"AFloat", ".5", "Float(0.5)"},
      {"AFloat", "5.", "Float(5.0)"},
      {"AFloat", "0.1", "Float(0.1)"},
      {"ABool", "YES", "Bool(true)"},
      {"ABool", "Off", "Bool(false)"},
      {"ABool", " true\t", "Bool(true)"},
      {"ABool", "2", "nothing"},
      {"AName", "\"Two Words\"", "'Two'"},
      {"AName", "Tag)rest", "'Tag'"},
      {"AName", "left,right", "'left'"},
      {"AName", "", "''"},  // the empty name is interned too
      // Texts are cut only at ASCII marks and whole white-space characters,
      // so what is kept of valid UTF-8 stays valid.
      {"AName", "Caf\xC3\xA9\xC2\xA0" "Bar", "'Caf\xC3\xA9'"},
      {"AStr", "\"\xE2\x82\xAC\"", "Str(\"\xE2\x82\xAC\")"},
      {"AStr", "\"quoted\"", "Str(\"quoted\")"},
      {"AStr", "\"", "Str(\"\\\"\")"},
      {"AStr", " plain text ", "Str(\"plain text\")"},
      {"AnObject", "None", "Object(None)"},
      {"AnObject", "\"\"", "Object(None)"},
      {"AnObject", "Class'Engine.Holder'", "Holder"},
      {"AnObject", "\"Engine.Holder\"", "Holder"},
      {"AnObject", "Class'Engine.Nowhere'", "nothing"},
      {"AClass", "class'Engine.Actor'", "Actor"},
      {"AVector", "(X=1,Y=2)", "Struct(Float(1.0), Float(2.0), Float(0.0))"},
      {"AVector", "( Z = 3 , W=4, Q )", "Struct(Float(0.0), Float(0.0), Float(3.0))"},
      {"AVector", "X=1", "nothing"},
      {"AColor", "(R=255,G=128,B=1,A=9)", "Struct(Byte(1), Byte(128), Byte(255), Byte(9))"},
      {"AList", "(1,x,3)", "Array(Int(1), Int(3))"},
      {"AList", "4, 5", "Array(Int(4), Int(5))"},
      {"AList", "", "Array()"},
      {"AVectorList", "((X=1),(Y=2))",
       "Array(Struct(Float(1.0), Float(0.0), Float(0.0)), "
       "Struct(Float(0.0), Float(2.0), Float(0.0)))"},
      {"APointer", "1", "nothing"},
      {"AMap", "(1,2)", "nothing"},
      {"ADelegate", "Foo", "nothing"},
  };
  // One world serves all cases, since parsing returns a value and leaves the class defaults alone.
  KitWorld w = property_holder_world();
  for (const auto& c : cases) {
    EXPECT_EQ(parsed_text(w, c.property, c.text), c.expected) << c.property << " " << c.text;
  }
}

TEST(ParsePropertyText, NumbersTooLongForADouble) {
  KitWorld w = property_holder_world();
  // A double ends near 1.8e308, so 400 nines overflow it. The whole number is clamped to its
  // largest value, while the float keeps the infinity with its sign.
  EXPECT_EQ(parsed_text(w, "AnInt", std::string(400, '9')), "Int(2147483647)");
  EXPECT_EQ(parsed_text(w, "AFloat", "-" + std::string(400, '9')), "Float(-inf)");
  // This is 1e-401, below the smallest positive double, and it underflows to zero instead of
  // failing.
  EXPECT_EQ(parsed_text(w, "AFloat", "0." + std::string(400, '0') + "1"), "Float(0.0)");
}

TEST(ParsePropertyText, StructMembersAreNeverInterned) {
  KitWorld w = property_holder_world();
  EXPECT_EQ(parsed_text(w, "AVector", "(UnheardOfMember=1)"),
            "Struct(Float(0.0), Float(0.0), Float(0.0))");
  // find_name only looks a name up. Using intern_name here would add the name and defeat the
  // check.
  EXPECT_FALSE(w.vm().db.find_name("UnheardOfMember").has_value());
  // The value of a name property does have to be interned, unlike the unknown member above.
  EXPECT_EQ(parsed_text(w, "AName", "UnheardOfName"), "'UnheardOfName'");
}

TEST(ParsePropertyText, DeepNestingGivesNothing) {
  KitWorld w = property_holder_world();
  std::string text = "1";
  // Wraps the 1 in 200 pairs of parentheses. The list itself still parses, but its only element is
  // dropped, which leaves an empty array and not "nothing".
  for (int i = 0; i < 200; ++i) text = "(" + text + ")";
  EXPECT_EQ(parsed_text(w, "AList", text), "Array()");
}

// A short text can ask for a great deal: what it asks for is weighed
// against the script memory budget before it is made, and a text whose
// value would pass it gives nothing at all, nothing left charged.
TEST(ParsePropertyText, AValuePastTheMemoryBudgetGivesNothing) {
  KitWorld w = property_holder_world();
  script::Vm& vm = w.vm();
  const script::PropertyRecord* list =
      vm.db.entry_property(w.cls("Holder"), vm.db.intern_name("AVectorList"));
  const script::PropertyRecord* str =
      vm.db.entry_property(w.cls("Holder"), vm.db.intern_name("AStr"));
  ASSERT_TRUE(list && str);
  std::string vectors;
  // Only 6000 characters of text, yet the thousand structs they ask for weigh more than the 20000
  // allowed below.
  for (int i = 0; i < 1000; ++i) vectors += "(X=1),";
  const std::string text(10000, 't');
  // The budget is an absolute figure, so it is set relative to what is in use at this point.
  const std::int64_t start = script::script_memory_used();
  {
    const testing::ScopedMemoryBudget budget(start + 20000);
    bool over = false;
    // The parsed value is a temporary that dies with this statement, so its memory is no longer
    // charged when the usage is compared with start below.
    EXPECT_TRUE(parse_property_text(vm, *list, "(X=1),(X=2)", &over));
    EXPECT_FALSE(over);
    EXPECT_FALSE(parse_property_text(vm, *list, vectors, &over));
    EXPECT_TRUE(over);
    EXPECT_EQ(script::script_memory_used(), start);
    EXPECT_TRUE(parse_property_text(vm, *str, text, &over));
    // The flag was left true by the failed list, so this holds only if a successful call clears
    // it.
    EXPECT_FALSE(over);
    // 10000 characters fit within the margin of 20000, but twice as many do not once the string's
    // own cost is added.
    EXPECT_FALSE(parse_property_text(vm, *str, text + text, &over));
    EXPECT_TRUE(over);
  }
  EXPECT_EQ(script::script_memory_used(), start);
}

TEST(ParsePropertyText, AListLongerThanAnArrayHoldsGivesNothing) {
  KitWorld w = property_holder_world();
  std::string ones = "1";
  // Together with the first 1 this makes 1048577 elements. The whole list is refused instead of
  // being cut to a length that fits.
  for (int i = 0; i < 1048576; ++i) ones += ",1";
  EXPECT_EQ(parsed_text(w, "AList", ones), "nothing");
}

// The depth may go below zero and is not reset. In "),(,a" the first comma is at depth -1 and
// stays, the opening parenthesis brings the depth back to 0, and the second comma splits. A
// parenthesis inside quotes does not change the depth, and an empty text gives one empty piece,
// not none.
TEST(SplitTopLevelCommas, SplitsOutsideQuotesAndParentheses) {
  const struct {
    const char* text;
    std::vector<std::string_view> pieces;
  } cases[] = {
      {"word,(a, b),\"c, d\"", {"word", "(a, b)", "\"c, d\""}},
      {"", {""}},
      {"a,", {"a", ""}},
      {") ,a", {") ,a"}},  // below depth zero commas do not split
      {"),(,a", {"),(", "a"}},
      {"\"(\",b", {"\"(\"", "b"}},
  };
  for (const auto& c : cases) EXPECT_EQ(split_top_level_commas(c.text), c.pieces) << c.text;
}

}  // namespace
}  // namespace qv7::world
