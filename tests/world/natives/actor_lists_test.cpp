/*
 * Checks the natives that keep pawns and controllers in singly linked lists, whose heads are
 * properties of the LevelInfo and whose links are properties of the listed actors. An add makes
 * the actor the new head and links it to the old one; a remove closes the gap but leaves the
 * removed actor's own link alone. The tests change the lists through the natives, then read heads
 * and links back as plain properties.
 */
#include "world/natives/actor_lists.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/world_kit/natives_kit.h"
#include "world/lib/world.h"

namespace qv7::world {
namespace {

using script::ObjId;
using script::Value;
using testing::KitWorld;
using Names = std::vector<std::string>;

// The pawn list from its head, by name; stops at 10 so a cycle shows.
Names pawn_list(KitWorld& w) {
  Names names;
  Value at = w.get(*w.world().level_info, "PawnList");
  // An Object value can itself be None, which is how a list ends, so the tag and the content are
  // both tested before the dereference below.
  while (names.size() < 10 && at.is(script::ValueTag::Object) && at.as_object()) {
    const ObjId pawn = *at.as_object();
    names.push_back(testing::show_value(w.vm(), at));
    at = w.get(pawn, "nextPawn");
  }
  return names;
}

// A world with three listed pawns. Members are initialized in declaration order, so w has to stay
// ahead of the actors made in it.
struct ListWorld {
  KitWorld w = testing::natives_kit();
  ObjId a = w.add_actor("Pawn", "A");
  ObjId b = w.add_actor("Pawn", "B");
  ObjId c = w.add_actor("Pawn", "C");

  // C, B, A: the last added is the head.
  ListWorld() {
    for (ObjId pawn : {a, b, c}) {
      std::vector<Value> none;
      EXPECT_TRUE(native_add_pawn(w.vm(), pawn, none).ok());
    }
  }
  void remove(ObjId pawn) {
    std::vector<Value> none;
    EXPECT_TRUE(native_remove_pawn(w.vm(), pawn, none).ok());
  }
};

TEST(ActorLists, AddPutsTheActorAtTheHead) {
  ListWorld l;
  EXPECT_EQ(pawn_list(l.w), (Names{"C", "B", "A"}));
  // Re-adding the head links it to itself.
  std::vector<Value> none;
  // Add does not check whether the actor is listed already. With C linked to C, a walk from C no
  // longer gets to B or A.
  ASSERT_TRUE(native_add_pawn(l.w.vm(), l.c, none).ok());
  EXPECT_EQ(testing::show_value(l.w.vm(), l.w.get(l.c, "nextPawn")), "C");
}

TEST(ActorLists, RemoveUnlinksAndTheRemovedActorKeepsItsLink) {
  const struct {
    const char* what;
    int removed;  // index into {a, b, c}, or -1 for an actor not listed
    Names after;
  } cases[] = {
      {"the head", 2, {"B", "A"}},
      {"a middle member", 1, {"C", "A"}},
      {"the tail", 0, {"C", "B"}},
      {"an actor not listed", -1, {"C", "B", "A"}},
  };
  for (const auto& c : cases) {
    ListWorld l;
    const ObjId stranger = l.w.add_actor("Pawn", "D");
    const ObjId members[] = {l.a, l.b, l.c};
    const ObjId removed = c.removed < 0 ? stranger : members[c.removed];
    // Removing B makes C point to A while B still points to A, so a script loop that removes the
    // pawn it stands on can go on to the next.
    const Value link_before = l.w.get(removed, "nextPawn");
    l.remove(removed);
    EXPECT_EQ(pawn_list(l.w), c.after) << c.what;
    EXPECT_EQ(testing::show_value(l.w.vm(), l.w.get(removed, "nextPawn")),
              testing::show_value(l.w.vm(), link_before))
        << c.what;
  }
}

TEST(ActorLists, ARemoveWalkStopsInACycle) {
  ListWorld l;
  // A -> C closes the list into a cycle that does not hold D.
  l.w.set(l.a, "nextPawn", Value::of_object(l.c));
  const ObjId stranger = l.w.add_actor("Pawn", "D");
  // The walk for D goes C, B, A and back to C; that the call returns at all is the main check.
  l.remove(stranger);
  EXPECT_EQ(testing::show_value(l.w.vm(), l.w.get(*l.w.world().level_info, "PawnList")), "C");
}

TEST(ActorLists, EachListHasItsOwnHeadAndLinks) {
  KitWorld w = testing::natives_kit();
  const ObjId pawn = w.add_actor("Pawn", "P");
  const ObjId controller = w.add_actor("Controller", "Ctl");
  std::vector<Value> none;
  ASSERT_TRUE(native_add_special_pawn(w.vm(), pawn, none).ok());
  ASSERT_TRUE(native_add_controller(w.vm(), controller, none).ok());
  const ObjId level = *w.world().level_info;
  EXPECT_EQ(testing::show_value(w.vm(), w.get(level, "SpecialPawnList")), "P");
  EXPECT_EQ(testing::show_value(w.vm(), w.get(level, "ControllerList")), "Ctl");
  EXPECT_EQ(testing::show_value(w.vm(), w.get(level, "PawnList")), "Object(None)");
  ASSERT_TRUE(native_remove_special_pawn(w.vm(), pawn, none).ok());
  ASSERT_TRUE(native_remove_controller(w.vm(), controller, none).ok());
  EXPECT_EQ(testing::show_value(w.vm(), w.get(level, "SpecialPawnList")), "Object(None)");
  EXPECT_EQ(testing::show_value(w.vm(), w.get(level, "ControllerList")), "Object(None)");

  // Without a LevelInfo nothing happens.
  w.world().level_info.reset();
  // A marker no list code would write, so even a link set to None would show.
  w.set(pawn, "nextPawn", Value::of_int(7));
  ASSERT_TRUE(native_add_pawn(w.vm(), pawn, none).ok());
  EXPECT_EQ(testing::show_value(w.vm(), w.get(pawn, "nextPawn")), "Int(7)");
}

}  // namespace
}  // namespace qv7::world
