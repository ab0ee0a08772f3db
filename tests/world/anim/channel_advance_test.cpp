/*
 * Drives animation channels tick by tick and checks what each tick leaves behind: frame, tween,
 * blend weights, raised events and released waits. The cases mostly set channel fields through the
 * fixture, tick, then compare the channel with the recorded event lines. Within a tick every
 * channel moves first, and the notifies and AnimEnd calls this queues run afterwards. Most floats
 * are compared exactly, so expected values repeat the arithmetic of the advance instead of using
 * rounded literals.
 */
#include <gtest/gtest.h>

#include "anim_fixture.h"
#include "script/state.h"

namespace qv7::world {
namespace {

using script::ObjId;
using script::Value;
using Lines = std::vector<std::string>;
namespace seq = qv7::testing::stick_seq;

// At a rate of 30 one such tick is half a frame, so 60 ticks make one lap of the 30-frame Walk.
constexpr float kAdvanceTick = 1.0f / 60.0f;

// Builds a named wait to plant directly in latent_waits, so a waiting object needs no running
// state code.
script::LatentWait anim_latent_wait(std::string_view name) { return {script::LatentWait::Other{name}}; }

// AnimFrame is the position as a fraction of the sequence, while a channel's frame counts frames:
// frame 15 of Walk reads 0.5.
float anim_frame_of(StickWorld& s) { return s.w.get(s.actor, "AnimFrame").as_float(); }

TEST(ChannelAdvance, TweenHoldsTheFrameUntilItEnds) {
  AnimSwitches switches;
  StickWorld s;
  AnimChannel& c = s.start(0, seq::kWalk, 30, true);
  c.tween_time = 0.25f;
  s.tick(kAdvanceTick, 14);
  EXPECT_EQ(s.channel(0).frame, 0.0f);
  // Read back instead of computed as 14 / 60, because the channel sums its ticks in floats and the
  // exact comparisons below need that same rounding.
  const float elapsed = s.channel(0).tween_elapsed;
  ASSERT_LT(elapsed, 0.25f);
  // The tick that completes the tween moves the frame by what is left of it.
  s.tick(kAdvanceTick);
  // The tween needs 15 ticks, so what is left over is at most a rounding remainder, and the frame
  // barely moves on this tick.
  const float left = kAdvanceTick - (0.25f - elapsed);
  EXPECT_EQ(s.channel(0).tween_elapsed, 0.25f);
  EXPECT_EQ(s.channel(0).frame, 30.0f * left);
  s.tick(kAdvanceTick);
  EXPECT_EQ(s.channel(0).frame, 30.0f * left + 30.0f * kAdvanceTick);
  EXPECT_EQ(anim_frame_of(s), s.channel(0).frame / 30.0f);
  EXPECT_TRUE(s.w.event_lines().empty());
}

TEST(ChannelAdvance, TweenOnlyEndsWithAnimEnd) {
  AnimSwitches switches;
  StickWorld s;
  AnimChannel& c = s.start(0, seq::kWave, 0, false);
  // With a rate of 0 just the tween can end this channel: two ticks give 0.033 of the 0.05 s, and
  // the third completes it.
  c.tween_only = true;
  c.tween_time = 0.05f;
  s.tick(kAdvanceTick, 2);
  EXPECT_TRUE(s.w.event_lines().empty());
  EXPECT_TRUE(s.channel(0).tween_only);
  s.tick(kAdvanceTick);
  EXPECT_EQ(s.w.event_lines(), (Lines{"A.AnimEnd(Int(0))"}));
  EXPECT_FALSE(s.channel(0).tween_only);
  EXPECT_FALSE(s.channel(0).playing);
  EXPECT_EQ(s.channel(0).frame, 0.0f);
  // One more tick shows that AnimEnd is raised once and not again on a stopped channel.
  s.tick(kAdvanceTick);
  EXPECT_EQ(s.w.event_lines().size(), 1u);
}

TEST(ChannelAdvance, NotifiesOnTheWrappingTick) {
  AnimSwitches switches;
  StickWorld s;
  // Notify times are fractions of the sequence, so 1.0 lies at frame 30 of Walk.
  s.notifies(seq::kWalk) = {{0.0f, s.name("Footstep")}, {1.0f, s.name("PickupGrab")}};
  s.start(0, seq::kWalk, 30, true);
  s.tick(kAdvanceTick);  // the start at frame 0 does not cross a notify at 0
  s.tick(kAdvanceTick, 58);
  EXPECT_TRUE(s.w.event_lines().empty());
  EXPECT_EQ(s.channel(0).frame, 29.5f);
  const std::size_t log_before = s.vm().script_log.size();
  s.tick(kAdvanceTick);
  // (29.5, 30] holds the notify at 1.0, the wrap window (-0.001, 0] the one at 0.
  EXPECT_EQ(s.w.event_lines(), (Lines{"A.PickupGrab()", "A.Footstep()"}));
  EXPECT_EQ(s.channel(0).frame, 0.0f);
  EXPECT_EQ(anim_frame_of(s), 0.0f);
  // Two notifies fired on this tick, but PickupGrab alone adds a line to the log.
  ASSERT_EQ(s.vm().script_log.size(), log_before + 1);
  EXPECT_EQ(s.vm().script_log.back(), "anim: notify PickupGrab raised on channel 0");
  s.w.clear_events();
  s.tick(kAdvanceTick, 60);
  EXPECT_EQ(s.w.event_lines(), (Lines{"A.PickupGrab()", "A.Footstep()"}));
}

TEST(ChannelAdvance, NonLoopingEnds) {
  const struct {
    const char* what;
    std::size_t channel;
    bool keep_blend;
    float alpha_after;
  } cases[] = {
      {"channel 0 keeps its weights", 0, false, 0.6f},
      {"a layer drops its weights", 2, false, 0.0f},
      {"a layer that keeps its blend", 2, true, 0.6f},
  };
  // From 9.5, each 0.04 s at 10 frames per second adds 0.4: the first tick reaches 9.9 and still
  // plays, the second would reach 10.3 and is held at the last frame, 10. The third tick checks
  // that no second AnimEnd follows.
  for (const auto& c : cases) {
    AnimSwitches switches;
    StickWorld s;
    AnimChannel& channel = s.start(c.channel, seq::kWave, 10, false, 9.5f);
    channel.keep_blend = c.keep_blend;
    // Alpha already equals its target, so the ordinary blend step changes nothing and a drop to 0
    // can come from the ending alone.
    channel.blend_alpha = channel.blend_target = 0.6f;
    s.tick(0.04f);
    EXPECT_TRUE(s.channel(c.channel).playing) << c.what;
    s.tick(0.04f);
    const AnimChannel& after = s.channel(c.channel);
    EXPECT_FALSE(after.playing) << c.what;
    EXPECT_EQ(after.frame, 10.0f) << c.what;
    EXPECT_EQ(after.sequence, seq::kWave) << c.what;
    EXPECT_EQ(after.blend_alpha, c.alpha_after) << c.what;
    EXPECT_EQ(after.blend_target, c.alpha_after) << c.what;
    s.tick(0.04f);
    EXPECT_EQ(s.w.event_lines(), (Lines{"A.AnimEnd(Int(" + std::to_string(c.channel) + "))"})) << c.what;
    if (c.channel == 0) {
      EXPECT_EQ(anim_frame_of(s), 1.0f);
    }
  }
}

// A positive rate is weight per second, stopped at the target: rate 2 over 0.1 s gives 0.2, while
// rate 100 would add 10 and stops at 0.3. A rate of zero or below jumps straight to the target.
TEST(ChannelAdvance, LayerWeightsMoveTowardTheirTargets) {
  const struct {
    std::size_t channel;
    float alpha, target, rate, after;
  } cases[] = {
      {1, 0.0f, 1.0f, 0.0f, 1.0f},  // rate 0 jumps
      {1, 1.0f, 0.2f, -3.0f, 0.2f},
      {1, 0.0f, 1.0f, 2.0f, 0.2f},
      {1, 0.1f, 0.3f, 100.0f, 0.3f},  // never past the target
      {1, 1.0f, 0.0f, 4.0f, 1.0f - 0.4f},
      {0, 0.5f, 1.0f, 0.0f, 0.5f},  // channel 0's weight never moves
  };
  for (const auto& c : cases) {
    StickWorld s;
    // No sequence is started here, so the weights must move even on a channel that plays nothing.
    AnimChannel& channel = s.channel(c.channel);
    channel.blend_alpha = c.alpha;
    channel.blend_target = c.target;
    channel.blend_rate = c.rate;
    s.tick(0.1f);
    EXPECT_EQ(s.channel(c.channel).blend_alpha, c.after) << c.channel << " " << c.alpha << " " << c.rate;
  }
}

// With no controller, or one whose class brings no AnimEnd of its own, the event falls back to the
// actor itself.
TEST(ChannelAdvance, AnimEndGoesToAControllerWithItsOwn) {
  const struct {
    const char* controller_class;
    const char* receiver;
  } cases[] = {{nullptr, "A"}, {"Controller", "A"}, {"AIController", "Brain"}};
  for (const auto& c : cases) {
    AnimSwitches switches;
    StickWorld s;
    if (c.controller_class) s.w.set(s.actor, "Controller", Value::of_object(s.w.add_actor(c.controller_class, "Brain")));
    s.start(0, seq::kWave, 10, false, 9.5f);
    s.tick(0.1f);
    EXPECT_EQ(s.w.event_lines(), (Lines{std::string(c.receiver) + ".AnimEnd(Int(0))"})) << c.receiver;
  }
}

TEST(ChannelAdvance, EventsComeAfterEveryChannelInQueueOrder) {
  AnimSwitches switches;
  StickWorld s;
  s.notifies(seq::kWave) = {{1.0f, s.name("PickupGrab")}};
  s.notifies(seq::kSlow) = {{0.5f, s.name("Footstep")}};
  s.start(0, seq::kWave, 10, false, 9.5f);
  // Slow goes from frame 4.5 to 5.5 and so crosses its notify at 0.5, which is frame 5 of 10; the
  // Wave channels reach their end at 10.
  s.start(1, seq::kSlow, 10, false, 4.5f);
  s.start(3, seq::kWave, 10, false, 9.5f);
  // AnimEnd handlers run after every channel moved: what they start is
  // first advanced on the next tick.
  s.w.on("Actor.AnimEnd", {.run = [&s](script::Vm&, std::optional<ObjId>, std::span<Value>) -> script::NativeResult {
                             // The handler rewinds channel 3 after it has already moved this tick.
                             // Were handlers run between channels, channel 3 would advance from 1
                             // and the final check on its frame would fail.
                             s.channel(3).frame = 1.0f;
                             return Value();
                           }});
  s.tick(0.1f);
  // All notifies come before the first AnimEnd, and each group keeps channel order.
  EXPECT_EQ(s.w.event_lines(),
            (Lines{"A.PickupGrab()", "A.Footstep()", "A.PickupGrab()", "A.AnimEnd(Int(0))", "A.AnimEnd(Int(3))"}));
  EXPECT_EQ(s.w.world().anim.states.at(s.actor).notify_channel, 3u);
  EXPECT_EQ(s.channel(3).frame, 1.0f);
}

// Disabling notifies silences AnimEnd as well as the notify at the last frame, yet state code
// waiting on the channel must still go on, or it would hang.
TEST(ChannelAdvance, NotifyDisabledStillReleasesWaits) {
  AnimSwitches switches;
  StickWorld s;
  s.notifies(seq::kWave) = {{1.0f, s.name("PickupGrab")}};
  s.start(0, seq::kWave, 10, false, 9.5f).notify_disabled = true;
  const ObjId waiter = s.w.add_actor("Actor", "Waiter");
  const ObjId mover = s.w.add_actor("Actor", "Mover");
  const ObjId other = s.w.add_actor("Actor", "Other");
  s.vm().latent_waits.insert_or_assign(waiter, anim_latent_wait(kAnimLatentWait));
  s.vm().latent_waits.insert_or_assign(mover, anim_latent_wait("move"));
  s.vm().latent_waits.insert_or_assign(other, anim_latent_wait(kAnimLatentWait));
  // Each entry names the waiter, the watched actor and the channel. The mover has an entry for
  // channel 0 although its latent wait is of another kind, and the third object watches channel 1.
  s.w.world().anim.finish_waits = {{waiter, s.actor, 0}, {other, s.actor, 1}, {mover, s.actor, 0}};
  // Matching goes by actor and channel alone, so the mover is returned too; its wait named "move"
  // has to survive the release, while its entry is dropped.
  EXPECT_EQ(collect_channel_notifies(s.w.world().anim.finish_waits, s.actor, 0), (std::vector<ObjId>{waiter, mover}));
  s.tick(0.1f);
  EXPECT_TRUE(s.w.event_lines().empty());
  EXPECT_EQ(s.w.world().anim.finish_waits, (std::vector<FinishAnimWait>{{other, s.actor, 1}}));
  EXPECT_FALSE(s.vm().latent_waits.contains(waiter));
  EXPECT_EQ(script::named_latent_wait(s.vm(), mover), "move");
  EXPECT_EQ(script::named_latent_wait(s.vm(), other), "anim");
}

TEST(ChannelAdvance, WhatDoesNotAdvance) {
  AnimSwitches switches;
  // An actor whose set was never resolved keeps its frames.
  {
    testing::KitWorld w = testing::anim_kit();
    const ObjId actor = testing::add_stick_actor(w, "Actor", "A");
    // The channel is filled in by hand so that it looks ready to play: 0.1 s at 30 would move it 3
    // frames if the set were resolved.
    AnimChannel& c = *anim_state_mut(w.vm(), actor, 0);
    c.sequence = seq::kWalk;
    c.rate = 30;
    c.playing = true;
    process_anim_notifies(w.vm(), actor, 0.1f);
    EXPECT_EQ(anim_state_mut(w.vm(), actor, 0)->frame, 0.0f);
  }
  // A sequence outside the set counts as none: it keeps its fields, and
  // AnimFrame is left alone.
  StickWorld s;
  // A marker value that a write from frame 3 would overwrite.
  s.w.set(s.actor, "AnimFrame", Value::of_float(0.75f));
  // Index 99 lies outside the set; the tween time shows that a pending tween does not end or move
  // such a channel either.
  s.start(0, 99, 30, false, 3.0f).tween_time = 1.0f;
  s.tick(0.1f);
  EXPECT_EQ(s.channel(0).frame, 3.0f);
  EXPECT_TRUE(s.channel(0).playing);
  EXPECT_EQ(anim_frame_of(s), 0.75f);
  EXPECT_TRUE(s.w.event_lines().empty());
}

TEST(ChannelAdvance, TraceAndDebugLines) {
  AnimSwitches switches(true, true);
  StickWorld s;
  s.notifies(seq::kWave) = {{1.0f, s.name("PickupGrab")}};
  s.start(0, seq::kWave, 10, false, 9.9f);
  ::testing::internal::CaptureStderr();
  // Frame 9.9 plus one frame would be 10.9; the trace reports the range after it is held at the
  // end, hence 10.00.
  s.tick(0.1f);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "notify: seq #2 \"wave\" frames 10 channel 0 from 9.90 to 10.00 at 10.00\n"
                 "anim: notify PickupGrab on " + s.actor_text() + " channel 0\n"
                 "anim: AnimEnd " + s.actor_text() + " channel 0 controller None\n");
}

}  // namespace
}  // namespace qv7::world
