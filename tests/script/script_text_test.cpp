#include "script/script_text.h"

#include <gtest/gtest.h>

#include "core/text.h"
#include "support/float_specials.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace qv7::script {
namespace {

using qv7::testing::kInf;

TEST(ScriptText, StrToInt) {
  const std::pair<const char*, std::int32_t> cases[] = {
      {" 42abc", 42},
      {"+7", 7},
      {"7-3", 7},
      {"-", 0},
      {"+", 0},
      {"--5", 0},
      {"+-5", 0},
      {"2147483647", 2147483647},
      {"2147483648", 0},
      {"-2147483648", -2147483647 - 1},
      {"-2147483649", 0},
      {"99999999999999999999999", 0},
      {"000000000000000000000012", 12},
      {"", 0},
      {"0x10", 0},
      {"-0", 0},
      {"12.9", 12},
      {"\t\n 5 \r", 5},
      {"\xC2\xA0" "9\xE3\x80\x80", 9},     // no-break space, ideographic space
      {"\xE2\x80\x8B" "9", 0},             // zero-width space is no white space
      {"\xEF\xBC\x91", 0},                 // full-width digit one
      {" - 5", 0},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(str_to_int(text), expected) << text;
}

TEST(ScriptText, StrToFloat) {
  const std::pair<const char*, float> cases[] = {
      {" 3.5kg", 3.5f},
      {"1e3", 1.0f},
      {"-.5", -0.5f},
      {"+.5", 0.5f},
      {"5.", 5.0f},
      {"1.2.3", 0.0f},
      {".", 0.0f},
      {"-", 0.0f},
      {"", 0.0f},
      {"inf", 0.0f},
      {"nan", 0.0f},
      {"0.1", 0.1f},
      {"16777217", 16777216.0f},
      {"3.4028235e38", 3.4028235f},
      {"340282346638528859811704183484516925440", 3.4028235e38f},
      {"1000000000000000000000000000000000000000000", kInf},
      {"-1000000000000000000000000000000000000000000", -kInf},
      {"0.000000000000000000000000000000000000000000001", 1.4e-45f},
      {"0.00000000000000000000000000000000000000000000000000001", 0.0f},
      {" \t12.25 ", 12.25f},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(str_to_float(text), expected) << text;
  EXPECT_TRUE(std::signbit(str_to_float("-0")));
  EXPECT_TRUE(std::signbit(str_to_float("-0.0000000000000000000000000000000000000000000000001")));
}

TEST(ScriptText, FloatToText) {
  const std::pair<float, const char*> cases[] = {
      {1.0f, "1.000000"},
      {0.1f, "0.100000"},
      {123.456789f, "123.456787"},
      {1e10f, "10000000000.000000"},
      {0.0078125f, "0.007812"},
      {0.0234375f, "0.023438"},  // a tie rounds to the even digit
      {-0.0f, "-0.000000"},
      {-1e-9f, "-0.000000"},
      {0.0f, "0.000000"},
      {-2.5f, "-2.500000"},
      {3.4028235e38f, "340282346638528859811704183484516925440.000000"},
      {std::numeric_limits<float>::quiet_NaN(), "NaN"},
      {kInf, "inf"},
      {-kInf, "-inf"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(float_to_text(value), text) << text;
}

TEST(ScriptText, CharactersNotBytes) {
  EXPECT_EQ(text_chars("h\xC3\xA9llo").size(), 5u);
  EXPECT_EQ(text_chars("a\xF0\x9F\x98\x80"), (std::vector<char32_t>{U'a', 0x1F600}));
  EXPECT_EQ(first_chars("h\xC3\xA9llo", 3), "h\xC3\xA9l");
  EXPECT_EQ(first_chars("h\xC3\xA9llo", 2), "h\xC3\xA9");
  EXPECT_EQ(first_chars("abc", 10), "abc");
  EXPECT_EQ(first_chars("abc", 0), "");
  EXPECT_TRUE(text_chars("").empty());
}

TEST(ScriptText, MalformedUtf8CountsBytewise) {
  // A stray continuation byte, a cut-short sequence, an overlong form and an
  // encoded surrogate each count as one replacement character per byte.
  EXPECT_EQ(text_chars("\x80" "a"), (std::vector<char32_t>{0xFFFD, U'a'}));
  EXPECT_EQ(text_chars("a\xE2\x82"), (std::vector<char32_t>{U'a', 0xFFFD, 0xFFFD}));
  EXPECT_EQ(text_chars("\xC0\xAF").size(), 2u);
  EXPECT_EQ(text_chars("\xED\xA0\x80").size(), 3u);
  EXPECT_EQ(first_chars("\xE2\x82" "b", 2), "\xE2\x82");
  EXPECT_EQ(core::trim_white("\xE2\x80"), "\xE2\x80");
}

// Texts built at random from pieces that stress the fast counts and the
// search: ASCII runs longer and shorter than a word of eight bytes, whole
// and cut-short multi-byte characters, stray continuation and invalid
// bytes, and short periodic patterns. The seed is fixed.
std::vector<std::string> random_texts(std::size_t count) {
  static const char* const kPieces[] = {
      "a", "b", "ab", "aab", "abcdefghijklm", "0123456789ABCDEFG", "\xC3\xA9", "\xE2\x82\xAC",
      "\xF0\x9F\x98\x80", "\xE2\x82", "\xF0\x9F", "\x80", "\xBF", "\xFF", "\xC0\xAF", "\xED\xA0\x80",
  };
  std::uint32_t state = 12345;
  const auto next = [&state](std::uint32_t below) {
    state = state * 1103515245u + 12345u;
    return (state >> 16) % below;
  };
  std::vector<std::string> texts;
  for (std::size_t i = 0; i < count; ++i) {
    std::string text;
    const std::uint32_t pieces = next(12);
    for (std::uint32_t p = 0; p < pieces; ++p) text += kPieces[next(std::size(kPieces))];
    texts.push_back(std::move(text));
  }
  return texts;
}

TEST(ScriptText, FastCountsAgreeWithDecoding) {
  for (const std::string& text : random_texts(3000)) {
    const std::vector<char32_t> chars = text_chars(text);
    EXPECT_EQ(count_chars(text), chars.size()) << text;
    for (std::size_t n = 0; n <= chars.size() + 1; ++n) {
      EXPECT_EQ(first_chars_bytes(text, n), first_chars(text, n).size()) << text << " " << n;
    }
    const bool ascii =
        std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    EXPECT_EQ(all_ascii(text), ascii) << text;
  }
}

TEST(ScriptText, FindBytesAgreesWithAPlainSearch) {
  const std::vector<std::string> texts = random_texts(600);
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const std::string& text = texts[i];
    // Needles from the text itself (found), from other texts (mostly not),
    // and the empty one.
    std::vector<std::string> needles = {"", texts[(i + 1) % texts.size()], text + "a"};
    for (std::size_t from = 0; from < text.size(); from += 3) {
      needles.push_back(text.substr(from, 1 + from % 7));
    }
    for (const std::string& needle : needles) {
      EXPECT_EQ(find_bytes(text, needle), text.find(needle)) << text << " / " << needle;
    }
  }
  // The search's own worst cases: long repeats that nearly match, a needle
  // longer than the table kept on the stack.
  const std::string many_a(5000, 'a');
  const std::string near = std::string(300, 'a') + "b";
  EXPECT_EQ(find_bytes(many_a, near), std::string::npos);
  EXPECT_EQ(find_bytes(many_a + near, near), 5000u);
  const std::string periodic = "abaabaabaab" "abaabaabaab" "abaabaabaac";
  EXPECT_EQ(find_bytes("abaabaabaab" + periodic, periodic), 11u);
}

TEST(ScriptText, TrimWhiteSpace) {
  EXPECT_EQ(core::trim_white("  a b \n"), "a b");
  EXPECT_EQ(core::trim_white("\xE2\x80\xA8x\xC2\x85"), "x");
  EXPECT_EQ(core::trim_white(" \t "), "");
  EXPECT_EQ(core::trim_white(""), "");
}

}  // namespace
}  // namespace qv7::script
