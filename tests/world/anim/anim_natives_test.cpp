// The animation natives that play, query, time, blend and link, called
// through the registry as the runtime calls them.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "anim_fixture.h"
#include "script/native_registry.h"
#include "support/world_kit/event_recorder.h"
#include "world/lib/native_stubs.h"

namespace qv7::world {
namespace {

using script::ObjId;
using script::Value;
namespace seq = qv7::testing::stick_seq;

// Stands in for a script float that compares false with everything, itself included. The cases
// below expect it to end as a tween of 0, channel 0, a notify switched off and a notify at time 0.
constexpr float kNativeNaN = std::numeric_limits<float>::quiet_NaN();

Value anim_float(float v) { return Value::of_float(v); }


// Checks the table's order as well as its content, so adding, removing or moving a row means
// changing this list at the same place.
TEST(AnimNatives, TheThirtyInOrder) {
  const std::vector<std::string_view> expected = {
      "Actor.PlayAnim",          "Actor.LoopAnim",        "Actor.TweenAnim",       "Actor.FinishAnim",
      "Actor.IsAnimating",       "Actor.StopAnimating",   "Actor.HasAnim",         "Actor.GetAnimParams",
      "Actor.GetAnimSequence",   "Actor.GetAnimRate",     "Actor.GetAnimTime",     "Actor.GetAnimFrame",
      "Actor.EnableChannelNotify", "Actor.GetNotifyChannel", "Actor.SetAnimTime",  "Actor.SetAnimRate",
      "Actor.AnimBlendParams",   "Actor.AnimBlendToAlpha", "Actor.AttachToBone",   "Actor.DetachFromBone",
      "Actor.GetBoneCoords",     "Actor.GetBoneRotation", "Actor.SetBoneRotation", "Actor.SetAnimFrame",
      "Actor.GetAnimNumFrames",  "Actor.LinkMesh",        "Actor.AddNotify",       "Actor.AddNotifyObj",
      "Actor.GetAnimObjectByName", "Actor.LinkSkelAnim"};
  std::vector<std::string_view> names;
  for (const AnimNativeRow& row : anim_native_table()) names.push_back(row.name);
  EXPECT_EQ(names, expected);

  StickWorld s;
  // The row names are written in mixed case, while the VM keeps its natives under the key that
  // native_key makes. A row that was not registered makes at() throw, which fails the test.
  for (const AnimNativeRow& row : anim_native_table()) {
    EXPECT_EQ(s.vm().plain_natives.at(script::native_key(row.name)), row.fn) << row.name;
  }
  // The key is spelled out here without native_key, which pins the lower-case form. This row is
  // bound to the shared stub that returns nothing.
  EXPECT_EQ(s.vm().plain_natives.at("actor.addnotifyobj"), &native_return_none);
}

// Each native has to report a missing world as a failed call, not as a neutral answer such as
// false or 0.
TEST(AnimNatives, NoWorldFailsTheCall) {
  StickWorld s;
  // The result is held to the end of the test, so whatever it owns outlives the calls in the loop.
  const auto kept = s.w.detach_world();
  for (const AnimNativeRow& row : anim_native_table()) {
    // The stub is bound to a row of this table but is not held to the rule about the world.
    if (row.fn == &native_return_none) continue;
    // The list stays empty on purpose: the error is expected even where a native would find its
    // arguments missing, so the world has to be looked for first.
    std::vector<Value> args;
    const script::NativeResult result = row.fn(s.vm(), s.actor, args);
    // This has to stop the test on success, because the next line reads the error of the result.
    ASSERT_FALSE(result.ok()) << row.name;
    EXPECT_EQ(result.error().text(), "no world loaded") << row.name;
  }
}

// How PlayAnim and LoopAnim read their arguments, seen in the channel.
TEST(AnimNatives, StartReadsItsArguments) {
  // One call and the channel it should leave. The expected rate is in frames per second: the
  // script's factor times the sequence's own rate, so 2 on Walk gives 2 * 30 = 60 and 1 on Wave
  // gives 10. A missing or Empty factor counts as 1, but a Bool gives 0.
  struct Case {
    const char* what;
    const char* native;
    // A function instead of a ready list, because name values have to be made in the world of the
    // case, which does not exist yet when the table is built.
    std::vector<Value> (*args)(StickWorld&);
    bool started;
    // The channel expected after conversion: -3 and NaN end at 0, and 2.9 is cut to 2. For 256,
    // one past the last channel, the start is refused. The number is not read when started is
    // false.
    std::size_t channel;
    float rate;
    float tween;
  } cases[] = {
      {"defaults", "Actor.PlayAnim", [](StickWorld& s) { return std::vector<Value>{s.name_value("walk")}; }, true, 0, 30, 0},
      {"Empty rate", "Actor.PlayAnim", [](StickWorld& s) { return std::vector<Value>{s.name_value("Walk"), Value()}; }, true, 0, 30, 0},
      {"Bool rate", "Actor.PlayAnim",
       [](StickWorld& s) { return std::vector<Value>{s.name_value("Walk"), Value::of_bool(true)}; }, true, 0, 0, 0},
      {"negative rate", "Actor.PlayAnim", [](StickWorld& s) { return std::vector<Value>{s.name_value("Walk"), anim_float(-1)}; }, true, 0, -30, 0},
      {"tween -2", "Actor.LoopAnim",
       [](StickWorld& s) { return std::vector<Value>{s.name_value("Walk"), anim_float(2), anim_float(-2)}; }, true, 0, 60, 0},
      {"tween 0.5", "Actor.LoopAnim",
       [](StickWorld& s) { return std::vector<Value>{s.name_value("Walk"), anim_float(1), anim_float(0.5f)}; }, true, 0, 30, 0.5f},
      {"NaN tween", "Actor.LoopAnim",
       [](StickWorld& s) { return std::vector<Value>{s.name_value("Walk"), anim_float(1), anim_float(kNativeNaN)}; }, true, 0, 30, 0},
      {"channel -3", "Actor.PlayAnim",
       [](StickWorld& s) { return std::vector<Value>{s.name_value("Wave"), anim_float(1), anim_float(0), Value::of_int(-3)}; }, true, 0, 10, 0},
      {"channel 2.9", "Actor.PlayAnim",
       [](StickWorld& s) { return std::vector<Value>{s.name_value("Wave"), anim_float(1), anim_float(0), anim_float(2.9f)}; }, true, 2, 10, 0},
      {"channel NaN", "Actor.PlayAnim",
       [](StickWorld& s) { return std::vector<Value>{s.name_value("Wave"), anim_float(1), anim_float(0), anim_float(kNativeNaN)}; }, true, 0, 10, 0},
      {"channel 256", "Actor.PlayAnim",
       [](StickWorld& s) { return std::vector<Value>{s.name_value("Wave"), anim_float(1), anim_float(0), Value::of_int(256)}; }, false, 0, 0, 0},
      {"no arguments", "Actor.LoopAnim", [](StickWorld&) { return std::vector<Value>{}; }, false, 0, 0, 0},
      {"not a name", "Actor.LoopAnim", [](StickWorld&) { return std::vector<Value>{Value::of_str("Walk")}; }, false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    // Declared before the world, so it is destroyed after it.
    AnimSwitches switches;
    StickWorld s;
    const Value result = s.on_actor(c.native, c.args(s));
    EXPECT_EQ(s.shown(result), c.started ? "Bool(true)" : "Bool(false)") << c.what;
    // The at() also checks that the actor has a state after a refused start; what must be missing
    // then is the channels.
    const std::vector<AnimChannel>& channels = s.w.world().anim.states.at(s.actor).channels;
    if (!c.started) {
      EXPECT_TRUE(channels.empty()) << c.what;
      continue;
    }
    // Starting on a channel makes the ones below it too: channel 2 leaves a list of 3.
    ASSERT_EQ(channels.size(), c.channel + 1) << c.what;
    EXPECT_EQ(channels[c.channel].rate, c.rate) << c.what;
    // Negative and NaN tween times are stored as 0, while 0.5 is kept as it is.
    EXPECT_EQ(channels[c.channel].tween_time, c.tween) << c.what;
    // The choice of native alone decides whether the channel loops; no argument in the table
    // changes it.
    EXPECT_EQ(channels[c.channel].looping, std::string_view(c.native) == "Actor.LoopAnim") << c.what;
  }
}

// Asks with no caller at all, with an actor that has no mesh, and with one whose mesh names no
// animation. The three must answer alike, with the neutral value of the native's own return type.
TEST(AnimNatives, NeutralWithoutCallerStateSetOrChannel) {
  AnimSwitches switches;
  StickWorld s;
  const ObjId bare = s.w.add_actor("Actor", "Bare");
  const ObjId loose = qv7::testing::add_stick_actor(s.w, "Actor", "Loose", "Loose");
  const struct {
    const char* native;
    std::vector<Value> args;
    const char* neutral;
  } rows[] = {
      {"Actor.PlayAnim", {s.name_value("Walk")}, "Bool(false)"},
      {"Actor.TweenAnim", {s.name_value("Walk")}, "Bool(false)"},
      {"Actor.IsAnimating", {Value::of_int(0)}, "Bool(false)"},
      {"Actor.HasAnim", {s.name_value("Walk")}, "Bool(false)"},
      {"Actor.GetAnimSequence", {Value::of_int(0)}, "'None'"},
      {"Actor.GetAnimRate", {Value::of_int(0)}, "Float(0.0)"},
      {"Actor.GetAnimTime", {Value::of_int(0)}, "Float(0.0)"},
      {"Actor.GetAnimFrame", {Value::of_int(0)}, "Float(0.0)"},
      {"Actor.GetAnimNumFrames", {s.name_value("Walk")}, "Int(0)"},
      {"Actor.GetNotifyChannel", {}, "Int(0)"},
      {"Actor.GetAnimObjectByName", {s.name_value("Walk")}, "Object(None)"},
  };
  for (const auto& row : rows) {
    for (const std::optional<ObjId> caller : {std::optional<ObjId>(), std::optional<ObjId>(bare),
                                              std::optional<ObjId>(loose)}) {
      EXPECT_EQ(s.shown(s.answer(row.native, caller, row.args)), row.neutral) << row.native;
    }
  }
  // Asking must not leave anything behind: neither the queries nor the refused PlayAnim and
  // TweenAnim may create a state for these actors.
  EXPECT_FALSE(s.w.world().anim.states.contains(bare));
  EXPECT_FALSE(s.w.world().anim.states.contains(loose));
  // A channel beyond the actor's channels.
  ASSERT_EQ(s.shown(s.on_actor("Actor.PlayAnim", {s.name_value("Walk")})), "Bool(true)");
  // PlayAnim made channel 0, so number 1 is the first one past the end of the list.
  EXPECT_EQ(s.shown(s.on_actor("Actor.IsAnimating", {Value::of_int(1)})), "Bool(false)");
  EXPECT_EQ(s.shown(s.on_actor("Actor.GetAnimSequence", {Value::of_int(1)})), "'None'");
  // Queries read the list without growing it, unlike the natives that start an animation on a
  // channel.
  EXPECT_EQ(s.w.world().anim.states.at(s.actor).channels.size(), 1u);
}

TEST(AnimNatives, PlayingAndQuerying) {
  AnimSwitches switches;
  StickWorld s;
  ASSERT_EQ(s.shown(s.on_actor("Actor.LoopAnim", {s.name_value("Walk")})), "Bool(true)");
  // Walk runs at 30 frames per second, so a quarter of a second brings the channel to frame 0.25 *
  // 30 = 7.5, which the checks below rely on.
  s.tick(0.25f);
  // A copy, not a reference, so that the comparison after the failed PlayAnim is made against the
  // old values.
  const AnimChannel before = s.channel(0);
  // A sequence the set lacks leaves every channel alone.
  EXPECT_EQ(s.shown(s.on_actor("Actor.PlayAnim", {s.name_value("Run"), anim_float(1), anim_float(0), Value::of_int(3)})), "Bool(false)");
  // The failed call named channel 3. The sequence has to be looked up before channels are made, or
  // the list would now hold 4.
  EXPECT_EQ(s.w.world().anim.states.at(s.actor).channels.size(), 1u);
  EXPECT_EQ(s.channel(0).frame, before.frame);
  EXPECT_TRUE(s.channel(0).looping);

  EXPECT_EQ(s.shown(s.on_actor("Actor.IsAnimating")), "Bool(true)");
  EXPECT_EQ(s.shown(s.on_actor("Actor.GetAnimSequence")), "'Walk'");
  // The stored rate is 30 frames per second. The script gets it back as a factor of the sequence's
  // rate, 30 / 30 = 1.
  EXPECT_EQ(s.shown(s.on_actor("Actor.GetAnimRate")), "Float(1.0)");
  EXPECT_EQ(s.shown(s.on_actor("Actor.GetAnimFrame")), s.shown(anim_float(7.5f)));
  // The time is a fraction of the sequence: frame 7.5 of 30 gives 0.25.
  EXPECT_EQ(s.shown(s.on_actor("Actor.GetAnimTime")), s.shown(anim_float(0.25f)));
  // Sequence names match whatever their case, here and in the next query.
  EXPECT_EQ(s.shown(s.on_actor("Actor.HasAnim", {s.name_value("wALK")})), "Bool(true)");
  EXPECT_EQ(s.shown(s.on_actor("Actor.GetAnimNumFrames", {s.name_value("PICKUPITEM")})), "Int(20)");
  EXPECT_EQ(s.shown(s.on_actor("Actor.GetAnimNumFrames", {s.name_value("Run")})), "Int(0)");

  // GetAnimParams writes only with its three out-parameters passed.
  std::vector<Value> three{Value::of_int(0), Value(), Value()};
  // The list holds the channel and two places for results, one short of what the native needs. The
  // call still succeeds, and the places stay Empty.
  ASSERT_TRUE(s.call("Actor.GetAnimParams", s.actor, three).ok());
  EXPECT_EQ(s.shown(three[1]), "Empty");
  std::vector<Value> four{Value::of_int(0), Value(), Value(), Value()};
  // With all four, the results come back in the order sequence name, position as a fraction and
  // rate as a factor.
  ASSERT_TRUE(s.call("Actor.GetAnimParams", s.actor, four).ok());
  EXPECT_EQ(s.shown(four[1]), "'Walk'");
  EXPECT_EQ(s.shown(four[2]), s.shown(anim_float(7.5f / 30)));
  EXPECT_EQ(s.shown(four[3]), "Float(1.0)");

  // Stopped: the rate reads 0 whatever is stored; nothing else changes.
  ASSERT_TRUE(s.call("Actor.StopAnimating", s.actor, three).ok());
  EXPECT_FALSE(s.channel(0).playing);
  // StopAnimating clears the playing flag and keeps the stored rate, so a reader of the channel
  // has to look at the flag before trusting the rate.
  EXPECT_EQ(s.channel(0).rate, 30.0f);
  EXPECT_EQ(s.shown(s.on_actor("Actor.GetAnimRate")), "Float(0.0)");
  EXPECT_EQ(s.shown(s.on_actor("Actor.IsAnimating")), "Bool(false)");
}

// The frame is divided by the sequence's length and the result held between 0 and 1: Wave at frame
// 5 of 10 gives 0.5, Walk at 45 of 30 gives 1, and Walk at -3 gives 0.
TEST(AnimNatives, GetAnimTimeDividesAndClamps) {
  AnimSwitches switches;
  const struct {
    std::size_t sequence;
    float frame;
    float time;
  } cases[] = {{seq::kIdle, 0.5f, 0.5f}, {seq::kWalk, 45, 1}, {seq::kWalk, -3, 0}, {seq::kWave, 5, 0.5f}};
  for (const auto& c : cases) {
    StickWorld s;
    s.start(0, c.sequence, 1, false, c.frame);
    EXPECT_EQ(s.shown(s.on_actor("Actor.GetAnimTime")), s.shown(anim_float(c.time))) << c.frame;
  }
  // The frame of an actor whose mesh has no animation.
  StickWorld loose("Actor", "Loose");
  // channel() makes channels 0 and 1 by hand. GetAnimFrame then answers the stored frame, since it
  // needs no animation set to do so.
  loose.channel(1).frame = 7;
  EXPECT_EQ(loose.shown(loose.on_actor("Actor.GetAnimFrame", {Value::of_int(1)})), loose.shown(anim_float(7)));
}

TEST(AnimNatives, TweenAnimHoldsTheFirstFrameAndEndsOnTheNextAdvance) {
  AnimSwitches switches;
  StickWorld s;
  // Leaves Walk looping at frame 12, so that the zero frame and rate checked below must come from
  // TweenAnim.
  s.start(0, seq::kWalk, 30, true, 12);
  ASSERT_EQ(s.shown(s.on_actor("Actor.TweenAnim", {s.name_value("Wave"), anim_float(0)})), "Bool(true)");
  // This reference holds only while the channel list keeps its size. Starting channel 1 further
  // down may move the list, so the later checks fetch the channel again.
  const AnimChannel& c = s.channel(0);
  // A tween time of 0 is raised to this small positive value. The channel therefore still counts
  // as playing until the next advance ends it.
  EXPECT_EQ(c.tween_time, 0.0001f);
  EXPECT_EQ(c.frame, 0.0f);
  EXPECT_EQ(c.rate, 0.0f);
  EXPECT_TRUE(c.tween_only);
  EXPECT_TRUE(c.playing);
  // A step of about 0.0167 seconds is far longer than the 0.0001 of the tween, so one tick
  // finishes it.
  s.tick(1.0f / 60);
  EXPECT_FALSE(s.channel(0).playing);
  // The end of a tween is reported like the end of a sequence, once, with the channel's number.
  EXPECT_EQ(s.w.event_lines(), (std::vector<std::string>{"A.AnimEnd(Int(0))"}));
  // With a tween time, from the pose the channel played.
  s.start(1, seq::kWalk, 30, true, 12);
  ASSERT_EQ(s.shown(s.on_actor("Actor.TweenAnim", {s.name_value("Wave"), anim_float(0.2f), Value::of_int(1)})), "Bool(true)");
  EXPECT_EQ(s.channel(1).tween_time, 0.2f);
  // The starting pose is taken from what the channel showed before the call: sequence Walk, frame
  // 12, looping. It has to be saved before the channel is given its new sequence.
  EXPECT_EQ(s.channel(1).tween_from, (anim::PoseSource{seq::kWalk, 12, true}));
}

TEST(AnimNatives, TimingTables) {
  AnimSwitches switches;
  // Each case starts at frame 3 with a rate of 30. SetAnimTime multiplies by the length without a
  // limit, so 2 on Walk gives frame 60. SetAnimRate leaves the rate alone when no argument is
  // passed, but reads an Empty one as 0. SetAnimFrame takes a value below 1 as a fraction, 0.5 *
  // 30 = 15, and a value from 1 up as a frame, held to the length, so 45 gives 30. A third
  // argument of 1 makes 0.5 a frame too; a 2 does not.
  const struct {
    const char* native;
    std::size_t sequence;
    std::vector<Value> args;
    float frame;
    float rate;
  } cases[] = {
      {"Actor.SetAnimTime", seq::kWalk, {anim_float(0.5f)}, 15, 30},
      {"Actor.SetAnimTime", seq::kWalk, {anim_float(2)}, 60, 30},
      {"Actor.SetAnimTime", seq::kWalk, {anim_float(-1)}, -30, 30},
      {"Actor.SetAnimTime", seq::kIdle, {anim_float(0.5f)}, 0.5f, 30},
      {"Actor.SetAnimRate", seq::kWalk, {}, 3, 30},
      {"Actor.SetAnimRate", seq::kWalk, {Value()}, 3, 0},
      {"Actor.SetAnimRate", seq::kWalk, {anim_float(2)}, 3, 60},
      {"Actor.SetAnimRate", seq::kWalk, {anim_float(-1)}, 3, -30},
      {"Actor.SetAnimFrame", seq::kWalk, {anim_float(10)}, 10, 30},
      {"Actor.SetAnimFrame", seq::kWalk, {anim_float(45)}, 30, 30},
      {"Actor.SetAnimFrame", seq::kWalk, {anim_float(0.5f)}, 15, 30},
      {"Actor.SetAnimFrame", seq::kWalk, {anim_float(0.5f), Value::of_int(0), Value::of_int(1)}, 0.5f, 30},
      {"Actor.SetAnimFrame", seq::kWalk, {anim_float(0.5f), Value::of_int(0), Value::of_int(2)}, 15, 30},
      {"Actor.SetAnimFrame", seq::kWalk, {anim_float(1)}, 1, 30},
      {"Actor.SetAnimFrame", seq::kWalk, {anim_float(-0.5f)}, -15, 30},
  };
  for (const auto& c : cases) {
    StickWorld s;
    // Frame 3 matches no result that SetAnimTime or SetAnimFrame should give, so a call that did
    // nothing shows up in their rows.
    s.start(0, c.sequence, 30, true, 3);
    s.on_actor(c.native, c.args);
    EXPECT_EQ(s.channel(0).frame, c.frame) << c.native << " " << s.shown(c.args.empty() ? Value() : c.args[0]);
    EXPECT_EQ(s.channel(0).rate, c.rate) << c.native;
  }
  // SetAnimRate 2 on a 30 frames per second sequence answers 2 after.
  StickWorld s;
  s.start(0, seq::kWalk, 30, true);
  s.on_actor("Actor.SetAnimRate", {anim_float(2)});
  // The factor is stored as 2 * 30 = 60 frames per second and divided by 30 again when read.
  EXPECT_EQ(s.shown(s.on_actor("Actor.GetAnimRate")), "Float(2.0)");
  // Nothing changes on a channel without a sequence or beyond the channels.
  s.channel(2);
  // Channel 2 exists but has no sequence to scale by; channel 5 lies beyond the list of three.
  for (const char* native : {"Actor.SetAnimTime", "Actor.SetAnimRate", "Actor.SetAnimFrame"}) {
    for (const int channel : {2, 5}) s.on_actor(native, {anim_float(0.5f), Value::of_int(channel)});
  }
  EXPECT_EQ(s.channel(2).frame, 0.0f);
  EXPECT_EQ(s.channel(2).rate, 0.0f);
  // The timing natives do not make channels, so naming channel 5 leaves the list at 3.
  EXPECT_EQ(s.w.world().anim.states.at(s.actor).channels.size(), 3u);
}

TEST(AnimNatives, BlendParams) {
  AnimSwitches switches;
  // The mesh of this actor has no animation, which shows that blending needs no animation set.
  StickWorld s("Actor", "Loose");
  const ObjId fresh = s.w.add_actor("Actor", "Fresh");
  // Unlike the queries, this native makes a state and the missing channels for an actor that has
  // none. Without a blend time the alpha jumps straight to 0.5.
  s.answer("Actor.AnimBlendParams", fresh, {Value::of_int(3), anim_float(0.5f)});
  const std::vector<AnimChannel>& made = s.w.world().anim.states.at(fresh).channels;
  ASSERT_EQ(made.size(), 4u);
  EXPECT_EQ(made[3].blend_alpha, 0.5f);
  EXPECT_EQ(made[3].blend_target, 0.5f);
  EXPECT_EQ(made[3].blend_rate, 0.0f);
  EXPECT_TRUE(made[3].keep_blend);
  // The lower channels made along the way keep the default alpha; the call changes just the one it
  // names.
  EXPECT_EQ(made[0].blend_alpha, 1.0f);

  s.on_actor("Actor.AnimBlendParams", {Value::of_int(1), anim_float(1), anim_float(0.25f), anim_float(9), s.name_value("SPINE")});
  EXPECT_EQ(s.channel(1).blend_alpha, 1.0f);
  EXPECT_EQ(s.channel(1).blend_target, 1.0f);
  // The rate is one over the blend-in time, 1 / 0.25 = 4 per second. The 9 that follows it in the
  // call does not enter into it.
  EXPECT_EQ(s.channel(1).blend_rate, 4.0f);
  // The bone name is stored in lower case, whatever the script wrote.
  EXPECT_EQ(s.channel(1).blend_bone, "spine");
  s.on_actor("Actor.AnimBlendToAlpha", {Value::of_int(1), anim_float(0.25f)});
  EXPECT_EQ(s.channel(1).blend_alpha, 0.25f);
  EXPECT_EQ(s.channel(1).blend_bone, "spine");
  // The name None stands for no bone and clears the stored one, instead of being kept as a bone
  // name.
  s.on_actor("Actor.AnimBlendParams", {Value::of_int(1), anim_float(1), anim_float(0), anim_float(0), s.name_value("None")});
  EXPECT_EQ(s.channel(1).blend_bone, std::nullopt);
  s.channel(1).blend_bone = "spine";
  s.on_actor("Actor.AnimBlendParams", {Value::of_int(1), anim_float(1), anim_float(0), anim_float(0)});
  // Leaving the bone out clears it as well. That differs from AnimBlendToAlpha, which leaves the
  // bone alone.
  EXPECT_EQ(s.channel(1).blend_bone, std::nullopt);
}

// The switch is read as a whole number and notifies are on when it is not 0. So 0.7 is cut to 0
// and turns them off, while 1.5 becomes 1 and leaves them on. A missing or Empty switch means on;
// Str, Name, Struct and a null Object mean off.
TEST(AnimNatives, ChannelNotifySwitch) {
  AnimSwitches switches;
  const struct {
    const char* what;
    std::vector<Value> args;
    bool disabled;
  } cases[] = {
      {"channel only", {Value::of_int(1)}, false},
      {"Empty", {Value::of_int(1), Value()}, false},
      {"Int 0", {Value::of_int(1), Value::of_int(0)}, true},
      {"Byte 2", {Value::of_int(1), Value::of_byte(2)}, false},
      {"Bool false", {Value::of_int(1), Value::of_bool(false)}, true},
      {"Float 0.7", {Value::of_int(1), anim_float(0.7f)}, true},
      {"Float 1.5", {Value::of_int(1), anim_float(1.5f)}, false},
      {"Float NaN", {Value::of_int(1), anim_float(kNativeNaN)}, true},
      {"null Object", {Value::of_int(1), Value::none_object()}, true},
      {"Str", {Value::of_int(1), Value::of_str("1")}, true},
      {"Name", {Value::of_int(1), Value::of_name(script::kNoneName)}, true},
      {"Struct", {Value::of_int(1), Value::vector(1, 1, 1)}, true},
  };
  for (const auto& c : cases) {
    StickWorld s;
    // The flag starts as the opposite of the expected result, so a call that changes nothing fails
    // the case.
    s.channel(1).notify_disabled = !c.disabled;
    s.on_actor("Actor.EnableChannelNotify", c.args);
    EXPECT_EQ(s.channel(1).notify_disabled, c.disabled) << c.what;
  }
  // GetNotifyChannel: 0 before any notify, then the channel of the last.
  StickWorld s;
  EXPECT_EQ(s.shown(s.on_actor("Actor.GetNotifyChannel")), "Int(0)");
  s.notifies(seq::kWave) = {{0.5f, s.name("Footstep")}};
  s.start(2, seq::kWave, 10, false);
  // Wave plays 10 frames per second and is 10 frames long, so 0.6 seconds reach fraction 0.6 and
  // pass the notify at 0.5.
  s.tick(0.6f);
  EXPECT_EQ(s.shown(s.on_actor("Actor.GetNotifyChannel")), "Int(2)");
}

// Linking resets the animation even when the mesh is the one already there, unless the second
// argument asks to keep it. Int 1 and Bool true do so, Float 1.0 does not. A value that is no
// object sets Mesh to None.
TEST(AnimNatives, LinkMesh) {
  AnimSwitches switches;
  const struct {
    const char* what;
    std::vector<Value> (*args)(StickWorld&);
    bool kept;
    bool mesh_none;
  } cases[] = {
      {"the same mesh", [](StickWorld& s) { return std::vector<Value>{s.w.get(s.actor, "Mesh")}; }, false, false},
      {"Float 1.0 keep", [](StickWorld& s) { return std::vector<Value>{s.w.get(s.actor, "Mesh"), anim_float(1)}; }, false, false},
      {"Int 1 keep", [](StickWorld& s) { return std::vector<Value>{s.w.get(s.actor, "Mesh"), Value::of_int(1)}; }, true, false},
      {"a Name as mesh", [](StickWorld& s) { return std::vector<Value>{s.name_value("Stick"), Value::of_bool(true)}; }, true, true},
  };
  for (const auto& c : cases) {
    StickWorld s;
    // Gives the actor a channel to lose, so that a reset can be told from a list that was empty
    // anyway.
    s.start(0, seq::kWalk, 30, true);
    s.on_actor("Actor.LinkMesh", c.args(s));
    const ActorAnimState& state = s.w.world().anim.states.at(s.actor);
    EXPECT_EQ(state.channels.empty(), !c.kept) << c.what;
    // The set is dropped together with the channels, because their sequence numbers have meaning
    // only within that set.
    EXPECT_EQ(state.anim_data == nullptr, !c.kept) << c.what;
    EXPECT_EQ(s.shown(s.w.get(s.actor, "Mesh")) == "Object(None)", c.mesh_none) << c.what;
  }
  // An actor without state only gets its Mesh.
  AnimSwitches trace(true);
  StickWorld s;
  const ObjId other = s.w.add_actor("Actor", "Other");
  ::testing::internal::CaptureStderr();
  s.answer("Actor.LinkMesh", other, {s.w.get(s.actor, "Mesh")});
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "anim: LinkMesh ObjId(" + std::to_string(other.index) + ") -> Some(\"Sticks.Stick\")\n");
  // Linking must not create a state for an actor that had none.
  EXPECT_FALSE(s.w.world().anim.states.contains(other));
  EXPECT_TRUE(script::values_equal(s.w.get(other, "Mesh"), s.w.get(s.actor, "Mesh")));
}

TEST(AnimNatives, LinkSkelAnim) {
  AnimSwitches switches;
  StickWorld s;
  // This animation has a Frozen sequence that the mesh's default animation lacks, so the name
  // tells which of the two sets is in use.
  const ObjId plain = qv7::testing::sticks_object(s.w, "PlainAnim");
  s.on_actor("Actor.LinkSkelAnim", {Value::of_object(plain)});
  EXPECT_EQ(s.shown(s.on_actor("Actor.GetAnimNumFrames", {s.name_value("Frozen")})), "Int(5)");
  EXPECT_EQ(s.shown(s.on_actor("Actor.GetAnimObjectByName", {s.name_value("Walk")})),
            s.shown(Value::of_object(plain)));
  // Something that is no animation clears the set: the Mesh's comes back.
  s.on_actor("Actor.LinkSkelAnim", {Value::of_object(qv7::testing::sticks_object(s.w, "Husk"))});
  // Clearing leaves the pointer null. The GetAnimNumFrames call below is what finds the Mesh's set
  // again.
  EXPECT_EQ(s.w.world().anim.states.at(s.actor).anim_data, nullptr);
  EXPECT_EQ(s.shown(s.on_actor("Actor.GetAnimNumFrames", {s.name_value("Frozen")})), "Int(0)");
  EXPECT_EQ(s.shown(s.on_actor("Actor.GetAnimObjectByName", {s.name_value("Wave")})),
            s.shown(Value::of_object(qv7::testing::sticks_object(s.w, "StickAnim"))));
  // The linked animation must be forgotten here too, or Frozen would still lead to it.
  EXPECT_EQ(s.shown(s.on_actor("Actor.GetAnimObjectByName", {s.name_value("Frozen")})), "Object(None)");
  // A null object, or none at all, changes nothing.
  s.on_actor("Actor.LinkSkelAnim", {Value::none_object()});
  s.on_actor("Actor.LinkSkelAnim");
  // Compares pointers: the actor is back on the shared set it had at the start, not on a second
  // copy of it.
  EXPECT_EQ(s.w.world().anim.states.at(s.actor).anim_data, s.set);
}

TEST(AnimNatives, AddNotify) {
  AnimSwitches switches;
  StickWorld s;
  const Value stick_anim = Value::of_object(qv7::testing::sticks_object(s.w, "StickAnim"));
  // No caller is passed, because the first argument names the animation that gets the notify.
  auto add = [&](std::vector<Value> args) { s.answer("Actor.AddNotify", std::nullopt, std::move(args)); };
  add({stick_anim, s.name_value("WALK"), anim_float(10), s.name_value("Footstep")});
  add({stick_anim, s.name_value("walk"), anim_float(10), s.name_value("Footstep")});
  add({stick_anim, s.name_value("Walk"), anim_float(12), s.name_value("Footstep")});
  add({stick_anim, s.name_value("Walk"), anim_float(10), s.name_value("PickupGrab")});
  add({stick_anim, s.name_value("Walk"), anim_float(45), s.name_value("Footstep")});
  add({stick_anim, s.name_value("Walk"), anim_float(-4), s.name_value("Footstep")});
  add({stick_anim, s.name_value("Walk"), anim_float(kNativeNaN), Value::of_str("Footstep")});
  add({stick_anim, s.name_value("Run"), anim_float(1), s.name_value("Footstep")});
  add({Value::none_object(), s.name_value("Walk"), anim_float(2), s.name_value("Footstep")});
  add({stick_anim});
  const std::vector<AnimNotify>& list = s.notifies(seq::kWalk);
  // Ten calls leave six notifies. The repeat of the first, the unknown Run, the null animation and
  // the call with too few arguments add nothing. A repeat needs the same time and the same
  // function, so 12 and PickupGrab are both kept.
  ASSERT_EQ(list.size(), 6u);
  // Frames become fractions of Walk's 30, held between 0 and 1: 45 gives 1, and both -4 and NaN
  // give 0. The list keeps the order of the calls and is not sorted by time.
  const float fractions[] = {10.0f / 30, 12.0f / 30, 10.0f / 30, 1, 0, 0};
  // The last entry was added with a Str where a Name belongs. It is kept, with None as its
  // function.
  const char* functions[] = {"Footstep", "Footstep", "PickupGrab", "Footstep", "Footstep", "None"};
  for (std::size_t i = 0; i < list.size(); ++i) {
    EXPECT_EQ(list[i].time, fractions[i]) << i;
    EXPECT_EQ(s.vm().db.name_text(list[i].name), functions[i]) << i;
  }
  EXPECT_TRUE(s.w.world().anim.notifies.size() == 1);

  AnimSwitches trace(true);
  StickWorld t;
  const ObjId anim_object = qv7::testing::sticks_object(t.w, "StickAnim");
  ::testing::internal::CaptureStderr();
  // Frame 2.5 of Wave's 10 is fraction 0.250 in the trace line, which prints the time after the
  // division.
  t.answer("Actor.AddNotify", t.actor, {Value::of_object(anim_object), t.name_value("wave"), anim_float(2.5f), t.name_value("Footstep")});
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            fmt::format("anim: notify wave at 0.250 -> Footstep (set {:#x})\n", anim_object.index));
}

TEST(AnimNatives, HasAnimTrace) {
  AnimSwitches switches(true);
  StickWorld s;
  const ObjId bare = s.w.add_actor("Actor", "Bare");
  ::testing::internal::CaptureStderr();
  s.on_actor("Actor.HasAnim", {s.name_value("Wave")});
  // This actor has no mesh. The query still writes its line, with the answer false and the mesh as
  // None.
  s.answer("Actor.HasAnim", bare, {s.name_value("Wave")});
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "anim: HasAnim " + s.actor_text() + " Wave -> true (mesh Some(\"Sticks.Stick\"))\n"
            "anim: HasAnim ObjId(" + std::to_string(bare.index) + ") Wave -> false (mesh None)\n");
}

}  // namespace
}  // namespace qv7::world
