/*
 * Pins down the table of world natives and what registering it does to a script VM. The first test
 * compares the table with a fixed list, then looks up each row in the VM's three maps, which are
 * keyed by lower-cased name. The second calls functions through the VM before and after
 * registration, to show that natives without a routine turn from errors into counted zero answers
 * while registered ones still run. The last calls the rows directly on a VM whose world has been
 * detached and expects one common error, except from the routines that answer a constant.
 */
#include "world/natives/world_natives.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/call.h"
#include "script/native_registry.h"
#include "script/vm.h"
#include "support/world_kit/natives_kit.h"
#include "world/lib/world_access.h"

namespace qv7::world {
namespace {

using script::ObjId;
using script::Value;
using testing::KitWorld;
using T = testing::PropertyType;
using Kind = WorldNativeKind;

struct ExpectedRow {
  std::string name;
  Kind kind;
};

TEST(RegisterWorldNatives, RegistersTheTableInOrderWithItsKinds) {
  // Order and kind both count, so adding, moving or retyping a native means changing this list at
  // the same position.
  const std::vector<ExpectedRow> expected = {
      {"Actor.Spawn", Kind::Plain},
      {"Actor.Destroy", Kind::Plain},
      {"Actor.AllActors", Kind::Iterator},
      {"Actor.DynamicActors", Kind::Iterator},
      {"Actor.ChildActors", Kind::Iterator},
      {"Actor.SetTimer", Kind::Plain},
      {"Actor.SetLocation", Kind::Plain},
      {"Actor.FarMoveActor", Kind::Plain},
      {"Actor.SetRotation", Kind::Plain},
      {"Actor.SetPhysics", Kind::Plain},
      {"Actor.SetCollision", Kind::Plain},
      {"Actor.SetCollisionSize", Kind::Plain},
      {"Actor.SetDrawScale", Kind::Plain},
      {"Actor.SetDrawType", Kind::Plain},
      {"Actor.SetOwner", Kind::Plain},
      {"Actor.SetBase", Kind::Plain},
      {"Actor.FinishInterpolation", Kind::Plain},
      {"Pawn.AddPawn", Kind::Plain},
      {"Pawn.RemovePawn", Kind::Plain},
      {"Pawn.AddSpecialPawn", Kind::Plain},
      {"Pawn.RemoveSpecialPawn", Kind::Plain},
      {"Controller.AddController", Kind::Plain},
      {"Controller.RemoveController", Kind::Plain},
      {"Actor.OnlyAffectPawns", Kind::Plain},
      {"Actor.Move", Kind::Plain},
      {"Actor.MoveSmooth", Kind::Plain},
      {"Actor.SetRelativeLocation", Kind::Plain},
      {"Actor.SetRelativeRotation", Kind::Plain},
      {"Actor.SetDrawScale3D", Kind::Plain},
      {"Actor.GetRenderBoundingSphere", Kind::Plain},
      {"PlayerController.SetViewTarget", Kind::Plain},
      {"Actor.ConsoleCommand", Kind::Plain},
      {"PlayerController.ConsoleCommand", Kind::Plain},
      {"LevelInfo.IsSoftwareRendering", Kind::Plain},
      {"Actor.StopFeedbackEffect", Kind::Plain},
      {"Projector.AttachProjector", Kind::Plain},
      {"Projector.DetachProjector", Kind::Plain},
      {"SceneManager.GetTotalSceneTime", Kind::Plain},
      {"Object.Localize", Kind::Plain},
      {"Actor.TouchingActors", Kind::Iterator},
      {"Object.SetPropertyText", Kind::Plain},
      {"Object.GetPropertyText", Kind::Plain},
      {"Actor.RadiusActors", Kind::Iterator},
      {"Actor.VisibleActors", Kind::Iterator},
      {"Actor.CollidingActors", Kind::Iterator},
      {"Actor.VisibleCollidingActors", Kind::Iterator},
      {"Actor.BasedActors", Kind::Iterator},
      {"Object.Copy", Kind::Plain},
      {"Actor.Trace", Kind::Plain},
      {"Actor.FastTrace", Kind::Plain},
      {"ZRAIController.FindClosestNavPoint", Kind::Override},
      {"Actor.TraceActors", Kind::Iterator},
      {"Volume.Encompasses", Kind::Plain},
      {"Actor.SetOpacity", Kind::Plain},
      {"Actor.MakeNoise", Kind::Plain},
      {"Actor.StopAllMusic", Kind::Plain},
      {"Actor.SetSkinColor", Kind::Plain},
      {"Object.DynamicLoadObject", Kind::Plain},
  };
  std::vector<ExpectedRow> table;
  for (const WorldNativeRow& row : world_native_table()) {
    table.push_back({std::string(row.name), row.kind});
  }
  // Ends the test on a length mismatch, because the loop below indexes both lists with the same i.
  ASSERT_EQ(table.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(table[i].name, expected[i].name) << "row " << i + 1;
    EXPECT_EQ(table[i].kind, expected[i].kind) << expected[i].name;
  }

  // Each row lands in its kind's map under its lower-cased name, and only
  // there. The two console command rows share one routine.
  KitWorld w = testing::natives_kit();
  script::Vm& vm = w.vm();
  for (const WorldNativeRow& row : world_native_table()) {
    const std::string key = script::native_key(row.name);
    // These three end the test on failure, since at() below would throw for an absent key.
    // Comparing with the kind in both directions also catches a row that landed in a second map.
    ASSERT_EQ(vm.plain_natives.contains(key), row.kind == Kind::Plain) << row.name;
    ASSERT_EQ(vm.iterator_natives.contains(key), row.kind == Kind::Iterator) << row.name;
    ASSERT_EQ(vm.override_natives.contains(key), row.kind == Kind::Override) << row.name;
    switch (row.kind) {
      case Kind::Plain: EXPECT_EQ(vm.plain_natives.at(key), row.plain) << row.name; break;
      case Kind::Iterator: EXPECT_EQ(vm.iterator_natives.at(key), row.iterator) << row.name; break;
      // Override rows keep their routine in the plain field; what sets them apart is the map they
      // are put in.
      case Kind::Override: EXPECT_EQ(vm.override_natives.at(key), row.plain) << row.name; break;
    }
  }
  EXPECT_EQ(vm.plain_natives.at("actor.consolecommand"),
            vm.plain_natives.at("playercontroller.consolecommand"));
}

// A kit whose Gadget declares a native bool function nobody implements, and
// whose Actor declares SetRotation and Spawn in lower case.
struct LenientKit {
  // The entry indexes below refer to this world's database, so they are handed round together with
  // it.
  KitWorld w;
  script::EntryIndex missing;
  script::EntryIndex lower_case;
  script::EntryIndex spawn;
};

LenientKit lenient_kit() {
  testing::ActorKit parts = testing::natives_kit_parts();
  testing::WorldKit& kit = parts.kit;
  const testing::ObjRef thing = kit.add_class({.name = "Gadget"});
  // No row of the table is called Gadget.Missing, so registration leaves this declaration without
  // a routine.
  kit.add_function(thing, {.name = "Missing",
                           .flags = testing::func_flag::kNative,
                           .return_type = testing::ret(T::Bool)});
  kit.add_function(kit.actor, {.name = "setrotation",
                               .flags = testing::func_flag::kNative,
                               .params = {testing::param("NewRotation", T::Struct, kit.rotator)},
                               .return_type = testing::ret(T::Bool)});
  kit.add_function(kit.actor, {.name = "spawn",
                               .flags = testing::func_flag::kNative,
                               .params = {testing::param("SpawnClass", T::Object, kit.object)},
                               .return_type = testing::ret(T::Object, kit.actor)});
  // The declarations above have to come before this call, because the lookups below search the
  // database of the built world.
  KitWorld w = kit.build();
  const auto spawn = script::find_function_entry_by_name(w.vm().db, "spawn");
  const auto missing = script::find_function_entry_by_name(w.vm().db, "Missing");
  const auto lower = script::find_function_entry_by_name(w.vm().db, "setrotation");
  if (!missing || !lower || !spawn) ADD_FAILURE() << "functions not found";
  // The indexes are plain values looked up before the world is moved from. Zero merely fills a
  // field whose lookup failed, which has been recorded as a test failure by then.
  return {std::move(w), missing.value_or(0), lower.value_or(0), spawn.value_or(0)};
}

TEST(RegisterWorldNatives, UnregisteredNativesAnswerZeroOnceRegistered) {
  LenientKit k = lenient_kit();
  script::Vm& vm = k.w.vm();
  const ObjId gadget = k.w.add_actor("Gadget", "Gadget0");

  std::vector<Value> none;
  // Without registration, a native that has no routine is an error that names its class and
  // function.
  script::NativeResult before = script::call_function(vm, k.missing, gadget, none);
  ASSERT_FALSE(before.ok());
  EXPECT_EQ(before.error(), script::ScriptError::unimplemented("Gadget.Missing"));

  register_world_natives(vm);
  // The next level's registration keeps the switch on.
  register_world_natives(vm);
  EXPECT_TRUE(vm.count_missing_natives);
  script::NativeResult after = script::call_function(vm, k.missing, gadget, none);
  ASSERT_TRUE(after.ok());
  EXPECT_EQ(testing::show_value(vm, after.value()), "Bool(false)");
  // The function was called twice but is counted once: the failing call before registration left
  // no mark.
  EXPECT_EQ(vm.missing_natives["Gadget.Missing"], 1u);

  // Keys ignore case: the lower-case declaration finds the registered row
  // (which answers true, where the lenient answer would be false).
  std::vector<Value> rotation{Value::rotator(1, 2, 3)};
  script::NativeResult found = script::call_function(vm, k.lower_case, gadget, rotation);
  ASSERT_TRUE(found.ok());
  EXPECT_EQ(testing::show_value(vm, found.value()), "Bool(true)");
  // The stored Rotation shows that the registered routine did its work, beyond merely answering
  // true.
  EXPECT_EQ(testing::show_value(vm, k.w.get(gadget, "Rotation")), "Struct(Int(1), Int(2), Int(3))");
  // Missing natives are counted under the declaring class and the declared spelling, hence Actor
  // and lower case here although the caller is a Gadget.
  EXPECT_FALSE(vm.missing_natives.contains("Actor.setrotation"));

  // Spawn takes the class to create, so the argument is Gadget's class object and not the Gadget
  // actor. The name of a new actor in the answer can't come from the lenient path, which answers
  // zero.
  std::vector<Value> spawn_args{Value::of_object(vm.db.entry(k.w.cls("Gadget")).class_object)};
  script::NativeResult spawned = script::call_function(vm, k.spawn, gadget, spawn_args);
  ASSERT_TRUE(spawned.ok());
  EXPECT_EQ(testing::show_value(vm, spawned.value()), "Gadget1000");
  EXPECT_FALSE(vm.missing_natives.contains("Actor.spawn"));
}

TEST(RegisterWorldNatives, EveryNativeNeedingTheWorldFailsWithoutOne) {
  // The constant answers need nothing of the World.
  const std::vector<std::string> constant = {
      "LevelInfo.IsSoftwareRendering", "Actor.StopFeedbackEffect", "Projector.AttachProjector",
      "Projector.DetachProjector",     "SceneManager.GetTotalSceneTime", "Actor.MakeNoise",
      "Actor.StopAllMusic",            "Actor.SetSkinColor"};
  KitWorld w = testing::natives_kit();
  // Added while the world is still attached, so that the routines below get a real object as self.
  const ObjId thing = w.add_actor("Thing", "Thing0");
  w.detach_world();
  const script::ScriptError no_world = script::ScriptError::runtime(std::string(kNoWorldLoaded));
  for (const WorldNativeRow& row : world_native_table()) {
    // The same three values go to each row whatever it expects, so a routine that needs the world
    // has to check for it before it judges its arguments.
    std::vector<Value> args{Value::none_object(), Value::of_int(1), Value::of_int(2)};
    const bool is_constant =
        std::find(constant.begin(), constant.end(), row.name) != constant.end();
    // Iterator rows have their own function field and result type; plain and override rows share
    // the other branch.
    if (row.kind == Kind::Iterator) {
      script::IteratorResult r = row.iterator(w.vm(), thing, args);
      // The error is read next, so an unexpected success has to end the test here.
      ASSERT_FALSE(r.ok()) << row.name;
      EXPECT_EQ(r.error(), no_world) << row.name;
    } else {
      script::NativeResult r = row.plain(w.vm(), thing, args);
      // Checks both directions: a constant answer must succeed without a world, and a row missing
      // from that list must fail.
      EXPECT_EQ(r.ok(), is_constant) << row.name;
      if (!r.ok()) {
        EXPECT_EQ(r.error(), no_world) << row.name;
      }
    }
  }
}

}  // namespace
}  // namespace qv7::world
