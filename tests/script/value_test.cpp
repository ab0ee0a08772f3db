/*
 * Pins the storage and value semantics of Value: which structs keep their members inline, when
 * they move to a vector, and that copying, moving, assigning and comparing don't depend on that
 * form. Most checks compare debug text, which shows the kind and content of every nested member
 * but not the storage form, so the form is asked for separately through members_inline. Text also
 * makes NaN and signed zeros comparable, which values_equal treats as float comparison does.
 */
#include "script/value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "script/value_debug.h"

namespace qv7::script {
namespace {

const float kQuietNaN = std::numeric_limits<float>::quiet_NaN();

Value make_struct(std::vector<Value> members) { return Value::of_struct(std::move(members)); }

TEST(Value, TagsFollowDeclarationOrder) {
  // The numbers are spelled out so that reordering the tags, or adding one in the middle, fails
  // here.
  EXPECT_EQ(static_cast<int>(Value().tag()), 0);
  EXPECT_EQ(static_cast<int>(Value::of_byte(1).tag()), 1);
  EXPECT_EQ(static_cast<int>(Value::of_int(1).tag()), 2);
  EXPECT_EQ(static_cast<int>(Value::of_bool(true).tag()), 3);
  EXPECT_EQ(static_cast<int>(Value::of_float(1).tag()), 4);
  EXPECT_EQ(static_cast<int>(Value::of_name(Name{1}).tag()), 5);
  EXPECT_EQ(static_cast<int>(Value::of_str("").tag()), 6);
  EXPECT_EQ(static_cast<int>(Value::none_object().tag()), 7);
  EXPECT_EQ(static_cast<int>(Value::vector(0, 0, 0).tag()), 8);
  EXPECT_EQ(static_cast<int>(Value::of_array({}).tag()), 9);
  EXPECT_EQ(static_cast<int>(Value::of_delegate(std::nullopt, Name{}).tag()), 10);
}

TEST(Value, SmallScalarStructsStayInline) {
  // The limit is four members, each a scalar of any kind; object references, names and Empty count
  // as scalars.
  EXPECT_TRUE(Value::vector(1, 2, 3).members_inline());
  EXPECT_TRUE(Value::rotator(1, 2, 3).members_inline());
  EXPECT_TRUE(make_struct({Value::of_byte(1), Value::of_byte(2), Value::of_byte(3),
                           Value::of_byte(4)})
                  .members_inline());
  EXPECT_TRUE(make_struct({Value::of_object(ObjId{3}), Value::of_name(Name{4}), Value()})
                  .members_inline());
  // Too many members, or a member that owns storage: the vector form.
  EXPECT_FALSE(make_struct({Value::of_int(1), Value::of_int(2), Value::of_int(3),
                            Value::of_int(4), Value::of_int(5)})
                   .members_inline());
  EXPECT_FALSE(make_struct({Value::of_str("x")}).members_inline());
  // A struct is no scalar even when its own members are inline, so nesting one forces the vector
  // form outside.
  EXPECT_FALSE(make_struct({Value::vector(1, 2, 3)}).members_inline());
}

TEST(Value, InlineMembersKeepEveryScalarExactly) {
  // Four members fill the inline form completely. Object 0 and no object must stay distinct, so a
  // zero id can't stand for none, and -0.0 must keep its sign. The smallest Int is written as a
  // subtraction because 2147483648 doesn't fit an int before the minus is applied.
  const Value v = make_struct({Value::of_object(ObjId{0}), Value::none_object(),
                               Value::of_float(-0.0f), Value::of_int(-2147483647 - 1)});
  ASSERT_TRUE(v.members_inline());
  EXPECT_EQ(debug_text(v),
            "Struct([Object(Some(ObjId(0))), Object(None), Float(-0.0), Int(-2147483648)])");
  const Value w = make_struct({Value::of_byte(255), Value::of_bool(true), Value::of_name(Name{7})});
  EXPECT_EQ(debug_text(w), "Struct([Byte(255), Bool(true), Name(Name(7))])");
  // Reads through member, which has to work on the inline form without a vector behind it.
  EXPECT_TRUE(std::isnan(make_struct({Value::of_float(kQuietNaN)}).member(0).as_float()));
}

TEST(Value, SetMemberMovesToVectorFormOnlyForNonScalars) {
  Value v = Value::vector(1, 2, 3);
  // Replacing a Float by an Int keeps the struct inline, so each inline member carries its own
  // kind and the struct has no common one.
  v.set_member(1, Value::of_int(9));
  EXPECT_TRUE(v.members_inline());
  EXPECT_EQ(debug_text(v), "Struct([Float(1.0), Int(9), Float(3.0)])");
  // The string owns storage, so the struct changes form here; the Float and the Int already in it
  // must come across unchanged.
  v.set_member(2, Value::of_str("z"));
  EXPECT_FALSE(v.members_inline());
  EXPECT_EQ(debug_text(v), "Struct([Float(1.0), Int(9), Str(\"z\")])");

  Value r = Value::rotator(1, 2, 3);
  // members_mut exposes the members as a vector, so a plain assignment can put in a kind that the
  // inline form couldn't hold. The other two members must survive the change of form.
  r.members_mut()[0] = Value::vector(0, 0, 0);
  EXPECT_EQ(debug_text(r),
            "Struct([Struct([Float(0.0), Float(0.0), Float(0.0)]), Int(2), Int(3)])");
}

TEST(Value, CopiesAreDeep) {
  Value original = Value::of_array(
      {Value::vector(1, 2, 3), make_struct({Value::of_str("a"), Value::of_array({})})});
  Value copy = original;
  // Three writes at different depths: a member of an inline struct, the characters of a nested
  // string and the length of a nested array. Storage shared at any of these levels would show up
  // in the original's text.
  copy.as_array_mut()[0].set_member(0, Value::of_float(5));
  copy.as_array_mut()[1].members_mut()[0].as_str_mut() = "changed";
  copy.as_array_mut()[1].members_mut()[1].as_array_mut().push_back(Value::of_int(1));
  EXPECT_EQ(debug_text(original),
            "Array([Struct([Float(1.0), Float(2.0), Float(3.0)]), "
            "Struct([Str(\"a\"), Array([])])])");
  EXPECT_EQ(debug_text(copy),
            "Array([Struct([Float(5.0), Float(2.0), Float(3.0)]), "
            "Struct([Str(\"changed\"), Array([Int(1)])])])");
}

TEST(Value, AssignmentFromOwnMemberIsSafe) {
  Value v = Value::of_array({Value::of_array({Value::of_str("inner")})});
  // The source lives inside the target, so its content must be secured before the target's old
  // array is released; otherwise the assignment would read freed memory.
  v = v.as_array()[0];
  EXPECT_EQ(debug_text(v), "Array([Str(\"inner\")])");
  Value w = make_struct({Value::of_str("x"), Value::of_int(1)});
  // The same hazard for a move: the string has to leave the struct before the struct that holds it
  // is destroyed.
  w = std::move(w.members_mut()[0]);
  EXPECT_EQ(debug_text(w), "Str(\"x\")");
  Value self = Value::of_str("same");
  const Value& alias = self;
  // Source and target are one object here, so releasing the old text first would lose it.
  self = alias;
  EXPECT_EQ(self.as_str(), "same");
}

TEST(Value, MoveLeavesOwningSourceEmpty) {
  Value s = Value::of_str("text");
  Value t = std::move(s);
  EXPECT_EQ(t.as_str(), "text");
  // A moved-from Str turns into Empty, a definite state that can be tested, and doesn't remain a
  // Str with unspecified text.
  EXPECT_TRUE(s.is(ValueTag::Empty));  // NOLINT(bugprone-use-after-move)
  Value a = Value::of_int(4);
  // Moves owned storage over a scalar, so the target has to change its kind along with its
  // payload.
  a = std::move(t);
  EXPECT_EQ(a.as_str(), "text");
}

// Every kind of value copied, moved and assigned over every kind: scalars
// copy as a header word and a payload word, everything else its own way,
// and neither may keep anything of what the target held before (an inline
// flag, a wider payload, owned storage).
TEST(Value, EveryKindCopiesAndAssignsOverEveryKind) {
  // One value for each kind, with both forms of struct and both states of an object reference. The
  // loops pair each with each, itself included, which makes 13 x 13 = 169 combinations for each
  // way of assigning.
  const std::vector<Value> kinds = {
      Value(),
      Value::of_byte(200),
      Value::of_int(-7),
      Value::of_bool(true),
      Value::of_float(-0.5f),
      Value::of_name(Name{9}),
      Value::of_str("a text long enough to live outside the string's own bytes"),
      Value::of_object(ObjId{0x12345678}),
      Value::none_object(),
      Value::vector(1.0f, 2.0f, 3.0f),
      make_struct({Value::of_int(1), Value::of_str("member")}),
      Value::of_array({Value::of_int(5), Value::of_str("element")}),
      Value::of_delegate(ObjId{3}, Name{4}),
  };
  for (const Value& source : kinds) {
    const std::string expected = debug_text(source);
    Value copied(source);
    EXPECT_EQ(debug_text(copied), expected);
    Value moved(Value{source});
    EXPECT_EQ(debug_text(moved), expected);
    for (const Value& target : kinds) {
      // Each assignment starts from a fresh copy of the target, so the list stays intact and the
      // second one doesn't inherit the first one's result.
      Value assigned = target;
      assigned = source;
      EXPECT_EQ(debug_text(assigned), expected) << "over " << debug_text(target);
      Value move_assigned = target;
      move_assigned = Value(source);
      EXPECT_EQ(debug_text(move_assigned), expected) << "over " << debug_text(target);
    }
  }
  // The in-place stores write a whole scalar over any kind.
  for (const Value& target : kinds) {
    Value v = target;
    v.set_int(-3);
    EXPECT_EQ(debug_text(v), debug_text(Value::of_int(-3))) << "over " << debug_text(target);
    // Restores the original kind before the next store; without it set_float would only ever be
    // tried over the Int just written.
    v = target;
    v.set_float(0.25f);
    EXPECT_EQ(debug_text(v), debug_text(Value::of_float(0.25f))) << "over " << debug_text(target);
    v = target;
    v.set_bool(true);
    EXPECT_EQ(debug_text(v), debug_text(Value::of_bool(true))) << "over " << debug_text(target);
  }
}

// A pair of values and whether they must be equal; the label names the case in a failure.
struct EqualityCase {
  const char* what;
  Value a;
  Value b;
  bool equal;
};

TEST(Value, EqualityIsStructural) {
  // The kind is compared before the content, so Int 1 differs from Byte 1 with no numeric
  // conversion. Floats follow float comparison at any depth: 0.0 equals -0.0, and an array holding
  // NaN differs from an identical one. Structs of different lengths differ, and a delegate needs
  // both its object and its name to match.
  const EqualityCase cases[] = {
      {"Int 1 vs Byte 1", Value::of_int(1), Value::of_byte(1), false},
      {"Int 1 vs Float 1", Value::of_int(1), Value::of_float(1), false},
      {"Byte 1 vs Bool true", Value::of_byte(1), Value::of_bool(true), false},
      {"Empty", Value(), Value(), true},
      {"NaN", Value::of_float(kQuietNaN), Value::of_float(kQuietNaN), false},
      {"signed zeros", Value::of_float(0.0f), Value::of_float(-0.0f), true},
      {"Name", Value::of_name(Name{3}), Value::of_name(Name{3}), true},
      {"Str case", Value::of_str("abc"), Value::of_str("ABC"), false},
      {"Str", Value::of_str("abc"), Value::of_str("abc"), true},
      {"no objects", Value::none_object(), Value::none_object(), true},
      {"none vs object 0", Value::none_object(), Value::of_object(ObjId{0}), false},
      {"struct lengths", make_struct({Value::of_float(1), Value::of_float(2)}),
       Value::vector(1, 2, 0), false},
      {"empty arrays", Value::of_array({}), Value::of_array({}), true},
      {"array of NaN", Value::of_array({Value::of_float(kQuietNaN)}),
       Value::of_array({Value::of_float(kQuietNaN)}), false},
      {"inline vs vector form", Value::vector(1, 2, 3),
       [] {
         // Called only for its effect: it moves the struct to the vector form and leaves the
         // members as they were, so the two sides differ in storage alone.
         Value v = Value::vector(1, 2, 3);
         v.members_mut();
         return v;
       }(),
       true},
      {"nested structs",
       make_struct({Value::of_str("a"), Value::vector(1, 2, 3)}),
       make_struct({Value::of_str("a"), Value::vector(1, 2, 3)}), true},
      {"delegate object", Value::of_delegate(std::nullopt, Name{5}),
       Value::of_delegate(ObjId{0}, Name{5}), false},
      {"delegate name", Value::of_delegate(ObjId{2}, Name{5}),
       Value::of_delegate(ObjId{2}, Name{6}), false},
      {"delegate", Value::of_delegate(ObjId{2}, Name{5}), Value::of_delegate(ObjId{2}, Name{5}),
       true},
  };
  for (const EqualityCase& c : cases) {
    EXPECT_EQ(values_equal(c.a, c.b), c.equal) << c.what;
    // Swapping the operands checks symmetry, which matters where the two sides have different
    // kinds or forms.
    EXPECT_EQ(values_equal(c.b, c.a), c.equal) << c.what << " (swapped)";
  }
}

TEST(Value, DebugText) {
  // Floats keep a decimal point or an exponent, so 1.0 can't be mistaken for an integer. Quotes,
  // backslashes and line breaks inside text are escaped.
  const std::pair<Value, const char*> cases[] = {
      {Value(), "Empty"},
      {Value::of_byte(7), "Byte(7)"},
      {Value::of_int(-3), "Int(-3)"},
      {Value::of_bool(true), "Bool(true)"},
      {Value::of_bool(false), "Bool(false)"},
      {Value::of_float(1.5f), "Float(1.5)"},
      {Value::of_float(1.0f), "Float(1.0)"},
      {Value::of_float(0.1f), "Float(0.1)"},
      {Value::of_float(1e-5f), "Float(1e-5)"},
      {Value::of_float(1e16f), "Float(1e16)"},
      {Value::of_str("abc"), "Str(\"abc\")"},
      {Value::of_str("a\"b\\c\nd"), "Str(\"a\\\"b\\\\c\\nd\")"},
      {Value::of_name(Name{12}), "Name(Name(12))"},
      {Value::of_object(ObjId{40}), "Object(Some(ObjId(40)))"},
      {Value::none_object(), "Object(None)"},
      {Value::vector(1, 0, 0), "Struct([Float(1.0), Float(0.0), Float(0.0)])"},
      {Value::of_array({}), "Array([])"},
      {Value::of_array({Value::of_int(1), Value()}), "Array([Int(1), Empty])"},
      {Value::of_delegate(ObjId{3}, Name{57}), "Delegate(Some(ObjId(3)), Name(57))"},
      {Value::of_delegate(std::nullopt, Name{0}), "Delegate(None, Name(0))"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(debug_text(value), text);
  // Ids and optionals print on their own just as they do inside a Value.
  EXPECT_EQ(debug_text(Name{12}), "Name(12)");
  EXPECT_EQ(debug_text(ObjId{40}), "ObjId(40)");
  EXPECT_EQ(debug_text(StructId{9}), "StructId(9)");
  EXPECT_EQ(debug_text(std::optional<ObjId>()), "None");
  EXPECT_EQ(debug_text(std::optional<ObjId>(ObjId{7})), "Some(ObjId(7))");
}

TEST(ValueDeath, WrongVariantOrMemberIsABrokenInvariant) {
  // EXPECT_DEATH runs the statement in a child process and matches the pattern against its error
  // output. A wrong accessor ends the process and doesn't convert, unlike the argument readers.
  EXPECT_DEATH((void)Value::of_int(1).as_float(), "expected Float, found Int");
  // Index 3 is the first one past a three-member struct, so this checks the exact edge of the
  // range.
  EXPECT_DEATH((void)Value::vector(1, 2, 3).member(3), "struct member 3 of 3");
}

}  // namespace
}  // namespace qv7::script
