/*
 * Drives cast_primitive with one code byte and one input value at a time and checks the value or
 * error that comes back. Most checks are table rows: a row goes through the fixture's cast helper,
 * debug_text renders the result, and the text is compared with the expected one, so the kind of
 * the value counts as well as its contents. The fixture supplies what casts to text consult, a
 * name table and an object namer. Inputs of an unexpected kind stand beside ordinary ones because
 * such casts yield a default value, not an error.
 */
#include "script/casts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "script/value_debug.h"
#include "script/value_readers.h"
#include "support/float_specials.h"

namespace qv7::script {
namespace {

using qv7::testing::kNaN;

// Derives the text from the index alone, so ObjId{4} becomes Pkg.Obj4 and no object table is
// needed.
struct FakeObjects final : ObjectNamer {
  std::string object_name(ObjId id) const override {
    return "Pkg.Obj" + std::to_string(id.index);
  }
};

// GoogleTest builds a fresh instance for each test, so names interned by one test cannot shift the
// indices another relies on.
class Casts : public ::testing::Test {
 protected:
  // Index 0 already holds None, so this first interned name gets index 1, which the tables below
  // write as Name{1}.
  Casts() { fire_ = names_.intern("Fire"); }

  // An error becomes a non-fatal failure and an empty Value, so the remaining rows of a table
  // still run. Codes that are expected to fail must call cast_primitive directly.
  Value cast(std::uint8_t code, Value input) {
    SResult<Value> r = cast_primitive(names_, objects_, code, std::move(input));
    if (!r.ok()) {
      ADD_FAILURE() << "cast " << int(code) << ": " << r.error().text();
      return Value();
    }
    return std::move(r).value();
  }
  std::string cast_text(std::uint8_t code, Value input) {
    return debug_text(cast(code, std::move(input)));
  }

  NameTable names_;
  FakeObjects objects_;
  Name fire_;
};

struct CastCase {
  std::uint8_t code;
  Value input;
  const char* result;  // debug text
};

Value str(const char* text) { return Value::of_str(text); }

TEST_F(Casts, NumberAndTruthCodes) {
  // Float to Int truncates and saturates: -3.9 gives -3, 3e9 stops at 2147483647 and NaN gives 0.
  // Float to Byte wraps instead: 300.7 becomes 300, and 300 - 256 is 44. A Float reads as false
  // even when it is 1.0, and a Bool reads as 0.0. 16777217 is 2^24 + 1, which single precision
  // cannot hold, so it becomes 16777216.
  const CastCase cases[] = {
      // To Int: 0x3A, 0x41, 0x44 all read with arg_int.
      {0x3A, Value::of_byte(200), "Int(200)"},
      {0x3A, Value::of_bool(true), "Int(1)"},
      {0x41, Value::of_bool(false), "Int(0)"},
      {0x44, Value::of_float(3e9f), "Int(2147483647)"},
      {0x44, Value::of_float(kNaN), "Int(0)"},
      {0x44, Value::of_float(-3.9f), "Int(-3)"},
      {0x44, str("12"), "Int(0)"},
      // To Bool: 0x3B, 0x3E, 0x45, 0x47 read with arg_bool.
      {0x45, Value::of_float(1.0f), "Bool(false)"},
      {0x45, Value::of_int(2), "Bool(true)"},
      {0x3B, Value::of_byte(0), "Bool(false)"},
      {0x3E, Value::of_int(-1), "Bool(true)"},
      {0x47, Value::of_object(ObjId{0}), "Bool(true)"},
      {0x47, Value::none_object(), "Bool(false)"},
      // To Float: 0x3C, 0x3F, 0x42 read with arg_float.
      {0x3C, Value::of_bool(true), "Float(0.0)"},
      {0x3C, Value::of_byte(7), "Float(7.0)"},
      {0x3F, Value::of_int(16777217), "Float(16777216.0)"},
      {0x42, Value::of_float(2.5f), "Float(2.5)"},
      // To Byte: 0x3D, 0x40, 0x43 read with arg_byte.
      {0x43, Value::of_float(300.7f), "Byte(44)"},
      {0x43, Value::of_float(-1.0f), "Byte(255)"},
      {0x3D, Value::of_int(256), "Byte(0)"},
      {0x40, Value::of_bool(true), "Byte(1)"},
      // Name to Bool.
      {0x48, Value::of_name(Name{0}), "Bool(false)"},
      {0x48, Value::of_name(Name{1}), "Bool(true)"},
      {0x48, Value::of_int(1), "Bool(false)"},
      // Vector and rotator truth.
      {0x4F, Value::vector(0, 0, kNaN), "Bool(true)"},
      {0x4F, Value::vector(0, -0.0f, 0), "Bool(false)"},
      {0x4F, Value::of_int(1), "Bool(false)"},
      {0x51, Value::rotator(0, 0, 1), "Bool(true)"},
      {0x51, Value::rotator(0, 0, 0), "Bool(false)"},
  };
  // The row is const, so cast_text receives a copy of the input and the failure message can still
  // print the original.
  for (const CastCase& c : cases) {
    EXPECT_EQ(cast_text(c.code, c.input), c.result)
        << "code " << int(c.code) << " of " << debug_text(c.input);
  }
}

TEST_F(Casts, FromText) {
  // Numbers are read from the start of the text after leading spaces, and trailing characters are
  // ignored. Truth needs the whole trimmed word or a nonzero integer, hence "truex" is false and
  // "-5" is true. Vector and rotator components are split at commas: "(1" has no leading number
  // and gives 0 while 2 and 3 keep their places, missing parts are 0 and a fourth is dropped.
  const CastCase cases[] = {
      {0x49, str("300"), "Byte(44)"},
      {0x49, str("-1"), "Byte(255)"},
      {0x4A, str(" 42abc"), "Int(42)"},
      {0x4A, Value::of_int(5), "Int(0)"},
      {0x4B, str("TRUE"), "Bool(true)"},
      {0x4B, str("  true "), "Bool(true)"},
      {0x4B, str("1"), "Bool(true)"},
      {0x4B, str("-5"), "Bool(true)"},
      {0x4B, str("false"), "Bool(false)"},
      {0x4B, str("yes"), "Bool(false)"},
      {0x4B, str("0"), "Bool(false)"},
      {0x4B, str("truex"), "Bool(false)"},
      {0x4B, str(""), "Bool(false)"},
      {0x4C, str(" 3.5kg"), "Float(3.5)"},
      {0x4D, str("1,2,3"), "Struct([Float(1.0), Float(2.0), Float(3.0)])"},
      {0x4D, str("1, 2"), "Struct([Float(1.0), Float(2.0), Float(0.0)])"},
      {0x4D, str("(1,2,3)"), "Struct([Float(0.0), Float(2.0), Float(3.0)])"},
      {0x4D, str(""), "Struct([Float(0.0), Float(0.0), Float(0.0)])"},
      {0x4D, str("1,2,3,4"), "Struct([Float(1.0), Float(2.0), Float(3.0)])"},
      {0x4D, str(",,7"), "Struct([Float(0.0), Float(0.0), Float(7.0)])"},
      {0x4E, str("0,16384,0"), "Struct([Int(0), Int(16384), Int(0)])"},
      {0x4E, str("1.5,2,3"), "Struct([Int(1), Int(2), Int(3)])"},
      {0x4E, str("5,"), "Struct([Int(5), Int(0), Int(0)])"},
  };
  for (const CastCase& c : cases) {
    EXPECT_EQ(cast_text(c.code, c.input), c.result)
        << "code " << int(c.code) << " of " << debug_text(c.input);
  }
}

TEST_F(Casts, ToText) {
  // The input is first read as the source kind of the code, with the same results as in the number
  // table: 3.9 prints as 3, Float 1.0 as False and a Bool as 0.000000. The smallest Int is written
  // as a subtraction because 2147483648 does not fit an int literal. Name{99} lies beyond the
  // table and gives a marker text.
  const CastCase cases[] = {
      {0x53, Value::of_int(-7), "Str(\"-7\")"},
      {0x53, Value::of_int(-2147483647 - 1), "Str(\"-2147483648\")"},
      {0x52, Value::of_byte(255), "Str(\"255\")"},
      {0x53, Value::of_float(3.9f), "Str(\"3\")"},
      {0x54, Value::of_float(1.0f), "Str(\"False\")"},
      {0x54, Value::of_bool(true), "Str(\"True\")"},
      {0x55, Value::of_float(0.1f), "Str(\"0.100000\")"},
      {0x55, Value::of_int(3), "Str(\"3.000000\")"},
      {0x55, Value::of_bool(true), "Str(\"0.000000\")"},
      {0x56, Value::none_object(), "Str(\"None\")"},
      {0x56, Value::of_object(ObjId{4}), "Str(\"Pkg.Obj4\")"},
      {0x56, Value::of_int(4), "Str(\"None\")"},
      {0x57, Value::of_name(Name{0}), "Str(\"None\")"},
      {0x57, Value::of_name(Name{1}), "Str(\"Fire\")"},
      {0x57, Value::of_name(Name{99}), "Str(\"<bad name>\")"},
      {0x57, str("Fire"), "Str(\"None\")"},
      {0x58, Value::vector(1, 2.5f, -3), "Str(\"1.000000,2.500000,-3.000000\")"},
      {0x58, Value::of_int(1), "Str(\"0.000000,0.000000,0.000000\")"},
      {0x59, Value::rotator(0, -16384, 65536), "Str(\"0,-16384,65536\")"},
  };
  for (const CastCase& c : cases) {
    EXPECT_EQ(cast_text(c.code, c.input), c.result)
        << "code " << int(c.code) << " of " << debug_text(c.input);
  }
}

TEST_F(Casts, RotatorFromVector) {
  // A full turn is 65536 units, so a quarter is 16384 and 45 degrees is 8192. Negative angles are
  // wrapped upwards: a quarter turn back is 65536 - 16384 = 49152. Roll stays 0, since a direction
  // carries none.
  const std::pair<Value, Rotator> cases[] = {
      {Value::vector(0, 1, 0), {0, 16384, 0}},
      {Value::vector(0, -1, 0), {0, 49152, 0}},
      {Value::vector(0, 0, 1), {16384, 0, 0}},
      {Value::vector(0, 0, -1), {49152, 0, 0}},
      {Value::vector(0, 0, 0), {0, 0, 0}},
      {Value::vector(-1, 0, 0), {0, 32768, 0}},
      {Value::vector(1, 1, 0), {0, 8192, 0}},
      {Value::vector(kNaN, 0, 0), {0, 0, 0}},
  };
  for (const auto& [input, expected] : cases) {
    const Value r = cast(0x50, input);
    ASSERT_TRUE(r.members_inline());
    EXPECT_EQ(debug_text(r), debug_text(Value::rotator(expected.pitch, expected.yaw, expected.roll)))
        << debug_text(input);
  }
}

TEST_F(Casts, VectorFromRotatorInSinglePrecision) {
  // Yaw 16384 is a quarter turn, which points along Y. The roll of 12345 must not influence the
  // direction.
  const Value v = cast(0x39, Value::rotator(0, 16384, 12345));
  // Fatal, because the member reads below need three members.
  ASSERT_EQ(v.member_count(), 3u);
  // cos of 2*pi/4 rounded to single precision is not 0.
  EXPECT_EQ(v.member(0).as_float(), -4.371139e-8f);
  EXPECT_EQ(v.member(1).as_float(), 1.0f);
  EXPECT_EQ(v.member(2).as_float(), 0.0f);
  EXPECT_EQ(debug_text(cast(0x39, Value::rotator(0, 0, 0))),
            "Struct([Float(1.0), Float(0.0), Float(0.0)])");
  // The same quarter turn as pitch points along Z, with the cosine's rounding residue left in x.
  const Vector3 up = arg_vector(cast(0x39, Value::rotator(16384, 0, 0)));
  EXPECT_EQ(up.z, 1.0f);
  EXPECT_EQ(up.x, -4.371139e-8f);
  // A text input is read as the zero rotator, so the result is the unit X direction.
  EXPECT_EQ(debug_text(cast(0x39, Value::of_str("x"))),
            "Struct([Float(1.0), Float(0.0), Float(0.0)])");
}

TEST_F(Casts, UnknownCodesAreUnimplemented) {
  // 0x46 is the one gap between 0x39 and 0x59, the codes exercised above; 0x38 and 0x5A sit just
  // outside that range. The message prints the code as two lower-case hex digits.
  const std::pair<std::uint8_t, const char*> cases[] = {
      {0x46, "primitive cast 0x46"},
      {0x5A, "primitive cast 0x5a"},
      {0x38, "primitive cast 0x38"},
      {0x00, "primitive cast 0x00"},
      {0x05, "primitive cast 0x05"},
      {0xFF, "primitive cast 0xff"},
  };
  for (const auto& [code, text] : cases) {
    // Calls cast_primitive itself, since the fixture's helper would record the expected error as a
    // test failure.
    SResult<Value> r = cast_primitive(names_, objects_, code, Value::of_str("consumed"));
    ASSERT_FALSE(r.ok()) << text;
    EXPECT_EQ(r.error(), ScriptError::unimplemented(text));
    EXPECT_EQ(r.error().text(), std::string("unimplemented: ") + text);
  }
}

TEST(ScriptError, TextAndDebugForms) {
  // text() is the plain message, while debug() names the kind and quotes and escapes the payload,
  // as the embedded quotation mark below shows.
  EXPECT_EQ(ScriptError::runtime("runaway loop in X.Y").text(), "runaway loop in X.Y");
  EXPECT_EQ(ScriptError::recursion().text(), "infinite script recursion");
  EXPECT_EQ(ScriptError::unimplemented("A.B").debug(), "Unimplemented(\"A.B\")");
  EXPECT_EQ(ScriptError::runtime("a\"b").debug(), "Runtime(\"a\\\"b\")");
  EXPECT_EQ(ScriptError::recursion().debug(), "Recursion");
}

}  // namespace
}  // namespace qv7::script
