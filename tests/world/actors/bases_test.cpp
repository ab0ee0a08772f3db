/*
 * Checks how actors are put on a base and taken off it, and how the riders of a base are found.
 * set_actor_base writes the Base property, sends the Detach, Attach and BaseChange events, and
 * records the new base in the world's base_targets, which based_actors relies on. Tests that write
 * Base directly skip all of that, which is handy for building chains and also shows what
 * based_actors cannot see. The remaining tests cover the limits on how many links are followed and
 * what happens to bone names and bone attachments.
 */
#include "world/actors/bases.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "script/value_readers.h"
#include "support/world_kit/actor_kit.h"
#include "world/lib/property_access.h"
#include "world/lib/world.h"

namespace qv7::world {
namespace {

using script::ObjId;
using script::Value;
using testing::KitWorld;
using Lines = std::vector<std::string>;

// A null Base comes back as nullopt, so the tests can compare it directly with an optional id.
std::optional<ObjId> base_of(KitWorld& w, ObjId a) { return script::arg_object(w.get(a, "Base")); }

Value name_value(KitWorld& w, std::string_view text) {
  return Value::of_name(w.vm().db.intern_name(text));
}

std::string bone_of(KitWorld& w, ObjId a) {
  return std::string(w.vm().db.name_text_or_bad(script::arg_name(w.get(a, "AttachmentBone"))));
}

// n actors named prefix0.., each based on the next; the last on `end`.
std::vector<ObjId> base_chain(KitWorld& w, std::size_t n, std::optional<ObjId> end) {
  std::vector<ObjId> chain;
  for (std::size_t i = 0; i < n; ++i) chain.push_back(w.add_actor("Thing", fmt::format("C{}", i)));
  for (std::size_t i = 0; i + 1 < n; ++i) w.set(chain[i], "Base", Value::of_object(chain[i + 1]));
  // n must be at least 1, since back() on an empty vector is undefined. The Base values are
  // written directly, so building a chain sends no events.
  w.set(chain.back(), "Base", Value::of_object(end));
  return chain;
}

TEST(SetActorBase, LoopsAreRefusedWithinSixtyFourLinks) {
  const struct {
    const char* what;
    // The search looks at 64 actors, counting the new base. With 63 in between, A is the 64th and
    // the loop is refused; with 64 it is the 65th, so it goes unnoticed and the base is accepted.
    std::size_t chain;  // actors between the new base and the actor; 0: the actor itself
    bool accepted;
  } cases[] = {
      {"itself", 0, false},
      {"two-link loop", 1, false},
      {"63 links", 63, false},
      {"64 links", 64, true},
  };
  for (const auto& c : cases) {
    KitWorld w = testing::actor_kit();
    const ObjId a = w.add_actor("Thing", "A");
    // A count of 0 is handled here because base_chain cannot build an empty chain.
    const ObjId target = c.chain == 0 ? a : base_chain(w, c.chain, a).front();
    set_actor_base(w.vm(), a, target, true);
    // A refused base must leave no trace: Base stays empty, no event is sent and the target is not
    // recorded.
    EXPECT_EQ(base_of(w, a), c.accepted ? std::optional<ObjId>(target) : std::nullopt) << c.what;
    EXPECT_EQ(w.event_lines().empty(), !c.accepted) << c.what;
    EXPECT_EQ(w.world().base_targets.contains(target), c.accepted) << c.what;
  }
}

TEST(SetActorBase, EventsInOrderAndTheBaseChangeLine) {
  KitWorld w = testing::actor_kit();
  const ObjId a = w.add_actor("Thing", "A");
  const ObjId b1 = w.add_actor("Thing", "B1");
  const ObjId b2 = w.add_actor("Thing", "B2");
  // The tag switches on the "base:" log lines checked at the end; with a tag of None nothing is
  // logged.
  w.set(a, "AttachTag", name_value(w, "Hook"));
  w.set(a, "AttachmentBone", name_value(w, "Hand"));
  // Each event sees the Base it should: Detach the old one, the rest the new.
  std::vector<std::optional<ObjId>> seen;
  // Reads A's Base at the moment of the event, whichever actor the event is sent to, so `seen`
  // shows when the property changes between the events.
  auto record_base = [&](script::Vm&, std::optional<ObjId>, std::span<Value>) {
    seen.push_back(base_of(w, a));
    return script::NativeResult(Value());
  };
  for (const char* e : {"Actor.Detach", "Actor.Attach", "Actor.BaseChange"}) w.on(e, {.run = record_base});

  // With the last argument false, Attach is still sent to the new base but A gets no BaseChange.
  set_actor_base(w.vm(), a, b1, false);
  EXPECT_EQ(w.event_lines(), (Lines{"B1.Attach(A)"}));
  w.clear_events();
  set_actor_base(w.vm(), a, b2, true);
  EXPECT_EQ(w.event_lines(), (Lines{"B1.Detach(A)", "B2.Attach(A)", "A.BaseChange()"}));
  // One entry from the first call (Attach), three from the second. Detach still finds b1, so Base
  // is written between Detach and Attach.
  EXPECT_EQ(seen, (std::vector<std::optional<ObjId>>{b1, b1, b2, b2}));
  EXPECT_EQ(bone_of(w, a), "Hand");  // kept on a base that is not world geometry
  w.clear_events();
  set_actor_base(w.vm(), a, std::nullopt, true);
  EXPECT_EQ(w.event_lines(), (Lines{"B2.Detach(A)", "A.BaseChange()"}));
  EXPECT_EQ(bone_of(w, a), "None");

  const auto& log = w.vm().script_log;
  // Guards the iterator arithmetic below, which steps back three lines from the end.
  ASSERT_GE(log.size(), 3u);
  // One line per change, including the first, which was made without BaseChange.
  EXPECT_EQ((Lines{log.end() - 3, log.end()}),
            (Lines{"base: A (state ) None -> Some(\"B1\")", "base: A (state ) Some(\"B1\") -> Some(\"B2\")",
                   "base: A (state ) Some(\"B2\") -> None"}));
}

TEST(SetActorBase, WorldGeometryAndNoTagAndRepeats) {
  KitWorld w = testing::actor_kit();
  const ObjId a = w.add_actor("Thing", "A");
  const ObjId b1 = w.add_actor("Thing", "B1");
  const ObjId floor = w.add_actor("Thing", "Floor");
  // This flag makes an actor a special base: riders lose their bone name on it, and it is sent no
  // Attach.
  w.set(floor, "bWorldGeometry", Value::of_bool(true));
  const std::size_t log_before = w.vm().script_log.size();

  // Clearing without a base: only the bone name goes.
  w.set(a, "AttachmentBone", name_value(w, "Hand"));
  set_actor_base(w.vm(), a, std::nullopt, true);
  EXPECT_EQ(bone_of(w, a), "None");
  EXPECT_TRUE(w.event_lines().empty());

  set_actor_base(w.vm(), a, b1, false);
  w.set(a, "AttachmentBone", name_value(w, "Hand"));
  w.clear_events();
  set_actor_base(w.vm(), a, b1, true);  // the same base: silent, bone kept
  EXPECT_TRUE(w.event_lines().empty());
  EXPECT_EQ(bone_of(w, a), "Hand");

  // From b1 to world geometry with notify: Detach, no Attach, BaseChange.
  set_actor_base(w.vm(), a, floor, true);
  EXPECT_EQ(w.event_lines(), (Lines{"B1.Detach(A)", "A.BaseChange()"}));
  EXPECT_EQ(bone_of(w, a), "None");
  w.clear_events();
  w.set(a, "AttachmentBone", name_value(w, "Hand"));
  set_actor_base(w.vm(), a, floor, true);  // the same world-geometry base: the bone resets
  EXPECT_TRUE(w.event_lines().empty());
  EXPECT_EQ(bone_of(w, a), "None");

  // Four real and repeated base changes have happened by now, so an unchanged log size shows that
  // the missing tag is what silences it.
  EXPECT_EQ(w.vm().script_log.size(), log_before);  // AttachTag None logs nothing
}

TEST(SetActorBase, BoneAttachmentSurvivesOnlyForItsBase) {
  const struct {
    const char* what;
    bool same_base;
    bool kept;
  } cases[] = {{"same base", true, true}, {"other base", false, false}};
  for (const auto& c : cases) {
    KitWorld w = testing::actor_kit();
    const ObjId a = w.add_actor("Thing", "A");
    const ObjId b = w.add_actor("Thing", "B");
    const ObjId other = w.add_actor("Thing", "Other");
    // Entered directly, with b as the base it belongs to. The actor has no Base yet, so both cases
    // go through a real change.
    w.world().anim.bone_attachments[a] = {b, w.vm().db.intern_name("Hand")};
    set_actor_base(w.vm(), a, c.same_base ? b : other, false);
    EXPECT_EQ(w.world().anim.bone_attachments.contains(a), c.kept) << c.what;
  }
}

TEST(BasedActors, ListsRidersInActorOrder) {
  KitWorld w = testing::actor_kit();
  // The order of creation matters: r1 comes before r2, and the lists below must keep that order
  // whatever the order of attaching.
  const ObjId lift = w.add_actor("Thing", "Lift");
  const ObjId r1 = w.add_actor("Thing", "R1");
  const ObjId never = w.add_actor("Thing", "Never");
  const ObjId r2 = w.add_actor("Thing", "R2");
  w.set(lift, "Base", Value::of_object(lift));  // based on itself: not its own rider
  w.set(r2, "Base", Value::of_object(lift));

  EXPECT_TRUE(based_actors(w.vm(), never).empty());  // the first call fills the set
  // From here on the set of targets is kept up to date by set_actor_base and not by scanning
  // again.
  EXPECT_TRUE(w.world().base_targets_built);
  EXPECT_EQ(based_actors(w.vm(), lift), (std::vector<ObjId>{r2}));
  set_actor_base(w.vm(), r1, lift, false);  // attaches after r2, listed before it
  EXPECT_EQ(based_actors(w.vm(), lift), (std::vector<ObjId>{r1, r2}));

  // A Base written directly after the fill is not seen.
  w.set(r1, "Base", Value::of_object(never));
  // No call has recorded this actor as a base, so the answer is empty although r1 now names it.
  EXPECT_TRUE(based_actors(w.vm(), never).empty());
  // The scan itself sees it.
  EXPECT_EQ(collect_based_actors(w.vm(), w.world().actors, never,
                                 actor_property_slot(w.vm(), "Base")),
            (std::vector<ObjId>{r1}));
}

TEST(BaseChangeCheck, FollowsSixteenLinks) {
  KitWorld w = testing::actor_kit();
  const ObjId a = w.add_actor("Thing", "A");
  // A stands on chain[0], so chain[15] is 16 links away and is still found, while chain[16] is the
  // 17th and is not.
  const std::vector<ObjId> chain = base_chain(w, 17, std::nullopt);
  w.set(a, "Base", Value::of_object(chain[0]));
  EXPECT_TRUE(base_change_check(w.vm(), a, chain[0]));
  EXPECT_TRUE(base_change_check(w.vm(), a, chain[15]));
  EXPECT_FALSE(base_change_check(w.vm(), a, chain[16]));
  // From chain[10] the links run out at chain[16], whose Base is empty, so the search ends with
  // false before the limit.
  EXPECT_FALSE(base_change_check(w.vm(), chain[10], a));  // the chain ends
}

}  // namespace
}  // namespace qv7::world
