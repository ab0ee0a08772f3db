/*
 * Pins the exact text that values print as, in the one-line and the indented form, by comparing
 * whole strings. Value tests compare through this text, so a change of format reaches their
 * expectations too.
 */
#include "script/value_debug.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qv7::script {
namespace {

TEST(ValueDebug, OneLineForms) {
  struct Case {
    Value value;
    std::string want;
  };
  // In the raw string the backslash and the n are two characters: a line break is escaped in the
  // output, while single quotes stay as they are.
  const std::vector<Case> cases = {
      {Value(), "Empty"},
      {Value::of_byte(7), "Byte(7)"},
      {Value::of_int(-3), "Int(-3)"},
      {Value::of_bool(true), "Bool(true)"},
      {Value::of_float(1.0f), "Float(1.0)"},
      {Value::of_float(1e-5f), "Float(1e-5)"},
      {Value::of_name(Name{17}), "Name(Name(17))"},
      {Value::of_str("a\nb 'c'"), R"(Str("a\nb 'c'"))"},
      {Value::of_object(ObjId{12}), "Object(Some(ObjId(12)))"},
      {Value::none_object(), "Object(None)"},
      {Value::of_struct({}), "Struct([])"},
      {Value::of_array({Value::of_int(1), Value()}), "Array([Int(1), Empty])"},
      {Value::of_delegate(ObjId{3}, Name{17}), "Delegate(Some(ObjId(3)), Name(17))"},
      {Value::of_delegate(std::nullopt, Name{0}), "Delegate(None, Name(0))"},
  };
  for (const Case& c : cases) EXPECT_EQ(debug_text(c.value), c.want);
}

TEST(ValueDebug, NestsInsideOtherRecordsAndPrettyPrints) {
  const Value v = Value::of_struct({Value::of_float(0.5f), Value::none_object()});
  // True selects the indented form: four spaces a level, and a comma after each nested item, the
  // last included.
  EXPECT_EQ(core::debug_string(v, true),
            "Struct(\n"
            "    [\n"
            "        Float(\n"
            "            0.5,\n"
            "        ),\n"
            "        Object(\n"
            "            None,\n"
            "        ),\n"
            "    ],\n"
            ")");
  const std::vector<Value> list = {Value::of_int(2)};
  // A bare vector prints as a list, without the Array tag a Value puts around it.
  EXPECT_EQ(core::debug_string(std::optional<std::vector<Value>>(list)), "Some([Int(2)])");
}

}  // namespace
}  // namespace qv7::script
