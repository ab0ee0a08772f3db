#include "core/debug_fmt.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/debug_text.h"

namespace qv7::core {
namespace {

// A record shaped like a decoded constant: a nested record of two
// one-field wrappers and a text.
std::string const_form(bool pretty) {
  auto ref = [](int v) { return [v](DebugWriter& w) { w.tuple("ObjRef").item(v).finish(); }; };
  std::string out;
  DebugWriter w(out, pretty);
  w.record("Const")
      .field(
          "field",
          [&](DebugWriter& inner) {
            inner.record("FieldData").field("super_field", ref(0)).field("next", ref(12)).finish();
          })
      .field("value", std::string("3"))
      .finish();
  return out;
}

TEST(DebugFmt, RecordsOnOneLineAndPretty) {
  EXPECT_EQ(
      const_form(false),
      "Const { field: FieldData { super_field: ObjRef(0), next: ObjRef(12) }, value: \"3\" }");
  EXPECT_EQ(const_form(true),
            "Const {\n"
            "    field: FieldData {\n"
            "        super_field: ObjRef(\n"
            "            0,\n"
            "        ),\n"
            "        next: ObjRef(\n"
            "            12,\n"
            "        ),\n"
            "    },\n"
            "    value: \"3\",\n"
            "}");
}

TEST(DebugFmt, CompoundShapes) {
  struct Case {
    std::string got;
    std::string want;
  };
  const std::vector<int> empty;
  const std::vector<int> two = {1, -2};
  const Case cases[] = {
      {debug_string(std::optional<int>()), "None"},
      {debug_string(std::optional<int>(7)), "Some(7)"},
      {debug_string(std::optional<int>(7), true), "Some(\n    7,\n)"},
      {debug_string(empty), "[]"},
      {debug_string(empty, true), "[]"},
      {debug_string(two), "[1, -2]"},
      {debug_string(two, true), "[\n    1,\n    -2,\n]"},
      {debug_string(std::pair<int, unsigned>(0, 2)), "(0, 2)"},
      {debug_string(std::pair<int, unsigned>(0, 2), true), "(\n    0,\n    2,\n)"},
      {debug_string(std::vector<std::optional<bool>>{true, std::nullopt}), "[Some(true), None]"},
      {debug_string(std::map<std::string, int>{}), "{}"},
      {debug_string(std::map<std::string, int>{{"b", 2}, {"a", 1}}), R"({"a": 1, "b": 2})"},
      {debug_string(std::map<int, std::vector<int>>{{1, {2}}}, true),
       "{\n    1: [\n        2,\n    ],\n}"},
      {debug_string(std::uint8_t{255}), "255"},
      {debug_string(std::int64_t{-9}), "-9"},
      // A record or tuple with nothing in it is its name alone, in both forms.
      {debug_string([](DebugWriter& w) { w.record("Plain").finish(); }, true), "Plain"},
      {debug_string([](DebugWriter& w) { w.tuple("Unit").finish(); }), "Unit"},
      {debug_string([](DebugWriter& w) { w.record("R").field("xs", std::vector<int>{}).finish(); },
                    true),
       "R {\n    xs: [],\n}"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(DebugFmt, FloatsUseTheDebugForm) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  EXPECT_EQ(debug_string(std::vector<float>{1.0f, 0.25f, -0.0f, 1e16f, 2.5e-5f, nan, inf, -inf}),
            "[1.0, 0.25, -0.0, 1e16, 2.5e-5, NaN, inf, -inf]");
  EXPECT_EQ(debug_string(1e20), "1e20");
}

TEST(DebugFmt, TextEscapes) {
  struct Case {
    std::string text;
    std::string want;
  };
  const Case cases[] = {
      {"a\"b\\c", R"("a\"b\\c")"},
      {"tab\tcr\rlf\nnul" + std::string(1, '\0'), R"("tab\tcr\rlf\nnul\0")"},
      {"it's", R"("it's")"},
      {"\x01\x1f\x7f", R"("\u{1}\u{1f}\u{7f}")"},
      // C1 controls and invisible format characters are escaped too.
      {"\xC2\x85\xC2\x9F", R"("\u{85}\u{9f}")"},
      {"a\xE2\x80\x8B"
       "b\xEF\xBB\xBF",
       R"("a\u{200b}b\u{feff}")"},
      // Printable characters beyond ASCII stay as they are.
      {"\xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80",
       "\"\xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80\""},
      // Bytes that are not UTF-8 show their value.
      {"x\xFFy\xC3", R"("x\xffy\xc3")"},
      {"", R"("")"},
  };
  for (const Case& c : cases) EXPECT_EQ(core::quoted(c.text), c.want) << c.want;
  EXPECT_EQ(debug_string(std::string("a\nb")), R"("a\nb")");
}

TEST(DebugFmt, ControlsEscapedForTheTerminal) {
  struct Case {
    std::string text;
    std::string want;
  };
  const Case cases[] = {
      // ESC, BEL and NUL, and the other C0 controls with no short form here.
      {std::string("\x1B[2J\x07\0x", 7), R"(\u{1b}[2J\u{7}\u{0}x)"},
      {"tab\tline\n\r\x7F", R"(tab\u{9}line\u{a}\u{d}\u{7f})"},
      // C1 controls (CSI, NEL) written as UTF-8.
      {"\xC2\x9B"
       "6n\xC2\x85",
       R"(\u{9b}6n\u{85})"},
      // Printable text, quotes and backslashes, and the invisible characters
      // that are not controls, stay as they are.
      {R"(say "hi" \ \u{1b})", R"(say "hi" \ \u{1b})"},
      {"\xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xEF\xBF\xBD \xE2\x80\x8B",
       "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xEF\xBF\xBD \xE2\x80\x8B"},
      // A raw 8-bit C1 byte is not UTF-8: its value shows.
      {"x\x9By\xC3", R"(x\x9by\xc3)"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(core::escape_controls(c.text), c.want) << c.want;
}

}  // namespace
}  // namespace qv7::core
