// FinishAnim through real state code: the code stops at the call and goes
// on once the watched channel's sequence ends, or its actor is destroyed.

#include <gtest/gtest.h>

#include "anim_fixture.h"
#include "script/state.h"
#include "support/bytecode_assembler.h"
#include "world/lib/destroy.h"

namespace qv7::world {
namespace {

using qv7::testing::BytecodeAssembler;
using qv7::testing::ObjRef;
using script::ObjId;
using script::Value;
using Lines = std::vector<std::string>;

constexpr float kWaitTick = 0.1f;
// Wave: 10 frames at 10 per second; Walk: 30 at 30.
constexpr int kEnoughTicks = 40;

// State code: optionally PlayAnim(sequence, 1, 0, 0); then FinishAnim(0);
// then the recorded Done(); stop.
void add_wait_state(qv7::testing::WorldKit& kit, ObjRef owner, const char* state, const char* play) {
  const ObjRef code = kit.add_state(owner, {.name = state});
  BytecodeAssembler a = kit.assembler();
  const auto begin = a.label();
  a.bind(begin).line_number(1);
  if (play != nullptr) {
    a.virtual_call("PlayAnim").params({[=](BytecodeAssembler& b) { b.name_const(play); },
                                       [](BytecodeAssembler& b) { b.float_const(1); },
                                       [](BytecodeAssembler& b) { b.float_const(0); },
                                       [](BytecodeAssembler& b) { b.int_zero(); }});
  }
  a.virtual_call("FinishAnim").params({[](BytecodeAssembler& b) { b.int_zero(); }});
  a.virtual_call("Done").end_parms();
  a.stop();
  a.label_table({{kit.engine.name("Begin"), begin}}, kit.engine.none());
  kit.engine.set_script(code, a.finish());
}

// A Waver (an actor wearing the stick figure) whose states wave or hold
// and wait; a Pawn wearing it too; a Director, a controller of that pawn,
// that waits on the pawn's channel.
struct WaitScene {
  qv7::testing::KitWorld w;
  ObjId waver{}, pawn{}, director{};

  WaitScene() : w(build()) {
    register_anim_natives(w.vm());
    waver = qv7::testing::add_stick_actor(w, "Waver", "Waver");
    pawn = qv7::testing::add_stick_actor(w, "Pawn", "Pawn");
    director = w.add_actor("Director", "Director");
    w.set(director, "Pawn", Value::of_object(pawn));
  }

  static qv7::testing::KitWorld build() {
    qv7::testing::AnimKit parts = qv7::testing::anim_kit_parts();
    qv7::testing::WorldKit& kit = parts.kit;
    const ObjRef waver = kit.add_class({.name = "Waver"});
    kit.add_event(waver, "Done");
    add_wait_state(kit, waver, "Waving", "Wave");
    add_wait_state(kit, waver, "Holding", nullptr);
    const ObjRef director = kit.add_class({.name = "Director", .super = parts.controller});
    kit.add_event(director, "Done");
    add_wait_state(kit, director, "Directing", nullptr);
    return kit.build();
  }

  void enter(ObjId object, std::string_view state) {
    ASSERT_TRUE(script::goto_state(w.vm(), object, w.vm().db.intern_name(state), script::kNoneName).ok());
  }
  // One tick as the world runs it: every channel advances, then state code.
  void tick() {
    for (const ObjId a : {waver, pawn, director}) process_anim_notifies(w.vm(), a, kWaitTick);
    for (const ObjId a : {waver, pawn, director}) {
      if (!w.vm().db.objects.at(a).destroyed) {
        ASSERT_TRUE(script::tick_state_code(w.vm(), a, kWaitTick).ok());
      }
    }
  }
  bool done(std::string_view who) {
    const std::string line = std::string(who) + ".Done()";
    for (const std::string& l : w.event_lines()) {
      if (l == line) return true;
    }
    return false;
  }
  // Ticks until `who` is done: the number of ticks, or -1.
  int ticks_until_done(std::string_view who) {
    for (int t = 1; t <= kEnoughTicks; ++t) {
      tick();
      if (done(who)) return t;
    }
    return -1;
  }
  AnimChannel& channel(ObjId actor, std::size_t n = 0) { return *anim_state_mut(w.vm(), actor, n); }
  bool waits(ObjId object) { return script::named_latent_wait(w.vm(), object) == kAnimLatentWait; }
  Value call(std::string_view native, ObjId self, std::vector<Value> args = {}) {
    const auto found = w.vm().plain_natives.at(script::native_key(native));
    const script::NativeResult r = found(w.vm(), self, args);
    return r.ok() ? *r : Value();
  }
};

TEST(FinishAnim, StateCodeGoesOnWhenTheSequenceEnds) {
  AnimSwitches switches;
  WaitScene s;
  s.enter(s.waver, "Waving");
  s.tick();  // plays Wave, then waits
  EXPECT_TRUE(s.waits(s.waver));
  EXPECT_EQ(s.w.world().anim.finish_waits, (std::vector<FinishAnimWait>{{s.waver, s.waver, 0}}));
  int ticks = 1;
  while (s.channel(s.waver).playing && ticks < kEnoughTicks) {
    EXPECT_FALSE(s.done("Waver"));
    s.tick();
    ++ticks;
  }
  // The tick that ends the sequence releases the wait and runs the code on.
  EXPECT_EQ(s.w.event_lines(), (Lines{"Waver.AnimEnd(Int(0))", "Waver.Done()"}));
  EXPECT_EQ(s.channel(s.waver).frame, 10.0f);
  EXPECT_EQ(ticks, 11);
  EXPECT_TRUE(s.w.world().anim.finish_waits.empty());
  EXPECT_FALSE(s.w.vm().latent_waits.contains(s.waver));
}

TEST(FinishAnim, ALoopingChannelStopsLoopingAndEnds) {
  AnimSwitches switches;
  WaitScene s;
  s.call("Actor.LoopAnim", s.waver, {Value::of_name(s.w.vm().db.intern_name("Walk"))});
  s.tick();
  s.enter(s.waver, "Holding");
  s.tick();
  EXPECT_FALSE(s.channel(s.waver).looping);
  EXPECT_TRUE(s.waits(s.waver));
  EXPECT_EQ(s.ticks_until_done("Waver"), 8);  // frame 6 of 30 after two ticks; 24 more frames
  EXPECT_EQ(s.channel(s.waver).frame, 30.0f);
}

TEST(FinishAnim, AControllerWaitsOnItsPawn) {
  AnimSwitches switches;
  WaitScene s;
  s.call("Actor.PlayAnim", s.pawn, {Value::of_name(s.w.vm().db.intern_name("Wave"))});
  s.enter(s.director, "Directing");
  s.tick();
  EXPECT_EQ(s.w.world().anim.finish_waits, (std::vector<FinishAnimWait>{{s.director, s.pawn, 0}}));
  EXPECT_FALSE(s.w.world().anim.states.contains(s.director));
  EXPECT_EQ(s.ticks_until_done("Director"), 9);
  // Without a pawn, or on a channel that does not play, nothing waits.
  s.w.set(s.director, "Pawn", Value::none_object());
  s.call("Actor.FinishAnim", s.director);
  s.call("Actor.PlayAnim", s.waver, {Value::of_name(s.w.vm().db.intern_name("Wave"))});
  s.call("Actor.FinishAnim", s.waver, {Value::of_int(5)});
  s.call("Actor.StopAnimating", s.waver);
  s.call("Actor.FinishAnim", s.waver);
  EXPECT_TRUE(s.w.vm().latent_waits.empty());
  EXPECT_TRUE(s.w.world().anim.finish_waits.empty());
}

// StopAnimating and LinkMesh leave the wait: a later sequence on the
// channel that ends releases it.
TEST(FinishAnim, StopAndLinkMeshKeepTheWait) {
  for (const char* how : {"Actor.StopAnimating", "Actor.LinkMesh"}) {
    AnimSwitches switches;
    WaitScene s;
    s.enter(s.waver, "Waving");
    s.tick();
    std::vector<Value> args;
    if (std::string_view(how) == "Actor.LinkMesh") args.push_back(s.w.get(s.waver, "Mesh"));
    s.call(how, s.waver, args);
    for (int i = 0; i < kEnoughTicks; ++i) s.tick();
    EXPECT_TRUE(s.waits(s.waver)) << how;
    EXPECT_FALSE(s.done("Waver")) << how;
    s.call("Actor.PlayAnim", s.waver, {Value::of_name(s.w.vm().db.intern_name("Wave"))});
    EXPECT_EQ(s.ticks_until_done("Waver"), 10) << how;
  }
}

TEST(FinishAnim, DestroyingTheWatchedActorReleasesItsWaiters) {
  AnimSwitches switches;
  WaitScene s;
  s.call("Actor.PlayAnim", s.pawn, {Value::of_name(s.w.vm().db.intern_name("Wave"))});
  s.enter(s.director, "Directing");
  s.enter(s.waver, "Waving");
  s.tick();
  ASSERT_EQ(s.w.world().anim.finish_waits.size(), 2u);
  ASSERT_TRUE(destroy_actor(s.w.vm(), s.pawn));
  EXPECT_EQ(s.w.world().anim.finish_waits, (std::vector<FinishAnimWait>{{s.waver, s.waver, 0}}));
  EXPECT_FALSE(s.w.vm().latent_waits.contains(s.director));
  s.tick();
  EXPECT_TRUE(s.done("Director"));
  // A destroyed waiter's own entries go too.
  ASSERT_TRUE(destroy_actor(s.w.vm(), s.waver));
  EXPECT_TRUE(s.w.world().anim.finish_waits.empty());
}

// Called outside state code, FinishAnim can be asked without end: the level
// keeps kMaxFinishWaits waits, and past them the call returns at once,
// with no wait, and logs its refusal.
TEST(FinishAnim, TheLevelKeepsAtMostTheBoundOfWaits) {
  AnimSwitches switches;
  WaitScene s;
  s.call("Actor.PlayAnim", s.waver, {Value::of_name(s.w.vm().db.intern_name("Wave"))});
  std::vector<FinishAnimWait>& waits = s.w.world().anim.finish_waits;
  waits.assign(kMaxFinishWaits - 1, FinishAnimWait{s.pawn, s.waver, 0});
  s.call("Actor.FinishAnim", s.waver, {Value::of_int(0)});
  EXPECT_TRUE(s.waits(s.waver));
  script::complete_latent_wait(s.w.vm(), s.waver);
  s.call("Actor.FinishAnim", s.waver, {Value::of_int(0)});
  EXPECT_EQ(waits.size(), kMaxFinishWaits);
  EXPECT_FALSE(s.waits(s.waver));
  EXPECT_EQ(s.w.vm().script_log.back(), "FinishAnim refused: 65536 waits (limit 65536)");
}

}  // namespace
}  // namespace qv7::world
