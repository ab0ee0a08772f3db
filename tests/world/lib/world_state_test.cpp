/*
 * Exercises what a script VM reaches through its attached World, plus the values handed over on
 * travel. The attachment tests follow ownership: a World moves into the VM's slot, is found again
 * by address, and moves out on detach. The travel setters and takers have no world argument, so
 * each test takes back what it set and leaves nothing for the next. The last test runs one script
 * twice, without and with a World, to show how far a failing native call reaches.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "script/vm_access.h"
#include "support/world_kit/world_kit.h"
#include "world/lib/movies.h"
#include "world/lib/property_access.h"
#include "world/lib/world.h"
#include "world/lib/world_access.h"

namespace qv7::world {
namespace {

using script::ObjId;
using script::Value;
using testing::KitWorld;
using testing::WorldKit;
using T = testing::PropertyType;

TEST(WorldAttachment, AttachReleasesThePreviousWorldAndDetachEmptiesTheSlot) {
  KitWorld w = WorldKit().build();
  script::Vm& vm = w.vm();
  // The package stands for anything the old World owns.
  auto marker = std::make_shared<const package::Package>();
  // Watches without owning. Once the marker is moved into the World, that World holds the only
  // strong reference, so expiry proves the World itself was destroyed.
  const std::weak_ptr<const package::Package> watched = marker;
  w.world().map_package = std::move(marker);

  auto next = std::make_unique<World>();
  // Read before the move, which leaves next null.
  World* next_address = next.get();
  attach_world(vm, std::move(next));
  EXPECT_TRUE(watched.expired());
  EXPECT_EQ(&world_of(vm), next_address);

  std::unique_ptr<World> taken = detach_world(vm);
  EXPECT_EQ(taken.get(), next_address);
  // attached_world answers null for an empty slot, where world_of ends the process.
  EXPECT_EQ(attached_world(vm), nullptr);
  EXPECT_TRUE(vm.host.empty());
  EXPECT_EQ(detach_world(vm), nullptr);
}

TEST(WorldAttachment, WorldOfStopsWithoutAWorld) {
  KitWorld w = WorldKit().build();
  (void)w.detach_world();
  // The statement runs in a child process, so its abort does not end the test run; the text is
  // matched against what the child writes to stderr.
  EXPECT_DEATH((void)world_of(w.vm()), "no world loaded");
}

TEST(WorldLogs, ErrorLogDropsLinesPastItsCapAndTheUncappedAppendDoesNot) {
  World world;
  for (int i = 0; i < 1001; ++i) append_error_log(world, "line " + std::to_string(i));
  ASSERT_EQ(world.error_log.size(), kErrorLogCap);
  EXPECT_EQ(world.error_log.back(), "line 999");

  KitWorld w = WorldKit().build();
  script::Vm& vm = w.vm();
  // Filled exactly to the cap, so the very next capped push is the first to be dropped.
  vm.script_log.assign(script::Vm::kScriptLogCap, "old");
  script::push_script_log(vm, "dropped");
  script::push_script_log_uncapped(vm, "engine: kept");
  ASSERT_EQ(vm.script_log.size(), script::Vm::kScriptLogCap + 1);
  EXPECT_EQ(vm.script_log.back(), "engine: kept");
}

TEST(TravelHandOver, EachValueIsEmptyAfterItsTake) {
  set_travel_options("?load=3");
  set_travel_portal("Hall.unr?load=3#East Door ");
  set_carried_world_info(ObjId{42});
  EXPECT_EQ(take_travel_options(), "?load=3");
  EXPECT_EQ(take_travel_portal(), "East Door");
  EXPECT_EQ(take_carried_world_info(), ObjId{42});
  EXPECT_EQ(take_travel_options(), "");
  EXPECT_EQ(take_travel_portal(), "");
  EXPECT_EQ(take_carried_world_info(), std::nullopt);
}

TEST(TravelHandOver, PortalIsTheTrimmedTextAfterTheFirstHash) {
  // Only the ends are trimmed, and nothing after the first hash is parsed: "Hall#a#b" keeps its
  // second hash and "#?load=1" yields "?load=1" as the portal. A missing hash gives the same empty
  // text as a hash with nothing behind it.
  const struct {
    const char* url;
    const char* portal;
  } cases[] = {
      {"Hall", ""},
      {"Hall#", ""},
      {"Hall# East Door\t", "East Door"},
      {"Hall#a#b", "a#b"},
      {"Hall#\xC2\xA0 x \xE3\x80\x80", "x"},  // no-break and ideographic spaces
      {"#?load=1", "?load=1"},
  };
  for (const auto& c : cases) {
    set_travel_portal(c.url);
    EXPECT_EQ(take_travel_portal(), c.portal) << c.url;
  }
}

TEST(TravelHandOver, CloneSharesNothing) {
  // Covers both kinds of payload, an actor name and a script Value, with a string nested in an
  // array to test the depth of the copy.
  TravelItem item{
      .name = "Sword0",
      .values = {{"Owner", TravelValue{TravelActorName{"Pawn3"}}},
                 {"Label", TravelValue{Value::of_str("sharp")}},
                 {"Marks", TravelValue{Value::of_array({Value::of_int(1), Value::of_str("two")})}},
                 {"Offset", TravelValue{Value::vector(1, 2, 3)}}},
      .class_entry = 7};
  TravelState original{.players = {{.name = "", .items = {item}}}};
  const TravelState copy = clone_travel_state(original);
  EXPECT_EQ(copy, original);
  EXPECT_EQ(copy.players[0].items[0].values[0].second.tag(), TravelValue::kActorNameTag);
  EXPECT_EQ(copy.players[0].items[0].values[1].second.tag(),
            static_cast<std::uint8_t>(script::ValueTag::Str));

  // Edited in place after the clone: storage shared at any of these levels would make the copy
  // show "Pawn9", "dull" or "three".
  auto& values = original.players[0].items[0].values;
  std::get<TravelActorName>(values[0].second.payload).name = "Pawn9";
  std::get<Value>(values[1].second.payload).as_str_mut() = "dull";
  std::get<Value>(values[2].second.payload).as_array_mut()[1].as_str_mut() = "three";
  EXPECT_FALSE(copy == original);
  EXPECT_EQ(std::get<TravelActorName>(copy.players[0].items[0].values[0].second.payload).name,
            "Pawn3");
  EXPECT_EQ(std::get<Value>(copy.players[0].items[0].values[1].second.payload).as_str(), "sharp");
  EXPECT_EQ(
      std::get<Value>(copy.players[0].items[0].values[2].second.payload).as_array()[1].as_str(),
      "two");
}

// A script function that plays a movie and then records that it went on.
KitWorld movie_caller_world() {
  WorldKit kit;
  const testing::ObjRef movie = kit.add_class({.name = "Movie", .super = kit.object});
  testing::add_native(kit.engine, movie,
                      {"Play", 0, 0, {testing::param("File", T::Str)}, std::nullopt});
  kit.add_event(movie, "After");
  // Start's body is Play("intro.bik"), then After(), then a return, so a recorded After proves
  // that Play came back normally.
  testing::BytecodeAssembler a = kit.assembler();
  a.virtual_call("Play").params(
      {[](testing::BytecodeAssembler& s) { s.string_const("intro.bik"); }});
  a.virtual_call("After").end_parms();
  a.return_nothing();
  kit.add_function(movie, {.name = "Start", .script = a.finish()});
  KitWorld w = kit.build();
  register_movie_natives(w.vm());
  return w;
}

TEST(NoWorld, AWorldNativeFailsItsCallAndTheProgramGoesOn) {
  KitWorld w = movie_caller_world();
  script::Vm& vm = w.vm();
  const ObjId movie = w.add_object("Movie", "Movie0");
  (void)w.detach_world();

  const std::size_t log_before = vm.script_log.size();
  // The failure stays inside the VM: the caller gets Empty, and the reason is found only in the
  // script log.
  EXPECT_TRUE(call_event(vm, movie, "Start").is(script::ValueTag::Empty));
  const std::vector<std::string> lines(
      vm.script_log.begin() + static_cast<std::ptrdiff_t>(log_before), vm.script_log.end());
  // Play logs its file name before it needs the World, so that line comes ahead of the failure,
  // which names the object and the function that made the call.
  EXPECT_EQ(lines, (std::vector<std::string>{"movie: not played (no video decoder yet): intro.bik",
                                             "Movie0 Start: no world loaded"}));
  EXPECT_TRUE(w.events().empty());  // the failed call stopped before After

  // With a World the same call runs through.
  w.attach_fresh_world();
  (void)call_event(vm, movie, "Start");
  EXPECT_EQ(w.event_lines(), (std::vector<std::string>{"Movie0.After()"}));
  // One entry for two calls of Start: only the call with a World recorded the movie's end.
  EXPECT_EQ(w.world().movie_ended, (std::vector<ObjId>{movie}));
}

}  // namespace
}  // namespace qv7::world
