/*
 * Checks the text helpers that split lists and parse values tied to a tick or a range of ticks.
 * Most tests run a table of inputs, where an empty optional stands for text that must be ignored.
 * The tables differ in how strict the parser is: a bad tick rejects the whole text, a bad range
 * bound only falls back to a default, and a bad list piece is dropped while the others stay.
 */
#include "core/switch_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

namespace qv7::core {
namespace {

TEST(SwitchText, Lists) {
  using V = std::vector<std::string_view>;
  // Empty pieces are kept, so four commas give five pieces, and by the same rule empty text gives
  // one empty piece rather than none.
  EXPECT_EQ(split_commas("a, b,,c,"), (V{"a", " b", "", "c", ""}));
  EXPECT_EQ(split_commas(""), (V{""}));
  EXPECT_EQ(split_commas_or_semicolons("a;b,c"), (V{"a", "b", "c"}));

  const auto first = split_first("@tag@12", '@');
  ASSERT_TRUE(first);
  EXPECT_EQ(first->before, "");
  EXPECT_EQ(first->after, "tag@12");
  const auto last = split_last("@tag@12", '@');
  ASSERT_TRUE(last);
  EXPECT_EQ(last->before, "@tag");
  EXPECT_EQ(last->after, "12");
  EXPECT_FALSE(split_first("no-separator", '@'));
}

TEST(SwitchText, ValueAtTick) {
  struct Case {
    std::string_view text;
    AtSign at;
    Pieces pieces;
    std::optional<std::string_view> value;  // none: the text is ignored
    std::uint32_t tick;
  };
  // A tick may carry a plus sign but must fit 32 bits: 4294967296 is one too large. An empty value
  // before the at-sign is accepted, an empty tick is not.
  const Case cases[] = {
      {"3@+120", AtSign::First, Pieces::AsWritten, "3", 120},
      {"3@ 120", AtSign::First, Pieces::AsWritten, std::nullopt, 0},  // taken as written
      {"3@x", AtSign::First, Pieces::AsWritten, std::nullopt, 0},
      {"3", AtSign::First, Pieces::AsWritten, std::nullopt, 0},
      {"3@-1", AtSign::First, Pieces::AsWritten, std::nullopt, 0},
      {"3@4294967296", AtSign::First, Pieces::AsWritten, std::nullopt, 0},
      {"@7", AtSign::First, Pieces::AsWritten, "", 7},
      // A URL holding an at-sign: the first one leaves a tick that does not
      // parse, the last one keeps the whole URL.
      {"map?name=a@b@30", AtSign::First, Pieces::AsWritten, std::nullopt, 0},
      {"map?name=a@b@30", AtSign::Last, Pieces::AsWritten, "map?name=a@b", 30},
      {"@tag@5", AtSign::Last, Pieces::AsWritten, "@tag", 5},
      {" door @ 12 ", AtSign::Last, Pieces::Trimmed, "door", 12},
      {" door @ 12 ", AtSign::Last, Pieces::AsWritten, std::nullopt, 0},
      {"door@", AtSign::Last, Pieces::Trimmed, std::nullopt, 0},
  };
  for (const Case& c : cases) {
    const auto at = parse_value_at_tick(c.text, c.at, c.pieces);
    ASSERT_EQ(at.has_value(), c.value.has_value()) << c.text;
    // Rows without a value stop here, so their tick of 0 is never compared.
    if (!at) continue;
    EXPECT_EQ(at->value, *c.value) << c.text;
    EXPECT_EQ(at->tick, c.tick) << c.text;
  }
}

TEST(SwitchText, ValueAtRange) {
  constexpr std::uint32_t kLast = std::numeric_limits<std::uint32_t>::max();
  struct Case {
    std::string_view text;
    std::optional<std::string_view> value;
    std::uint32_t from;
    std::optional<std::uint32_t> to;
  };
  // Only a missing at-sign rejects the text. A start that does not parse becomes 0, and an end
  // that does not parse leaves the range open: "w@10-20-30" splits into "10" and "20-30", and the
  // latter is no number.
  const Case cases[] = {
      {"w@10-20", "w", 10, 20},
      {"w@10", "w", 10, std::nullopt},
      {"w@x-20", "w", 0, 20},
      {"w@-20", "w", 0, 20},
      {"w@10-", "w", 10, std::nullopt},
      {"w@10-x", "w", 10, std::nullopt},
      {"w@10-20-30", "w", 10, std::nullopt},  // the first hyphen splits
      {"w@+4294967295-+4294967295", "w", kLast, kLast},
      {"5, 0@10-12", "5, 0", 10, 12},
      {"a@b@1-2", "a", 0, 2},  // first at-sign: "b@1" is no number
      {"@", "", 0, std::nullopt},
      {"w", std::nullopt, 0, std::nullopt},
  };
  for (const Case& c : cases) {
    const auto range = parse_value_at_range(c.text);
    ASSERT_EQ(range.has_value(), c.value.has_value()) << c.text;
    if (!range) continue;
    EXPECT_EQ(range->value, *c.value) << c.text;
    EXPECT_EQ(range->from, c.from) << c.text;
    EXPECT_EQ(range->to, c.to) << c.text;
  }

  // Both bounds are inclusive: 10 and 12 are covered, 9 and 13 are not. Without an end, the range
  // reaches the largest tick.
  const AtRange bounded{"k", 10, 12};
  const AtRange open{"k", 10, std::nullopt};
  for (const std::uint32_t t : {9u, 10u, 12u, 13u, kLast}) {
    EXPECT_EQ(bounded.covers(t), t >= 10 && t <= 12) << t;
    EXPECT_EQ(open.covers(t), t >= 10) << t;
  }
}

TEST(SwitchText, NumberLists) {
  using F = std::vector<float>;
  // The plain parser drops a piece with a space on either side, so " 1 ; 2 ;3" yields only 3. With
  // the wrong separator "1;2" is a single piece, which is dropped whole instead of being read as
  // 1.
  const struct {
    std::string_view text;
    char separator;
    F plain;
    F trimmed;
  } cases[] = {
      {"1, 2", ',', F{1}, F{1, 2}},
      {"1,x,2", ',', F{1, 2}, F{1, 2}},
      {" 1 ; 2 ;3", ';', F{3}, F{1, 2, 3}},
      {"1;2", ',', F{}, F{}},
      {"", ',', F{}, F{}},
      {",,", ',', F{}, F{}},
      {"-1e2,+.5,inf", ',', F{-100, 0.5f, std::numeric_limits<float>::infinity()},
       F{-100, 0.5f, std::numeric_limits<float>::infinity()}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse_f32_list(c.text, c.separator), c.plain) << c.text;
    EXPECT_EQ(parse_f32_list_trimmed(c.text, c.separator), c.trimmed) << c.text;
  }
  const F nan = parse_f32_list("nan", ',');
  // NaN never equals itself, so it cannot sit in the table above. The size must hold before the
  // first element is read.
  ASSERT_EQ(nan.size(), 1u);
  EXPECT_TRUE(std::isnan(nan[0]));
}

TEST(SwitchText, KeyCodes) {
  using K = std::vector<std::uint8_t>;
  // Numbers outside 0 to 255 are dropped, neither clamped nor wrapped, so 300 does not turn into
  // 44.
  EXPECT_EQ(parse_u8_list_trimmed("27, 13,+9,300,-1,x", ','), (K{27, 13, 9}));
  EXPECT_EQ(parse_u8_list_trimmed("", ','), K{});
  EXPECT_EQ(parse_u8_list_trimmed(" 0 ,255,256,+,-", ','), (K{0, 255}));
}

}  // namespace
}  // namespace qv7::core
