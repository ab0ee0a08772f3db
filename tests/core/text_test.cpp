#include "core/text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <fmt/format.h>

namespace qv7::core {
namespace {

TEST(Text, AsciiCaseChangesOnlyAsciiLetters) {
  EXPECT_EQ(ascii_lower("Engine.ENGINE \xC3\x89t\xC3\xA9"), "engine.engine \xC3\x89t\xC3\xA9");
  EXPECT_EQ(ascii_upper("abc-\xC3\xA9z"), "ABC-\xC3\xA9Z");
  EXPECT_TRUE(ascii_iequals("Default.INI", "default.ini"));
  EXPECT_FALSE(ascii_iequals("default.ini", "default.in"));
  EXPECT_FALSE(ascii_iequals("\xC3\x89", "\xC3\xA9"));  // É and é are not ASCII letters
  EXPECT_TRUE(ends_with_ascii_ci("Level.PlayerStart3", "playerstart3"));
  EXPECT_FALSE(ends_with_ascii_ci("x", "xx"));
}

TEST(Text, TrimRemovesUnicodeWhiteSpaceOnly) {
  const struct {
    std::string_view in, out;
  } cases[] = {
      {"  a b \t\r\n", "a b"},
      {"\xC2\xA0" "a" "\xE3\x80\x80", "a"},          // U+00A0 and U+3000
      {"\xE2\x80\x8B" "a", "\xE2\x80\x8B" "a"},      // U+200B is not White_Space
      {"\xC2\x85\xE2\x80\xA8 x \xE2\x80\xA9", "x"},  // U+0085, U+2028, U+2029
      {"\x0B\x0C", ""},
      {"\xFF a \xFF", "\xFF a \xFF"},                // invalid bytes stop the trim
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(trim_white(c.in), c.out) << c.in;
}

TEST(Text, FindWhiteSpaceFindsTheFirstWhiteCharacter) {
  const struct {
    std::string_view text;
    std::size_t from, at;
  } cases[] = {
      {"ab cd", 0, 2},
      {"ab cd ", 3, 5},
      {"a\xC2\xA0" "b", 0, 1},            // U+00A0
      {"\xE2\x80\x8B" "a b", 0, 4},       // U+200B is not White_Space
      {"\xFF\xA0 x", 0, 2},                // invalid bytes are not white space
      {"abc", 0, std::string_view::npos},
      {"", 0, std::string_view::npos},
  };
  for (const auto& c : cases) EXPECT_EQ(find_white_space(c.text, c.from), c.at) << c.text;
}

TEST(Text, Utf8Validity) {
  const struct {
    std::string_view bytes;
    bool valid;
  } cases[] = {
      {"plain", true},
      {"\xC3\xA9", true},
      {"\xF0\x9F\x98\x80", true},
      {"\xE9", false},              // lone Latin-1 byte
      {"\xC0\xAF", false},          // overlong
      {"\xED\xA0\x80", false},      // surrogate
      {"\xF4\x90\x80\x80", false},  // above U+10FFFF
      {"\xE2\x82", false},          // cut short
  };
  for (const auto& c : cases) EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << c.bytes;
}

TEST(Text, Latin1BytesFromAnyPositionBecomeUtf8) {
  struct Case {
    std::string_view latin1;
    std::string_view utf8;
  };
  const Case cases[] = {
      {"", ""},
      {"Actor", "Actor"},
      {"\x7F\x80", "\x7F\xC2\x80"},                  // last ASCII byte, first high one
      {"\xC4pfel", "\xC3\x84pfel"},                  // high byte first
      {"na\xEF\xFF", "na\xC3\xAF\xC3\xBF"},          // high bytes last, back to back
      {"a\xB0" "b\xB1" "c", "a\xC2\xB0" "b\xC2\xB1" "c"},  // runs between high bytes
  };
  for (const Case& c : cases) EXPECT_EQ(latin1_to_string(c.latin1), c.utf8) << c.latin1;
}

TEST(Text, ConversionsReplaceInvalidUnits) {
  EXPECT_EQ(latin1_to_string(std::string_view("caf\xE9\x00", 5)), std::string("caf\xC3\xA9\x00", 6));
  const std::vector<std::uint16_t> units = {'a', 0xD83D, 0xDE00, 0xD800, 'b', 0xDC00};
  EXPECT_EQ(utf16_to_string(units), "a\xF0\x9F\x98\x80\xEF\xBF\xBD" "b\xEF\xBF\xBD");
  const std::vector<std::uint8_t> be = {0x00, 'h', 0x00, 'i', 0x7F};  // odd last byte dropped
  EXPECT_EQ(utf16_bytes_to_string(be, true), "hi");
  EXPECT_EQ(utf8_lossy("ok\xFF\xC3\xA9"), "ok\xEF\xBF\xBD\xC3\xA9");
}

TEST(Text, HexText) {
  EXPECT_EQ(hex_text(0), "0x0");
  EXPECT_EQ(hex_text(0x9E2A83C1), "0x9e2a83c1");
  EXPECT_EQ(hex_text(~0ULL), "0xffffffffffffffff");
}

// A cut never splits a character: "é" is two bytes, "€" three.
TEST(Text, Utf8PrefixEndsOnACharacterBoundary) {
  EXPECT_EQ(utf8_prefix("abc", 5), "abc");
  EXPECT_EQ(utf8_prefix("abc", 2), "ab");
  EXPECT_EQ(utf8_prefix("a\xC3\xA9", 2), "a");
  EXPECT_EQ(utf8_prefix("a\xE2\x82\xAC", 3), "a");
  EXPECT_EQ(utf8_prefix("a\xE2\x82\xAC", 4), "a\xE2\x82\xAC");
  // Stray continuation bytes are characters of their own.
  EXPECT_EQ(utf8_prefix("\x80\x80\x80\x80\x80", 4), "\x80\x80\x80\x80");
  EXPECT_EQ(utf8_prefix("", 0), "");
}

TEST(Text, LongLogLinesAreCutOnceWithTheCutShown) {
  std::string kept(kLogLineBytes, 'k');
  cut_log_line(kept);
  EXPECT_EQ(kept, std::string(kLogLineBytes, 'k'));

  std::string line(3 * kLogLineBytes, 'c');
  cut_log_line(line);
  EXPECT_LE(line.size(), kLogLineBytes);
  EXPECT_TRUE(line.ends_with(fmt::format("... [{} bytes cut]", 3 * kLogLineBytes - 984)));
  const std::string once = line;
  cut_log_line(line);
  EXPECT_EQ(line, once);

  // Joined: only the line's share of a long text is copied, and the count
  // covers all of it.
  const std::string text(1 << 20, 't');
  EXPECT_EQ(log_line("Tag: ", text), "Tag: " + std::string(979, 't') + "... [1047597 bytes cut]");
  EXPECT_EQ(log_line("Tag: ", "short"), "Tag: short");
}

}  // namespace
}  // namespace qv7::core
