/*
 * Tests two sets of read-only lookups that other world code leans on: the table of actor property
 * slots, and the questions asked about a pawn's class and possession. The slot tests build the
 * table with collision_name_ids and read through property_slot_ref, once without a class Actor and
 * once with the full actor kit. The pawn tests depend on shared state, since the answers come from
 * the world's player_controller and that controller's Pawn property as well as from the pawn's own
 * class.
 */
#include <gtest/gtest.h>

#include "support/world_kit/actor_kit.h"
#include "world/actors/collision_name_ids.h"
#include "world/actors/pawn_queries.h"
#include "world/lib/property_access.h"
#include "world/lib/world.h"
#include "world/lib/world_access.h"
#include "script/objects.h"

namespace qv7::world {
namespace {

using script::ObjId;
using script::Value;
using testing::KitWorld;

TEST(CollisionNameIds, WithoutClassActorEveryPairIsMissingAndReadsEmpty) {
  // A database of the core package alone: there is no class Actor.
  testing::WorldKit kit;
  testing::MemoryVm core_only = testing::memory_vm({kit.files().front()});
  script::Vm& vm = *core_only.vm;
  attach_world(vm, std::make_unique<World>());
  const ObjId object = script::new_object(vm.db, *vm.db.find_class_by_name("Object"),
                                          vm.db.intern_name("Object0"));

  const CollisionNameIds ids = collision_name_ids(vm);
  for (const PropertySlot& pair : {ids.collide_actors, ids.block_actors, ids.block_players,
                                   ids.static_mesh, ids.collision_radius, ids.collision_height,
                                   ids.location, ids.physics, ids.is_static, ids.owner}) {
    EXPECT_FALSE(pair.found);
    // A slot that was not found still has to be readable: the caller gets Empty and needs no check
    // of found first.
    EXPECT_TRUE(property_slot_ref(vm, object, pair).is(script::ValueTag::Empty));
  }
}

TEST(CollisionNameIds, ReadsThroughTheActorLayoutAndEmptyOnAClassDefaultObject) {
  KitWorld w = testing::actor_kit();
  const ObjId pawn = w.add_actor("Pawn", "Pawn0");
  w.set(pawn, "Physics", Value::of_byte(2));
  const CollisionNameIds ids = collision_name_ids(w.vm());
  EXPECT_EQ(script::arg_byte(property_slot_ref(w.vm(), pawn, ids.physics)), 2);

  // A class object holds no values of its own.
  const ObjId class_object = w.vm().db.entry(w.cls("Pawn")).class_object;
  EXPECT_TRUE(property_slot_ref(w.vm(), class_object, ids.physics).is(script::ValueTag::Empty));
}

TEST(CollisionNameIds, IntsBecomeIntValuesInOrder) {
  const std::int32_t ints[] = {16384, -1, 0};
  const std::vector<Value> values = ints_to_values(ints);
  ASSERT_EQ(values.size(), 3u);
  EXPECT_EQ(values[0].as_int(), 16384);
  EXPECT_EQ(values[1].as_int(), -1);
  EXPECT_EQ(values[2].as_int(), 0);
}

TEST(PawnQueries, PlayerPawnFormsAndOtherActors) {
  const struct {
    const char* pawn_class;
    bool possessed;  // the player controller's Pawn
    bool player_pawn;
    bool special;
  } cases[] = {
      {"Pawn", true, true, true},
      {"HopletPawn", true, true, false},
      {"Embrixcast", true, true, false},
      {"VadariDoderid", true, true, true},
      {"Pawn", false, false, false},  // an AI pawn
      {"HopletPawn", false, false, false},
  };
  for (const auto& c : cases) {
    KitWorld w = testing::actor_kit();
    const ObjId pc = w.add_actor("PlayerController", "PC");
    const ObjId pawn = w.add_actor(c.pawn_class, "P");
    const ObjId other = w.add_actor("Pawn", "Other");
    w.world().player_controller = pc;
    // In the unpossessed cases the controller still has a pawn, so the false answers come from
    // comparing pawns and not from an empty Pawn property.
    w.set(pc, "Pawn", Value::of_object(c.possessed ? pawn : other));
    EXPECT_EQ(is_player_pawn(w.vm(), pawn), c.player_pawn) << c.pawn_class;
    EXPECT_EQ(special_pawn_class(w.vm(), pawn), c.special) << c.pawn_class;
  }
}

TEST(PawnQueries, NoPlayerControllerAndMissingClasses) {
  // Without Embrixcast and HopletPawn in the database, neither test matches.
  testing::WorldKit bare;
  bare.add_class({.name = "Pawn"});
  bare.add_class({.name = "PlayerController"});
  // The property is declared on the base actor class, so the controller made below has a Pawn to
  // set.
  bare.add_property(bare.actor, {.name = "Pawn", .type = testing::PropertyType::Object,
                                 .ref = bare.actor});
  KitWorld w = bare.build();
  const ObjId pc = w.add_actor("PlayerController", "PC");
  const ObjId pawn = w.add_actor("Pawn", "P");
  w.set(pc, "Pawn", Value::of_object(pawn));
  // The controller's Pawn already names this pawn, but the world does not know the controller.
  // Setting player_controller is the one change that turns the answer to true.
  EXPECT_FALSE(special_pawn_class(w.vm(), pawn));  // no controller yet
  w.world().player_controller = pc;
  EXPECT_TRUE(special_pawn_class(w.vm(), pawn));
  // This database has no InterpolationManager class either, and the question is then answered with
  // false.
  EXPECT_FALSE(is_interpolation_manager(w.vm(), pawn));
}

TEST(PawnQueries, InterpolationManagerByClass) {
  KitWorld w = testing::actor_kit();
  EXPECT_TRUE(is_interpolation_manager(w.vm(), w.add_actor("InterpolationManager", "M")));
  EXPECT_FALSE(is_interpolation_manager(w.vm(), w.add_actor("Thing", "T")));
}

}  // namespace
}  // namespace qv7::world
