/*
 * Checks reads of environment variables, direct and cached, by changing one variable and reading
 * it again. A ScopedEnv sets or unsets the variable for a block and restores it at the end, and
 * the cached reads notice both changes. set_raw changes the variable without telling the cache,
 * which lets a test tell a kept answer from a fresh one. The environment and the cache belong to
 * the whole process, so each raw change is made while a guard is alive to undo it.
 */
#include "core/env.h"

#include <gtest/gtest.h>

#include <cstdlib>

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

// Changes the environment behind the cache's back, as a run never does: a
// ScopedEnv would forget the cached answers with its change.
void set_raw(const char* name, const char* value) {
  // A null value removes the variable; setting it to "" would leave it present.
  if (value != nullptr) {
    ::setenv(name, value, 1);
  } else {
    ::unsetenv(name);
  }
}

TEST(Env, CachedReadsKeepTheFirstAnswerUntilReset) {
  ScopedEnv guard(kSwitch, std::nullopt);
  EXPECT_FALSE(cached_env_present(kSwitch));
  set_raw(kSwitch, "on");
  EXPECT_FALSE(cached_env_present(kSwitch));  // cached as absent
  // The text was not asked for before the change, yet it is absent too: both cached reads share
  // one answer.
  EXPECT_EQ(cached_env_text(kSwitch), std::nullopt);
  reset_env_cache();
  EXPECT_EQ(cached_env_text(kSwitch), "on");
  set_raw(kSwitch, nullptr);
  EXPECT_EQ(cached_env_text(kSwitch), "on");  // still the first answer after the change
}

TEST(Env, AGuardsChangesAreSeenByCachedReads) {
  ScopedEnv off(kSwitch, std::nullopt);
  EXPECT_FALSE(cached_env_present(kSwitch));
  {
    ScopedEnv on(kSwitch, "1");
    EXPECT_EQ(cached_env_text(kSwitch), "1");
  }
  EXPECT_FALSE(cached_env_present(kSwitch));  // the restore is seen too
}

// constinit rules out reading the environment at program start, so the first read falls inside the
// test, after its guard is in place.
constinit CachedSwitch test_switch{kSwitch};

TEST(Env, ACachedSwitchKeepsItsAnswerUntilReset) {
  ScopedEnv off(kSwitch, std::nullopt);
  EXPECT_FALSE(test_switch.present());
  EXPECT_EQ(test_switch.text(), std::nullopt);
  set_raw(kSwitch, "x");
  EXPECT_FALSE(test_switch.present());  // read once, kept
  reset_env_cache();
  EXPECT_TRUE(test_switch.present());
  EXPECT_EQ(test_switch.text(), "x");
  set_raw(kSwitch, "caf\xE9");
  reset_env_cache();
  EXPECT_TRUE(test_switch.present());  // present with any bytes...
  EXPECT_EQ(test_switch.text(), std::nullopt);  // ...but not valid text
  EXPECT_EQ(test_switch.name(), kSwitch);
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
    // The fraction is not cut off to give -2: an integer read takes the whole text or nothing.
    EXPECT_EQ(env_u32(kSwitch), std::nullopt);
    EXPECT_EQ(env_i32(kSwitch), std::nullopt);
    EXPECT_EQ(env_f32(kSwitch), -2.5f);
  }
  {
    ScopedEnv unset(kSwitch, std::nullopt);
    EXPECT_EQ(env_f32(kSwitch), std::nullopt);
  }
  {
    ScopedEnv first(kSwitch, "8");
    EXPECT_EQ(cached_env_f32(kSwitch), 8.0f);
    set_raw(kSwitch, "9");
    EXPECT_EQ(cached_env_f32(kSwitch), 8.0f);
  }
}

// 18446744073709551615 is the largest 64-bit count; one more gives the fallback of 20 and does not
// wrap to 0. "0" is a real count, not a missing one.
TEST(Env, CountsFallBackUnlessAMachineWordNumber) {
  constexpr std::size_t kFallback = 20;
  const struct {
    std::optional<std::string> value;
    std::size_t count;
  } cases[] = {
      {std::nullopt, kFallback}, {"", kFallback},     {"+", kFallback},   {"-", kFallback},
      {"abc", kFallback},        {" 5", kFallback},   {"0", 0},           {"+3", 3},
      {"18446744073709551615", 18446744073709551615ULL},
      {"18446744073709551616", kFallback},
  };
  for (const auto& c : cases) {
    ScopedEnv value(kSwitch, c.value);
    EXPECT_EQ(env_count(kSwitch, kFallback), c.count) << c.value.value_or("<unset>");
  }
}

}  // namespace
}  // namespace qv7::core
