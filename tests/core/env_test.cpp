#include "core/env.h"

#include <gtest/gtest.h>

#include "support/scoped_env.h"

namespace qv7::core {
namespace {

using qv7::testing::ScopedEnv;

constexpr const char* kSwitch = "QV7_CORE_TEST_SWITCH";

TEST(Env, PresenceAndText) {
  {
    ScopedEnv unset(kSwitch, std::nullopt);
    EXPECT_FALSE(env_present(kSwitch));
    EXPECT_EQ(env_text(kSwitch), std::nullopt);
  }
  {
    ScopedEnv empty(kSwitch, "");
    EXPECT_TRUE(env_present(kSwitch));  // any value, even empty, switches it on
    EXPECT_EQ(env_text(kSwitch), "");
  }
  {
    ScopedEnv bad(kSwitch, "caf\xE9");
    EXPECT_TRUE(env_present(kSwitch));
    EXPECT_EQ(env_text(kSwitch), std::nullopt);  // not valid UTF-8: no text
  }
}

TEST(Env, CachedReadsKeepTheFirstAnswerUntilReset) {
  reset_env_cache();
  {
    ScopedEnv unset(kSwitch, std::nullopt);
    EXPECT_FALSE(cached_env_present(kSwitch));
  }
  {
    ScopedEnv later(kSwitch, "on");
    EXPECT_FALSE(cached_env_present(kSwitch));  // cached as absent
    EXPECT_EQ(cached_env_text(kSwitch), std::nullopt);
    reset_env_cache();
    EXPECT_EQ(cached_env_text(kSwitch), "on");
  }
  EXPECT_EQ(cached_env_text(kSwitch), "on");  // still the first answer after the change
  reset_env_cache();
}

TEST(Env, Numbers) {
  {
    ScopedEnv number(kSwitch, "+12");
    EXPECT_EQ(env_u32(kSwitch), 12u);
    EXPECT_EQ(env_i32(kSwitch), 12);
    EXPECT_EQ(env_f32(kSwitch), 12.0f);
  }
  {
    ScopedEnv negative(kSwitch, "-2.5");
    EXPECT_EQ(env_u32(kSwitch), std::nullopt);
    EXPECT_EQ(env_i32(kSwitch), std::nullopt);
    EXPECT_EQ(env_f32(kSwitch), -2.5f);
  }
  {
    ScopedEnv unset(kSwitch, std::nullopt);
    EXPECT_EQ(env_f32(kSwitch), std::nullopt);
  }
  reset_env_cache();
  {
    ScopedEnv first(kSwitch, "8");
    EXPECT_EQ(cached_env_f32(kSwitch), 8.0f);
  }
  EXPECT_EQ(cached_env_f32(kSwitch), 8.0f);
  reset_env_cache();
}

TEST(Env, ListsAndAtSigns) {
  using V = std::vector<std::string_view>;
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

  const auto at = parse_value_at_tick("3@+120");
  ASSERT_TRUE(at);
  EXPECT_EQ(at->value, "3");
  EXPECT_EQ(at->tick, 120u);
  EXPECT_FALSE(parse_value_at_tick("3@ 120"));  // ticks are taken as written
  EXPECT_FALSE(parse_value_at_tick("3@x"));
  EXPECT_FALSE(parse_value_at_tick("3"));
}

}  // namespace
}  // namespace qv7::core
