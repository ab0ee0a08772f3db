/*
 * Checks what play_anim leaves behind: the channel it starts, the actor's animation properties,
 * the script log and stderr. Each test makes its AnimSwitches before any StickWorld, puts the
 * channel, notifies or properties in a known state where the case needs it, starts a sequence by
 * name and reads the result back through the fixture. A start either replaces what the channel
 * played or, when the channel already loops that sequence and is asked to loop it again, keeps it
 * running and only changes its rate. Channel 0 is special: its starts also show in the actor's
 * script properties.
 */
#include <gtest/gtest.h>

#include "anim_fixture.h"
#include "support/float_specials.h"

namespace qv7::world {
namespace {

using script::ObjId;
using script::Value;
namespace seq = qv7::testing::stick_seq;

// Turns the text into a script name with the spelling the test gives, so the cases can mix
// spellings and check that sequences are found whatever the case. The result is play_anim's own:
// true also for a looping sequence that is merely kept.
bool start_sequence(StickWorld& s, std::string_view name, float rate, float tween, std::size_t channel, bool looping) {
  return play_anim(s.vm(), s.actor, s.name(name), rate, tween, channel, looping);
}

TEST(PlayAnim, StartsTweensAndKeeps) {
  AnimSwitches switches;
  const struct {
    const char* what;
    std::function<void(StickWorld&)> before;
    const char* name;
    float tween;
    std::size_t channel;
    bool looping;
    // No value means the channel must not be blending from anything; a default PoseSource stands
    // for the reference pose, which is a real tween source.
    std::optional<anim::PoseSource> tween_from;
    float tween_time;
  } cases[] = {
      {"a fresh non-looping start never tweens", [](StickWorld&) {}, "Wave", 0.3f, 0, false, std::nullopt, 0},
      {"a fresh looping start tweens from the reference pose", [](StickWorld&) {}, "Walk", 0.3f, 0, true,
       anim::PoseSource{}, 0.3f},
      {"a busy channel tweens from what it played",
       [](StickWorld& s) { s.start(2, seq::kSlow, 5, true, 4.0f); }, "wave", 0.2f, 2, false,
       anim::PoseSource{seq::kSlow, 4.0f, true}, 0.2f},
      {"tween 0 on a busy channel replaces at once",
       [](StickWorld& s) { s.start(2, seq::kSlow, 5, true, 4.0f); }, "Wave", 0.0f, 2, false, std::nullopt, 0},
      {"a NaN tween does not tween", [](StickWorld& s) { s.start(0, seq::kSlow, 5, true, 4.0f); }, "Wave",
       testing::kNaN, 0, true, std::nullopt, 0},
  };
  for (const auto& c : cases) {
    StickWorld s;
    c.before(s);
    AnimChannel& old = s.channel(c.channel);
    // These two get values a start could disturb: tween_only must come back false, while
    // blend_alpha must still be 0.4 afterwards. With untouched fields neither check would prove
    // anything.
    old.tween_only = true;
    old.blend_alpha = 0.4f;
    ASSERT_TRUE(start_sequence(s, c.name, 0.5f, c.tween, c.channel, c.looping)) << c.what;
    // The channel is looked up again instead of reading through old, so the checks do not rely on
    // that reference outliving the start.
    const AnimChannel& now = s.channel(c.channel);
    EXPECT_EQ(now.sequence, anim::find_name_ci(*s.set, c.name)) << c.what;
    EXPECT_EQ(now.tween_from, c.tween_from) << c.what;
    EXPECT_EQ(now.tween_time, c.tween_time) << c.what;
    EXPECT_EQ(now.frame, 0.0f) << c.what;
    EXPECT_EQ(now.tween_elapsed, 0.0f) << c.what;
    // The channel's rate is in frames per second: the sequence's own rate times the script rate.
    // Wave runs at 10, so a script rate of 0.5 gives 5.
    EXPECT_EQ(now.rate, s.set->sequences[*now.sequence].rate * 0.5f) << c.what;
    EXPECT_EQ(now.looping, c.looping) << c.what;
    EXPECT_TRUE(now.playing) << c.what;
    EXPECT_FALSE(now.tween_only) << c.what;
    EXPECT_EQ(now.blend_alpha, 0.4f) << c.what;  // the blend fields are left alone
  }
}

TEST(PlayAnim, LoopingTheLoopedSequenceOnlyChangesTheRate) {
  AnimSwitches switches;
  StickWorld s;
  ASSERT_TRUE(start_sequence(s, "Walk", 1, 0, 0, true));
  // Moves the channel off frame 0 (0.1 s at 30 frames per second is about 3 frames); otherwise a
  // kept and a restarted sequence would look the same.
  s.tick(0.1f);
  const float frame = s.channel(0).frame;
  const Value frame_before = s.w.get(s.actor, "AnimFrame");
  ASSERT_GT(frame, 0.0f);
  // Same sequence in another spelling, still looping: the channel's rate goes from 30 to 30 * 2 =
  // 60, the frame stays and the tween of 0.5 is ignored. The actor's properties are not rewritten,
  // so AnimRate still reads 30.
  ASSERT_TRUE(start_sequence(s, "WALK", 2, 0.5f, 0, true));
  EXPECT_EQ(s.channel(0).rate, 60.0f);
  EXPECT_EQ(s.channel(0).frame, frame);
  EXPECT_EQ(s.channel(0).tween_time, 0.0f);
  EXPECT_TRUE(script::values_equal(s.w.get(s.actor, "AnimFrame"), frame_before));
  EXPECT_TRUE(script::values_equal(s.w.get(s.actor, "AnimRate"), Value::of_float(30)));
  // A non-looping start of it restarts.
  ASSERT_TRUE(start_sequence(s, "Walk", 1, 0, 0, false));
  EXPECT_EQ(s.channel(0).frame, 0.0f);
}

TEST(PlayAnim, ChannelZeroWritesTheActorsProperties) {
  AnimSwitches switches;
  StickWorld s;
  // A value other than 0 is planted so that a write by the start on channel 3 would show, and so
  // that the later reset to 0 by channel 0 is a real change.
  s.w.set(s.actor, "AnimFrame", Value::of_float(0.5f));
  ASSERT_TRUE(start_sequence(s, "Wave", 2, 0, 3, false));
  EXPECT_TRUE(script::values_equal(s.w.get(s.actor, "AnimSequence"), Value::of_name(script::kNoneName)));
  EXPECT_TRUE(script::values_equal(s.w.get(s.actor, "AnimFrame"), Value::of_float(0.5f)));
  const script::Name shouting = s.name("WAVE");
  // Calls play_anim directly to hold on to the very name passed, which AnimSequence must then
  // contain. AnimRate takes the channel's frames per second, 10 * 2 = 20, not the script rate 2.
  ASSERT_TRUE(play_anim(s.vm(), s.actor, shouting, 2, 0, 0, false));
  EXPECT_TRUE(script::values_equal(s.w.get(s.actor, "AnimSequence"), Value::of_name(shouting)));
  EXPECT_TRUE(script::values_equal(s.w.get(s.actor, "AnimFrame"), Value::of_float(0)));
  EXPECT_TRUE(script::values_equal(s.w.get(s.actor, "AnimRate"), Value::of_float(20)));
}

TEST(PlayAnim, FailuresMakeNoChannel) {
  AnimSwitches switches(true);
  StickWorld s;
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(start_sequence(s, "Run", 1, 0, 0, true));
  // Channel numbers run from 0 to kMaxAnimChannels - 1, so this is the first one refused.
  EXPECT_FALSE(start_sequence(s, "Walk", 1, 0, kMaxAnimChannels, true));
  EXPECT_TRUE(s.w.world().anim.states.at(s.actor).channels.empty());
  StickWorld loose("Actor", "Loose");
  EXPECT_FALSE(start_sequence(loose, "Walk", 1, 0, 0, true));
  // An actor without an animation set does not even get an entry in the states, whereas the actor
  // with a set has one whose channel list stays empty.
  EXPECT_FALSE(loose.w.world().anim.states.contains(loose.actor));
  // The text fixes the order of the checks: a missing set is reported before any play line, an
  // unknown sequence after its play line, and a channel out of range adds no line of its own.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "anim: play " + s.actor_text() + " Run channel 0 looping true\n"
            "anim: " + s.actor_text() + " has no sequence Run\n"
            "anim: play " + s.actor_text() + " Walk channel 256 looping true\n"
            "anim: " + loose.actor_text() + " has no animation set for Walk\n");
}

TEST(PlayAnim, PickupLineOncePerStart) {
  AnimSwitches switches;
  StickWorld s;
  // Notify times are fractions of the sequence, logged as frames: of 20 frames, 0.25 becomes 5.0
  // and 1.0 becomes 20.0.
  s.notifies(seq::kPickup) = {{0.25f, s.name("PickupGrab")}, {1.0f, s.name("Footstep")}};
  // Lines already in the log from building the world are skipped by counting from here.
  const std::size_t before = s.vm().script_log.size();
  ASSERT_TRUE(start_sequence(s, "PICKUPitem", 1.5f, 0, 1, true));
  ASSERT_TRUE(start_sequence(s, "PickupItem", 1, 0, 1, true));  // the looping keep logs too
  // Walk adds nothing to the log, so exactly two lines are expected from three starts.
  ASSERT_TRUE(start_sequence(s, "Walk", 1, 0, 1, true));
  const std::vector<std::string> log(s.vm().script_log.begin() + static_cast<std::ptrdiff_t>(before),
                                     s.vm().script_log.end());
  // The name as the name table spells it (interned first as PICKUPitem).
  const std::string text = s.vm().db.name_text(s.name("PickupItem"));
  const std::string notifies = R"(notifies ["5.0->PickupGrab", "20.0->Footstep"])";
  EXPECT_EQ(log, (std::vector<std::string>{"anim: play " + text + " rate 1.5 channel 1 frames 20 " + notifies,
                                           "anim: play " + text + " rate 1 channel 1 frames 20 " + notifies}));
  // No notifies listed: an empty list.
  StickWorld t;
  ASSERT_TRUE(start_sequence(t, "PickupItem", 1, 0, 0, false));
  EXPECT_EQ(t.vm().script_log.back(), "anim: play PickupItem rate 1 channel 0 frames 20 notifies []");
}

TEST(PlayAnim, ChestProbe) {
  // One line holds all three bones at the first and then at the last frame, each with its rest
  // position. A bone that is not mapped, the head here, is listed all the same.
  const std::string expected =
      "chest probe: TreasureChest mesh Sticks.Stick sequence wave (10 frames), 3 bones"
      " | first 0 root at (10.0,0.0,0.0) rest (0.0,0.0,0.0) x (1.00,0.00,0.00) z (0.00,0.00,1.00) mapped true"
      " | first 1 spine at (10.0,0.0,10.0) rest (0.0,0.0,10.0) x (1.00,0.00,0.00) z (0.00,0.00,1.00) mapped true"
      " | first 2 head at (10.0,0.0,15.0) rest (0.0,0.0,15.0) x (1.00,0.00,0.00) z (0.00,0.00,1.00) mapped false"
      " | last 0 root at (10.0,0.0,0.0) rest (0.0,0.0,0.0) x (1.00,0.00,0.00) z (0.00,0.00,1.00) mapped true"
      " | last 1 spine at (10.0,0.0,10.0) rest (0.0,0.0,10.0) x (1.00,0.00,0.00) z (0.00,0.00,1.00) mapped true"
      " | last 2 head at (10.0,0.0,15.0) rest (0.0,0.0,15.0) x (1.00,0.00,0.00) z (0.00,0.00,1.00) mapped false";
  {
    AnimSwitches switches;
    StickWorld s("TreasureChest");
    const std::size_t before = s.vm().script_log.size();
    ASSERT_TRUE(start_sequence(s, "Wave", 1, 0, 0, true));
    ASSERT_EQ(s.vm().script_log.size(), before + 1);
    EXPECT_EQ(s.vm().script_log.back(), expected);
    ASSERT_TRUE(start_sequence(s, "Wave", 1, 0, 0, true));  // the looping keep: no probe
    EXPECT_EQ(s.vm().script_log.size(), before + 1);
    // A full log takes no more probes.
    s.vm().script_log.resize(script::Vm::kScriptLogCap);
    // The start itself still succeeds with a full log; only the line is dropped.
    ASSERT_TRUE(start_sequence(s, "Walk", 1, 0, 0, false));
    EXPECT_EQ(s.vm().script_log.size(), script::Vm::kScriptLogCap);
  }
  {
    // The third switch silences the probe even for a TreasureChest.
    AnimSwitches switches(false, false, true);
    StickWorld s("TreasureChest");
    const std::size_t before = s.vm().script_log.size();
    ASSERT_TRUE(start_sequence(s, "Wave", 1, 0, 0, true));
    EXPECT_EQ(s.vm().script_log.size(), before);
  }
  {
    AnimSwitches switches;
    // Same sequence on an actor of another class: the probe depends on the class, so the log stays
    // as it was.
    StickWorld s("Actor");
    const std::size_t before = s.vm().script_log.size();
    ASSERT_TRUE(start_sequence(s, "Wave", 1, 0, 0, true));
    EXPECT_EQ(s.vm().script_log.size(), before);
  }
}

}  // namespace
}  // namespace qv7::world
