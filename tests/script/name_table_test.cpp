/*
 * Checks the table that numbers spellings as names. Interning adds a spelling or returns the name
 * it already has, finding just looks it up, and text goes back from name to spelling. Every test
 * builds its own table, so expected indices count up from a table holding None alone.
 */
#include "script/name_table.h"

#include <gtest/gtest.h>

#include "core/text.h"

namespace qv7::script {
namespace {

TEST(NameTable, StartsWithNoneAsNameZero) {
  NameTable names;
  EXPECT_EQ(names.size(), 1u);
  EXPECT_EQ(names.text(Name{0}), "None");
  EXPECT_EQ(names.intern("NONE"), Name{0});
  EXPECT_EQ(names.intern("none"), Name{0});
  EXPECT_EQ(names.size(), 1u);
  EXPECT_EQ(names.text(Name{0}), "None");
}

TEST(NameTable, SpellingsDifferingInAsciiCaseShareOneName) {
  NameTable names;
  const Name actor = names.intern("Actor");
  EXPECT_EQ(actor, Name{1});
  EXPECT_EQ(names.intern("ACTOR"), actor);
  EXPECT_EQ(names.intern("Actor"), actor);
  EXPECT_EQ(names.find("aCtOr"), actor);
  // The first spelling interned is the one kept; ACTOR did not replace it.
  EXPECT_EQ(names.text(actor), "Actor");
  EXPECT_EQ(names.size(), 2u);
  // Only A to Z fold: other bytes, UTF-8 included, stay distinct.
  const Name upper_e = names.intern("\xC3\x89t\xC3\xA9");
  // The two texts differ in one byte, 0x89 against 0xA9, exactly the bit that separates ASCII
  // cases.
  const Name lower_e = names.intern("\xC3\xA9t\xC3\xA9");
  EXPECT_NE(upper_e, lower_e);
  EXPECT_NE(names.intern("a_b"), names.intern("a-b"));
}

TEST(NameTable, FindNeverAdds) {
  NameTable names;
  EXPECT_EQ(names.find("Pawn"), std::nullopt);
  EXPECT_EQ(names.size(), 1u);
  // Empty text is an ordinary spelling, absent until interned.
  EXPECT_EQ(names.find(""), std::nullopt);
  const Name empty = names.intern("");
  EXPECT_EQ(names.find(""), empty);
}

TEST(NameTable, IndicesOutsideTheTable) {
  NameTable names;
  EXPECT_TRUE(names.contains(Name{0}));
  EXPECT_FALSE(names.contains(Name{1}));
  EXPECT_EQ(names.text_or_bad(Name{1}), "<bad name>");
  EXPECT_EQ(names.text_or_bad(Name{0}), "None");
  EXPECT_DEATH((void)names.text(Name{5}), "name index 5");
}

TEST(NameTable, AsciiLower) {
  EXPECT_EQ(core::ascii_lower("AbC-Z@[`\xC3\x89"), "abc-z@[`\xC3\x89");
}

}  // namespace
}  // namespace qv7::script
