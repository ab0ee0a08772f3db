#include <gtest/gtest.h>

#include "script/vm.h"
#include "support/float_specials.h"
#include "support/world_kit/anim_kit.h"
#include "world/anim/anim_set_lookup.h"
#include "world/anim/anim_state.h"
#include "world/lib/world.h"

namespace qv7::world {
namespace {

using script::ObjId;
using script::Value;
using testing::KitWorld;

TEST(AnimState, ChannelsAreMadeUpToTheNumberAsked) {
  KitWorld w = testing::anim_kit();
  const ObjId actor = w.add_actor("Actor", "A");
  AnimChannel* third = anim_state_mut(w.vm(), actor, 3);
  ASSERT_NE(third, nullptr);
  third->frame = 2;
  const ActorAnimState& state = w.world().anim.states.at(actor);
  ASSERT_EQ(state.channels.size(), 4u);
  const AnimChannel& fresh = state.channels[0];
  EXPECT_EQ(fresh.sequence, std::nullopt);
  EXPECT_EQ(fresh.tween_from, std::nullopt);
  EXPECT_EQ(fresh.blend_bone, std::nullopt);
  EXPECT_EQ(fresh.blend_alpha, 1.0f);
  EXPECT_EQ(fresh.blend_target, 1.0f);
  EXPECT_EQ(fresh.frame + fresh.rate + fresh.blend_rate + fresh.tween_time + fresh.tween_elapsed, 0.0f);
  EXPECT_FALSE(fresh.looping || fresh.playing || fresh.keep_blend || fresh.tween_only || fresh.notify_disabled);
  EXPECT_EQ(state.notify_channel, 0u);
  EXPECT_EQ(state.anim_data, nullptr);
  // Asking again for a lower channel keeps the list.
  EXPECT_EQ(anim_state_mut(w.vm(), actor, 1), &w.world().anim.states.at(actor).channels[1]);
  EXPECT_EQ(w.world().anim.states.at(actor).channels[3].frame, 2.0f);

  // Channel numbers come from script: 256 and beyond make nothing at all.
  const ObjId other = w.add_actor("Actor", "B");
  EXPECT_EQ(anim_state_mut(w.vm(), other, kMaxAnimChannels), nullptr);
  EXPECT_EQ(anim_state_mut(w.vm(), actor, 100000), nullptr);
  EXPECT_FALSE(w.world().anim.states.contains(other));
  EXPECT_EQ(w.world().anim.states.at(actor).channels.size(), 4u);
  EXPECT_NE(anim_state_mut(w.vm(), other, kMaxAnimChannels - 1), nullptr);
}

TEST(AnimState, TweenFractionAndSequenceRate) {
  const struct {
    float time, elapsed, fraction;
  } fractions[] = {{0, 0, 1}, {-1, 0, 1}, {0.5f, 0.25f, 0.5f}, {0.5f, 2, 1}, {0.5f, -1, 0}, {0.5f, testing::kNaN, 0}};
  for (const auto& f : fractions) {
    AnimChannel c;
    c.tween_time = f.time;
    c.tween_elapsed = f.elapsed;
    EXPECT_EQ(fraction_clamped(c), f.fraction) << f.time << " " << f.elapsed;
  }

  KitWorld w = testing::anim_kit();
  const ObjId actor = w.add_actor("Actor", "A");
  const std::vector<anim::SequenceInfo> sequences{{"walk", 0, 30, 24}, {"slow", 1, 10, 0.5f}};
  EXPECT_EQ(channel_sequence_rate(sequences, w.world(), actor, 0), 30.0f);  // no state
  anim_state_mut(w.vm(), actor, 2)->sequence = 1;
  anim_state_mut(w.vm(), actor, 1)->sequence = 0;
  anim_state_mut(w.vm(), actor, 0)->sequence = 7;  // outside the list
  EXPECT_EQ(channel_sequence_rate(sequences, w.world(), actor, 0), 30.0f);
  EXPECT_EQ(channel_sequence_rate(sequences, w.world(), actor, 1), 24.0f);
  EXPECT_EQ(channel_sequence_rate(sequences, w.world(), actor, 2), 1.0f);  // 0.5 raised to 1
  EXPECT_EQ(channel_sequence_rate(sequences, w.world(), actor, 3), 30.0f);  // no such channel
}

TEST(AnimSetLookup, ActorsShareOneSetPerAnimation) {
  KitWorld w = testing::anim_kit();
  const ObjId a = testing::add_stick_actor(w, "Actor", "A");
  const ObjId b = testing::add_stick_actor(w, "Actor", "B", "Bare");  // another mesh, the same animation
  const anim::SharedAnimSet set_a = actor_anim_data(w.vm(), a);
  ASSERT_NE(set_a, nullptr);
  EXPECT_EQ(actor_anim_data(w.vm(), b), set_a);
  EXPECT_EQ(w.world().anim.anim_sets.size(), 1u);
  EXPECT_EQ(w.world().anim.states.at(a).anim_data, set_a);
  EXPECT_EQ(set_a->sequences[testing::stick_seq::kWalk], (anim::SequenceInfo{"walk", 1, 30, 30}));
  EXPECT_EQ(set_a->bone_names, (std::vector<std::string>{"root", "spine", "tail"}));

  // Once resolved, a change of Mesh leaves the actor's set alone.
  w.set(a, "Mesh", Value::of_object(testing::sticks_object(w, "Plain")));
  EXPECT_EQ(actor_anim_data(w.vm(), a), set_a);
  const ObjId c = testing::add_stick_actor(w, "Actor", "C", "Plain");
  EXPECT_NE(actor_anim_data(w.vm(), c), set_a);
}

TEST(AnimSetLookup, FailuresAreRememberedOnlyWhenTheyCannotChange) {
  testing::AnimKit parts = testing::anim_kit_parts();
  parts.kit.add_file("Animations/Broken.ukx", testing::ByteVec{1, 2, 3, 4});
  KitWorld w = parts.kit.build();
  script::Vm& vm = w.vm();
  AnimRegistry& registry = w.world().anim;

  // The animation named by "Odd" is a mesh: remembered as absent.
  const ObjId odd_anim = testing::sticks_object(w, "Stick");
  const ObjId odd = testing::add_stick_actor(w, "Actor", "Odd", "Odd");
  EXPECT_EQ(actor_anim_data(vm, odd), nullptr);
  ASSERT_TRUE(registry.anim_sets.contains(odd_anim));
  EXPECT_EQ(registry.anim_sets.at(odd_anim), nullptr);
  // The actor got a state, but no set: the next call looks again.
  EXPECT_TRUE(registry.states.contains(odd));
  EXPECT_EQ(registry.states.at(odd).anim_data, nullptr);
  // An animation export without native data is remembered too.
  EXPECT_EQ(load_anim_set(vm, testing::sticks_object(w, "Husk")), nullptr);
  EXPECT_TRUE(registry.anim_sets.contains(testing::sticks_object(w, "Husk")));

  // A package that does not load, and an object of no package: not stored.
  const ObjId broken = w.add_object("Actor", "BrokenAnim");
  vm.db.objects.at(broken).export_key = script::PackageKey{std::make_shared<const std::string>("broken"), 0};
  EXPECT_EQ(load_anim_set(vm, broken), nullptr);
  EXPECT_FALSE(registry.anim_sets.contains(broken));
  const ObjId made = w.add_object("Actor", "Made");
  EXPECT_EQ(load_anim_set(vm, made), nullptr);
  EXPECT_FALSE(registry.anim_sets.contains(made));

  // Meshes that give no set: no default animation, not a mesh, no Mesh.
  for (const char* mesh : {"Loose", "StickAnim"}) {
    const ObjId actor = testing::add_stick_actor(w, "Actor", mesh, mesh);
    EXPECT_EQ(actor_anim_data(vm, actor), nullptr) << mesh;
    EXPECT_FALSE(registry.states.contains(actor)) << mesh;
  }
  const ObjId bare = w.add_actor("Actor", "NoMesh");
  EXPECT_EQ(actor_anim_data(vm, bare), nullptr);
  EXPECT_FALSE(registry.states.contains(bare));
}

}  // namespace
}  // namespace qv7::world
