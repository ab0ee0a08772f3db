/*
 * Checks the way of .ini text from raw bytes to an Ini and back: decode_ini_text turns bytes of
 * several encodings into UTF-8, parse_ini sorts the lines into sections, the queries, ini_set and
 * ini_merge work on the result, and ini_to_text writes it out again. Section and key lookups
 * ignore letter case, while entries keep their spelling and their order, repeated keys included.
 * Tests build their input in memory; the last one goes through load_ini_file and a temporary
 * folder.
 */
#include "core/ini.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace qv7::core {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Pairs = std::vector<std::pair<std::string_view, std::string_view>>;
using Values = std::vector<std::string_view>;

// The conversion to uint8_t keeps each byte's bits even where char is signed, so "\xEF" arrives as
// 0xEF.
Bytes bytes_of(std::string_view text) { return Bytes(text.begin(), text.end()); }

// UTF-16 code units as bytes after the given byte-order mark.
Bytes utf16(std::u16string_view units, bool big_endian) {
  Bytes out = big_endian ? Bytes{0xFE, 0xFF} : Bytes{0xFF, 0xFE};
  for (char16_t u : units) {
    const auto hi = static_cast<std::uint8_t>(u >> 8), lo = static_cast<std::uint8_t>(u & 0xFF);
    out.push_back(big_endian ? hi : lo);
    out.push_back(big_endian ? lo : hi);
  }
  return out;
}

// Two literals need care: "\xD800" is closed before "b", which the hex escape would otherwise
// swallow as a digit, and the text with NULs is given its length 4, since a plain C string would
// end at the first one. In the latin1 row the lone 0xE9 is no valid UTF-8, so the C3 A9 before it
// is not read as one letter either: it becomes two, C3 83 and C2 A9.
TEST(IniDecode, ByteOrderMarksAndEncodings) {
  const struct {
    const char* what;
    Bytes bytes;
    std::string text;
  } cases[] = {
      {"utf16le", utf16(u"[A]\r\nb=1", false), "[A]\r\nb=1"},
      {"utf16be", utf16(u"[A]\r\nb=1", true), "[A]\r\nb=1"},
      {"odd byte dropped", [] { Bytes b = utf16(u"hi", false); b.push_back('!'); return b; }(), "hi"},
      {"unpaired surrogate", utf16(u"a\xD800" "b", false), "a\xEF\xBF\xBD" "b"},
      {"lone mark", Bytes{0xFF, 0xFE}, ""},
      {"utf8 mark dropped", bytes_of("\xEF\xBB\xBFk=\xC3\xA9"), "k=\xC3\xA9"},
      {"one bad byte makes all latin1", bytes_of("\xC3\xA9=\xE9"), "\xC3\x83\xC2\xA9=\xC3\xA9"},
      {"utf16 without mark read as utf8", Bytes{'a', 0, 'b', 0}, std::string("a\0b\0", 4)},
      {"empty", Bytes{}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(decode_ini_text(c.bytes), c.text) << c.what;
}

TEST(IniDecode, BothUtf16OrdersParseAlike) {
  const Ini le = parse_ini(decode_ini_text(utf16(u"[A]\r\nb=1", false)));
  const Ini be = parse_ini(decode_ini_text(utf16(u"[A]\r\nb=1", true)));
  EXPECT_EQ(le, be);
  EXPECT_EQ(ini_section_entries(le, "a"), (Pairs{{"b", "1"}}));
}

TEST(IniParse, LinesHeadersAndValues) {
  const Ini ini = parse_ini(
      "top=level\n"
      "[Engine.Engine]\n"
      "  Language = INT  \r\n"
      "; comment=no\n"
      "# not a comment=yes\n"
      "Path=a=b\n"
      "=empty key\n"
      "Semi=x;y\n"
      "Padded=\" padded \"\n"
      "Empty=\"\"\n"
      "Lone=\"\n"
      "NoEquals\n"
      "[engine.ENGINE]\n"
      "Again=1\n"
      "[\n"
      "[]more\n"
      "[Header] ; comment\n"
      "[ Spaced ]\n"
      "[Blank]\n"
      "[]\n"
      "after=empty header");
  // "[]" opens the same nameless section that lines before the first header go to, so "after"
  // joins "top".
  EXPECT_EQ(ini_section_entries(ini, ""), (Pairs{{"top", "level"}, {"after", "empty header"}}));
  // "[engine.ENGINE]" reopens the first section, so "Again" comes last here. The key ends at the
  // first '=', as "a=b" shows, and quotes come off only as a pair, so the lone one stays.
  EXPECT_EQ(ini_section_entries(ini, "ENGINE.engine"),
            (Pairs{{"Language", "INT"},
                   {"# not a comment", "yes"},
                   {"Path", "a=b"},
                   {"", "empty key"},
                   {"Semi", "x;y"},
                   {"Padded", " padded "},
                   {"Empty", ""},
                   {"Lone", "\""},
                   {"Again", "1"}}));
  EXPECT_TRUE(ini.sections.contains("spaced"));
  EXPECT_TRUE(ini.sections.contains("blank"));
  // Text after the ']' keeps the line from being a header, and without '=' it is no entry either.
  EXPECT_FALSE(ini.sections.contains("header"));
  EXPECT_EQ(ini.sections.size(), 4u);  // "", engine.engine, spaced, blank
}

TEST(IniParse, LoneCarriageReturnsDoNotSplitLines) {
  const Ini ini = parse_ini("[s]\ra=1\rb=2");
  EXPECT_EQ(ini.sections.size(), 1u);
  // The whole text is one line that starts with '[' but does not end with ']', so it is split at
  // its first '=' and lands in the nameless section.
  EXPECT_EQ(ini_get(ini, "", "[s]\ra"), "1\rb=2");
}

TEST(IniQuery, RepeatedKeys) {
  const Ini ini = parse_ini("[S]\nKey=a\nkey=b\nother=c\n");
  EXPECT_EQ(ini_get(ini, "s", "KEY"), "b");
  EXPECT_EQ(ini_get_all(ini, "S", "key"), (Values{"a", "b"}));
  EXPECT_EQ(ini_section_entries(ini, "s"), (Pairs{{"Key", "a"}, {"key", "b"}, {"other", "c"}}));
  EXPECT_EQ(ini_get(ini, "s", "missing"), std::nullopt);
  EXPECT_EQ(ini_get(ini, "missing", "key"), std::nullopt);
  EXPECT_TRUE(ini_get_all(ini, "missing", "key").empty());
  EXPECT_TRUE(ini_section_entries(ini, "missing").empty());
  EXPECT_EQ(ini_get(ini, " s", "key"), std::nullopt);  // arguments are never trimmed
}

TEST(IniSet, ReplacesLastMatchOrAppends) {
  Ini ini = parse_ini("[s]\nK=1\nk=2\n");
  // The spaces must survive: trimming belongs to the parser, not to ini_set.
  ini_set(ini, "S", "K", " 3 ");
  EXPECT_EQ(ini_get(ini, "s", "k"), " 3 ");
  EXPECT_EQ(ini_get_all(ini, "s", "k"), (Values{"1", " 3 "}));
  ini_set(ini, "New.Section", "MixedCase", "v");
  EXPECT_EQ(ini_section_entries(ini, "new.section"), (Pairs{{"MixedCase", "v"}}));
  EXPECT_EQ(ini.sections.at("new.section")[0].lower_key, "mixedcase");
}

TEST(IniMerge, SourceKeysReplaceAndMoveToTheEnd) {
  Ini target = parse_ini("[s]\nA=1\nB=1\nb=0\nC=1\n[t]\nX=1\n");
  const Ini source = parse_ini("[S]\nB=2\n[x]\n");
  ini_merge(target, source);
  // Both B=1 and b=0 go, since the source's B matches either case, and B=2 is added behind C.
  EXPECT_EQ(ini_section_entries(target, "s"), (Pairs{{"A", "1"}, {"C", "1"}, {"B", "2"}}));
  EXPECT_EQ(ini_section_entries(target, "t"), (Pairs{{"X", "1"}}));
  EXPECT_TRUE(target.sections.contains("x"));
  EXPECT_TRUE(target.sections.at("x").empty());
  EXPECT_EQ(ini_section_entries(source, "s"), (Pairs{{"B", "2"}}));

  // Merging an Ini into itself must not drop the entries it is about to copy, nor double them.
  Ini self = parse_ini("[s]\nA=1\nA=2\n");
  const Ini before = self;
  ini_merge(self, self);
  EXPECT_EQ(self, before);
}

TEST(IniWrite, SortedSectionsWithoutEscaping) {
  Ini ini;
  ini_set(ini, "b", "K", "v");
  // Indexing creates a section without entries, which is still written, as its header and a blank
  // line.
  ini.sections["a"];
  EXPECT_EQ(ini_to_text(ini), "[a]\n\n[b]\nK=v\n\n");
  EXPECT_EQ(ini_to_text(Ini{}), "");

  Ini order = parse_ini("none=before header\n[ab]\nx=1\n[a]\n[\xC3\xA9]\n[z]\n");
  ini_set(order, "", "k", "v");
  // Names sort by unsigned bytes, so 0xC3 comes after 'z', and the nameless section comes first
  // with the header "[]", which parses back to it.
  EXPECT_EQ(ini_to_text(order), "[]\nnone=before header\nk=v\n\n[a]\n\n[ab]\nx=1\n\n[z]\n\n[\xC3\xA9]\n\n");
}

TEST(IniWrite, RoundTripsPlainEntries) {
  const Ini ini = parse_ini("[Engine.Input]\nF1=Help\nF1=Again\n[x]\nPath=..\\Maps\\*.map\n");
  EXPECT_EQ(parse_ini(ini_to_text(ini)), ini);
}

TEST(IniFile, LoadsAndReportsUnreadableFiles) {
  qv7::testing::TempDir dir;
  static constexpr char kUtf16[] = "\xFF\xFE[\0S\0]\0\n\0k\0=\0v\0";
  // The length is passed because the text holds NULs; the 1 taken off is the literal's own
  // terminator, leaving 16 bytes: the mark and seven units.
  dir.write("a.ini", std::string_view(kUtf16, sizeof kUtf16 - 1));
  const auto ini = load_ini_file(dir.path() / "a.ini");
  ASSERT_TRUE(ini.ok());
  EXPECT_EQ(ini_get(*ini, "s", "k"), "v");
  auto missing = load_ini_file(dir.path() / "missing.ini");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().code, std::errc::no_such_file_or_directory);
  EXPECT_FALSE(load_ini_file(dir.make_dir("folder.ini")).ok());
}

}  // namespace
}  // namespace qv7::core
