// Channel 0 in save games: what is saved, and how it plays again.

#include <gtest/gtest.h>

#include <limits>

#include "anim_fixture.h"
#include "world/anim/saved_anim.h"

namespace qv7::world {
namespace {

using script::Value;
namespace seq = qv7::testing::stick_seq;

TEST(SavedAnim, RoundTrip) {
  AnimSwitches switches;
  StickWorld s;
  s.start(1, seq::kWave, 10, true);
  ASSERT_TRUE(play_anim(s.vm(), s.actor, s.name("WALK"), 2, 0, 0, true));
  s.tick(0.25f);
  const std::optional<SavedAnim> saved = saved_anim_state(s.vm(), s.actor);
  ASSERT_TRUE(saved.has_value());
  EXPECT_EQ(*saved, (SavedAnim{"walk", 15, 60, true}));

  // Into a fresh actor wearing the same figure.
  const script::ObjId copy = qv7::testing::add_stick_actor(s.w, "Actor", "Copy");
  restore_anim_state(s.vm(), copy, *saved);
  const std::vector<AnimChannel>& channels = s.w.world().anim.states.at(copy).channels;
  ASSERT_EQ(channels.size(), 1u);  // channel 0 only
  EXPECT_EQ(channels[0].sequence, seq::kWalk);
  EXPECT_EQ(channels[0].frame, 15.0f);
  EXPECT_EQ(channels[0].rate, 60.0f);
  EXPECT_TRUE(channels[0].looping);
  EXPECT_TRUE(channels[0].playing);
  // AnimFrame waits for the next advance.
  EXPECT_EQ(s.w.get(copy, "AnimFrame").as_float(), 0.0f);
  EXPECT_EQ(saved_anim_state(s.vm(), copy), saved);
}

TEST(SavedAnim, WhatIsNotSaved) {
  AnimSwitches switches;
  StickWorld s;
  EXPECT_EQ(saved_anim_state(s.vm(), s.actor), std::nullopt);  // no channels
  s.start(0, seq::kWave, 10, false);
  s.tick(2);
  ASSERT_FALSE(s.channel(0).playing);
  EXPECT_EQ(saved_anim_state(s.vm(), s.actor), std::nullopt);  // finished
  s.channel(0).sequence = 99;
  s.channel(0).playing = true;
  EXPECT_EQ(saved_anim_state(s.vm(), s.actor), std::nullopt);  // outside the set
  StickWorld loose("Actor", "Loose");
  loose.start(0, seq::kWave, 10, true);
  EXPECT_EQ(saved_anim_state(loose.vm(), loose.actor), std::nullopt);  // no set

  // A stopped looping channel is saved, and plays again.
  s.start(0, seq::kWave, 10, true, 4);
  s.channel(0).playing = false;
  const std::optional<SavedAnim> saved = saved_anim_state(s.vm(), s.actor);
  ASSERT_EQ(saved, (SavedAnim{"wave", 4, 10, true}));
  StickWorld t;
  restore_anim_state(t.vm(), t.actor, *saved);
  EXPECT_TRUE(t.channel(0).playing);
  EXPECT_EQ(t.channel(0).frame, 4.0f);
}

TEST(SavedAnim, WhatRestoresNothingOrDifferently) {
  AnimSwitches switches;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    const char* what;
    SavedAnim saved;
  } nothing[] = {{"a name the set lacks", {"Run", 3, 30, true}},
                 {"a NaN frame", {"walk", nan, 30, true}},
                 {"an infinite rate", {"walk", 3, std::numeric_limits<float>::infinity(), true}}};
  for (const auto& c : nothing) {
    StickWorld s;
    restore_anim_state(s.vm(), s.actor, c.saved);
    EXPECT_TRUE(s.w.world().anim.states.at(s.actor).channels.empty()) << c.what;
    EXPECT_TRUE(s.vm().db.find_name(c.saved.name).has_value()) << c.what;  // interned first
  }
  // The saved rate is frames per second: Slow plays 0.5 of them at script
  // rate 1.
  StickWorld slow;
  restore_anim_state(slow.vm(), slow.actor, SavedAnim{"slow", 2, 1, false});
  EXPECT_EQ(slow.w.get(slow.actor, "AnimRate").as_float(), 1.0f);
  EXPECT_EQ(slow.on_actor("Actor.GetAnimRate").as_float(), 2.0f);
  // A sequence whose own rate is 0: the script rate is the rate over 0.001,
  // so the channel stands (a division by 0 would make its rate NaN).
  StickWorld s("Actor", "Plain");
  restore_anim_state(s.vm(), s.actor, SavedAnim{"Frozen", 2, 0.5f, false});
  EXPECT_EQ(s.channel(0).frame, 2.0f);
  EXPECT_EQ(s.channel(0).rate, 0.0f);
  EXPECT_TRUE(s.channel(0).playing);
}

}  // namespace
}  // namespace qv7::world
