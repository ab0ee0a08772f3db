/*
 * Checks how a travel URL is split and what travel_to carries from one level to the next. The
 * fixture builds two maps, Room and Hall, loads Room and logs in a player with a pawn; tests then
 * change that level, travel, and inspect the new World, the travel state and the recorded events.
 * While the old level's bNextItems is set, its actors save first, the store exports next, and the
 * player's inventory chain is captured last, each step looking at the flag again. After the new
 * map's login the captured values are put on the new pawn. World state must be fetched again after
 * a travel, because old actors are destroyed and new ones may have the same names.
 */
#include "world/level/travel.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "script/vm.h"
#include "support/temp_dir.h"
#include "support/world_kit/level_kit.h"
#include "world/level/level_load.h"
#include "world/lib/property_access.h"
#include "world/lib/world.h"
#include "world/lib/world_access.h"
#include "world/save/save_slots.h"
#include "world/save/save_writer.h"

namespace qv7::world {
namespace {

using script::ObjId;
using script::Value;
using testing::CollisionMapWriter;
using testing::KitWorld;
using testing::ObjRef;
using T = testing::PropertyType;
using Lines = std::vector<std::string>;

// The name ends at the first ? or #, loses the blanks around it and then one .unr ending, so
// Hall.unr.unr keeps one. The ending counts in all lower or all upper case, not as .Unr. The
// options run from the first ? up to a # or the end, so a portal may stand on either side of them.
TEST(TravelUrl, MapNameAndOptions) {
  const struct {
    std::string_view url;
    std::string map;
    std::string_view options;
  } cases[] = {
      {"Hall.unr?load=3#East Door ", "Hall", "?load=3"},
      {"Hall.Unr", "Hall.Unr", ""},
      {"Hall.UNR?a=1?b=2", "Hall", "?a=1?b=2"},
      {"  Hall\t?x", "Hall", "?x"},
      {"Hall.unr.unr", "Hall.unr", ""},
      {".unr", "", ""},
      {"Hall#Door?Team=1", "Hall", "?Team=1"},
      {"?RESTART", "", "?RESTART"},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(travel_map_name(c.url), c.map) << c.url;
    EXPECT_EQ(travel_url_options(c.url), c.options) << c.url;
  }
}

// Two maps of the level kit, Room and Hall, over a game that logs in a
// player with a pawn; actors can travel (bTravel, Inventory) and Gear has
// travelling properties of every kind the capture treats apart.
class Travel : public ::testing::Test {
 protected:
  Travel() {
    // A reference into the level's own kit: classes and maps have to be added before kit.build()
    // below, as the world is made from what the kit holds then.
    testing::WorldKit& kit = level.parts.kit;
    kit.add_property(kit.actor, testing::kit_field("bTravel", T::Bool));
    kit.add_property(kit.actor, testing::kit_field("Inventory", T::Object, kit.actor));
    kit.add_event(kit.actor, "SavePersistentData");
    kit.add_property(kit.class_ref("LevelInfo"), testing::kit_field("bNextItems", T::Bool));
    kit.add_property(level.parts.pawn, {.name = "Health", .type = T::Int, .flags = testing::prop_flag::kTravel});
    const ObjRef gear = kit.add_class({.name = "Gear"});
    for (const char* name : {"Holder", "Skin", "Nothing"}) {
      // These are typed as plain objects, not actors, so that a test can point them at an actor,
      // at another object or at nothing.
      kit.add_property(gear, {.name = name, .type = T::Object, .flags = testing::prop_flag::kTravel, .ref = kit.object});
    }
    kit.add_property(gear, {.name = "Power", .type = T::Int, .flags = testing::prop_flag::kTravel});
    kit.add_property(gear, testing::kit_field("Untravelled", T::Int));
    const ObjRef store = kit.add_class({.name = "KitStore"});
    kit.add_event(store, "TravelExporting");
    for (const char* map_name : {"Room", "Hall"}) {
      CollisionMapWriter map(map_name);
      // Room sets bNextItems and Hall does not, so leaving Room captures items while leaving Hall
      // hands the earlier state on.
      map.actor("LevelInfo", "LevelInfo0", {map.bool_tag("bNextItems", std::string_view(map_name) == "Room")});
      map.actor("Thing", std::string(map_name) + "Thing", {});
      kit.add_file(map.file_path(), map.build());
    }
    w_.emplace(kit.build());
    // Runs at each level load, the first one included. It notes the portal and the options as one
    // line and makes a new controller and pawn linked both ways, with the same names each time.
    w().on("GameInfo.Login", {.run = [this](script::Vm&, std::optional<ObjId>, std::span<Value> args) {
                                logins.push_back(args[0].as_str() + "|" + args[1].as_str());
                                const ObjId pc = w().add_actor("PlayerController", "Player0");
                                const ObjId pawn = w().add_actor("Pawn", "Pawn0");
                                w().set(pc, "Pawn", Value::of_object(pawn));
                                w().set(pawn, "Controller", Value::of_object(pc));
                                return script::NativeResult(Value::of_object(pc));
                              }});
    config = testing::level_config({"DefaultGame=Engine.GameInfo"});
    const script::SResult<void> loaded = load_world(vm(), testing::kit_map(w(), "Room"), config);
    // A constructor cannot use the ASSERT macros, which return from the function, so a failed load
    // is reported this way.
    if (!loaded) ADD_FAILURE() << loaded.error().text();
  }

  KitWorld& w() { return *w_; }
  script::Vm& vm() { return w_->vm(); }
  // Looks the pawn up through the current World on each call, so after a travel it gives the new
  // level's pawn. It needs a logged-in player.
  ObjId pawn() { return *w().get(*world_of(vm()).player_controller, "Pawn").as_object(); }
  ObjId gear(std::string_view name, bool travels) {
    const ObjId g = w().add_actor("Gear", name);
    w().set(g, "bTravel", Value::of_bool(travels));
    return g;
  }
  void chain(std::vector<ObjId> objects) {
    // Links each object to the next and leaves the last one's Inventory as it was. The bound is i
    // + 1 < size because size() - 1 would wrap round on an empty list.
    for (std::size_t i = 0; i + 1 < objects.size(); ++i) {
      w().set(objects[i], "Inventory", Value::of_object(objects[i + 1]));
    }
  }
  std::string travel_err(std::string_view url, std::string* stderr_text = nullptr) {
    ::testing::internal::CaptureStderr();
    // The result is the new map's name or the error text, so comparing with "Hall" checks success
    // and shows the reason when it fails. Stderr is captured around the call because travel_to
    // writes its summary there.
    script::SResult<package::SharedPackage> result = travel_to(vm(), url);
    const std::string text = ::testing::internal::GetCapturedStderr();
    if (stderr_text) *stderr_text = text;
    if (!result) return result.error().text();
    return (*result)->name;
  }
  Lines events_named(std::initializer_list<std::string_view> events) {
    Lines out;
    for (const std::string& line : w().event_lines()) {
      for (const std::string_view event : events) {
        // The dot and the bracket make the whole event name match, so a longer name that merely
        // contains it is not counted. Lines keep the order in which they were recorded.
        if (line.find(std::string(".") + std::string(event) + "(") != std::string::npos) out.push_back(line);
      }
    }
    return out;
  }
  std::vector<std::string> player_names() {
    std::vector<std::string> names;
    for (const TravelPlayer& p : world_of(vm()).travel_state.players) names.push_back(p.name);
    return names;
  }

  testing::LevelKit level = testing::level_kit_parts();
  core::GameConfig config;
  Lines logins;

 private:
  std::optional<KitWorld> w_;
};

// Sword does not travel but sits between the pawn and Shield, so the walk must pass over it
// without ending there. The URL names a save slot that was not written: this leaves a log line and
// does not fail the travel.
TEST_F(Travel, CarriesThePlayersTravellingInventoryToTheNextLevel) {
  const ObjId sword = gear("Sword", false);
  const ObjId shield = gear("Shield", true);
  const ObjId skin = w().add_object("KitWorldInfo", "SkinTexture");
  w().set(shield, "Power", Value::of_int(5));
  w().set(shield, "Holder", Value::of_object(pawn()));
  w().set(shield, "Skin", Value::of_object(skin));
  w().set(shield, "Untravelled", Value::of_int(9));
  w().set(pawn(), "bTravel", Value::of_bool(true));
  w().set(pawn(), "Health", Value::of_int(42));
  chain({pawn(), sword, shield});
  const ObjId store = w().add_actor("KitStore", "Store0");
  w().set(*world_of(vm()).game, "PersistentStore", Value::of_object(store));
  // Taken after the store and the gear are added, so the list covers all actors that must save and
  // later be destroyed.
  const std::vector<ObjId> old_actors = world_of(vm()).actors;
  const ObjId old_pawn = pawn();
  const std::optional<ObjId> world_info = world_of(vm()).world_info;
  // A changed config has to survive the travel, while the error log starts empty in the new level.
  world_of(vm()).config.language = "changed";
  world_of(vm()).error_log.push_back("old error");
  w().clear_events();
  // The login for Room is already in the list, and only the one for Hall is to be checked.
  logins.clear();

  std::string err;
  EXPECT_EQ(travel_err("Hall.unr?load=3#East Door ", &err), "Hall");
  EXPECT_EQ(err,
            "travel to Hall.unr?load=3#East Door : restart false items true, 1 players\n"
            "  : Pawn Pawn0 (1 values)\n"
            "  : Gear Shield (3 values)\n");

  // Every actor saved before the store exported.
  Lines expected;
  for (const ObjId actor : old_actors) {
    expected.push_back(std::string(vm().db.name_text(vm().db.objects.at(actor).name)) + ".SavePersistentData()");
  }
  // The store is an actor too, so it has a SavePersistentData line above as well as this export,
  // which comes last.
  expected.push_back("Store0.TravelExporting()");
  EXPECT_EQ(events_named({"SavePersistentData", "TravelExporting"}), expected);

  const World& world = world_of(vm());
  EXPECT_EQ(world.map_package->name, "Hall");
  EXPECT_EQ(logins, (Lines{"East Door|?load=3"}));
  EXPECT_EQ(world.world_info, world_info);
  EXPECT_NE(pawn(), old_pawn);
  // Pawn0 in Hall is a new object, so 42 can only have come through the captured Health value.
  EXPECT_EQ(w().get(pawn(), "Health").as_int(), 42);
  EXPECT_EQ(world.config.language, "changed");
  EXPECT_TRUE(world.error_log.empty());
  for (const ObjId actor : old_actors) EXPECT_TRUE(vm().db.objects.at(actor).destroyed);
  EXPECT_EQ(vm().script_log.back(), "load: slot 3 cannot be read");

  ASSERT_EQ(world.travel_state.players.size(), 1u);
  const std::vector<TravelItem>& items = world.travel_state.players[0].items;
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].name, "Pawn0");
  EXPECT_EQ(items[0].values.at(0).first, "Health");
  EXPECT_EQ(items[0].values.at(0).second, TravelValue{Value::of_int(42)});
  // Skin names a non-actor object and is left out; Untravelled lacks the flag.
  ASSERT_EQ(items[1].values.size(), 3u);
  // A reference to an actor travels as its name, because the old object is destroyed with its
  // level.
  EXPECT_EQ(items[1].values[0], (std::pair<std::string, TravelValue>{"Holder", {TravelActorName{"Pawn0"}}}));
  // An empty reference is recorded as a value of its own and not left out as Skin is.
  EXPECT_EQ(items[1].values[1], (std::pair<std::string, TravelValue>{"Nothing", {Value::none_object()}}));
  EXPECT_EQ(items[1].values[2], (std::pair<std::string, TravelValue>{"Power", {Value::of_int(5)}}));
}

// The map is looked up before anything in the old level is touched, so a failure sends no save
// events and keeps the same World. The options and the portal must be empty too, or the next load
// would pick up those of the failed travel.
TEST_F(Travel, AMissingMapLeavesTheLevelRunning) {
  World* before = attached_world(vm());
  const std::vector<ObjId> actors = before->actors;
  w().clear_events();
  const std::string result = travel_err("Nowhere?load=1#Door");
  EXPECT_EQ(result.rfind("travel to Nowhere: ", 0), 0u) << result;
  EXPECT_EQ(attached_world(vm()), before);
  EXPECT_EQ(before->actors, actors);
  for (const ObjId actor : actors) EXPECT_FALSE(vm().db.objects.at(actor).destroyed);
  EXPECT_TRUE(w().event_lines().empty());
  EXPECT_EQ(take_travel_options(), "");
  EXPECT_EQ(take_travel_portal(), "");
}

TEST_F(Travel, WithoutNextItemsNothingIsSavedOrCaptured) {
  // The travel state goes over unchanged.
  w().set(*world_of(vm()).level_info, "bNextItems", Value::of_bool(false));
  w().set(pawn(), "bTravel", Value::of_bool(true));
  // An entry that this level did not capture. It must arrive as it is, and the pawn, though marked
  // to travel, must not be added.
  world_of(vm()).travel_state.players = {TravelPlayer{"Earlier", {}}};
  w().clear_events();
  std::string err;
  EXPECT_EQ(travel_err("Hall", &err), "Hall");
  EXPECT_EQ(err, "travel to Hall: restart false items false, 1 players\n");
  EXPECT_TRUE(events_named({"SavePersistentData", "TravelExporting"}).empty());
  EXPECT_EQ(player_names(), (Lines{"Earlier"}));
}

// bNextItems is read again after the actors have saved. The handler clears it during that step, so
// neither the export nor the capture follows, and the summary reports items false and 0 players.
TEST_F(Travel, ASaveHandlerThatClearsNextItemsStopsTheLaterSteps) {
  const ObjId store = w().add_actor("KitStore", "Store0");
  w().set(*world_of(vm()).game, "PersistentStore", Value::of_object(store));
  w().set(pawn(), "bTravel", Value::of_bool(true));
  const ObjId level_info = *world_of(vm()).level_info;
  w().on("Actor.SavePersistentData", {.run = [&](script::Vm&, std::optional<ObjId>, std::span<Value>) {
           w().set(level_info, "bNextItems", Value::of_bool(false));
           return script::NativeResult(Value());
         }});
  std::string err;
  EXPECT_EQ(travel_err("Hall", &err), "Hall");
  EXPECT_EQ(err, "travel to Hall: restart false items false, 0 players\n");
  EXPECT_TRUE(events_named({"TravelExporting"}).empty());
}

TEST_F(Travel, TheChainIsCutAfter256Objects) {
  // The pawn's inventory leads back to itself: the walk stops by count.
  w().set(pawn(), "bTravel", Value::of_bool(true));
  w().set(pawn(), "Inventory", Value::of_object(pawn()));
  EXPECT_EQ(travel_err("Hall"), "Hall");
  ASSERT_EQ(world_of(vm()).travel_state.players.size(), 1u);
  // The same pawn is captured 256 times over: the limit counts steps and does not look for
  // repeats.
  EXPECT_EQ(world_of(vm()).travel_state.players[0].items.size(), kMaxTravelChain);
}

// The player's earlier entry stands first and has no items. Capturing removes it and adds a new
// one with the pawn after Other, so the player is never listed twice.
TEST_F(Travel, ASecondTravelRefilesThePlayerAtTheEnd) {
  world_of(vm()).travel_state.players = {TravelPlayer{"", {}}, TravelPlayer{"Other", {}}};
  w().set(pawn(), "bTravel", Value::of_bool(true));
  EXPECT_EQ(travel_err("Hall"), "Hall");
  EXPECT_EQ(player_names(), (Lines{"Other", ""}));
  EXPECT_EQ(world_of(vm()).travel_state.players[1].items.size(), 1u);

  // Hall has bNextItems false: going back hands the state over as it is.
  EXPECT_EQ(travel_err("Room"), "Room");
  EXPECT_EQ(player_names(), (Lines{"Other", ""}));
}

TEST_F(Travel, ALoadOptionAppliesTheSlotToTheNewLevel) {
  testing::TempDir dir;
  // The slot files are written and read under this root, so the test keeps to its own folder.
  w().packages().root = dir.path();
  const ObjId thing = w().add_actor("Thing", "Spawned0");
  w().set(thing, "Label", Value::of_str("saved"));
  world_of(vm()).clock = 12.5f;
  ASSERT_TRUE(write_save_game(vm(), 2));

  // Travelling to the same map still makes a new level. Spawned0 is not part of Room's file, so
  // finding it again under a new id, with its label and the clock at 12.5, shows that the slot was
  // applied.
  EXPECT_EQ(travel_err("Room?load=2"), "Room");
  const World& world = world_of(vm());
  EXPECT_TRUE(world.loaded_from_save);
  EXPECT_EQ(world.clock, 12.5f);
  std::optional<ObjId> again;
  for (const ObjId actor : world.actors) {
    if (vm().db.name_text(vm().db.objects.at(actor).name) == "Spawned0") again = actor;
  }
  ASSERT_TRUE(again);
  EXPECT_NE(*again, thing);
  EXPECT_EQ(w().get(*again, "Label").as_str(), "saved");
}

// The cap on save slots is the run's: the slots written before a travel
// still count in the next level.
TEST_F(Travel, TheSaveSlotsWrittenStayCountedInTheNextLevel) {
  ASSERT_TRUE(claim_save_slot(vm(), 7));
  EXPECT_EQ(travel_err("Hall"), "Hall");
  EXPECT_EQ(world_of(vm()).save_slots_written, (std::unordered_set<std::int32_t>{7}));
}

// Taking the request also clears it, so one request cannot lead to two travels.
TEST_F(Travel, TakePendingTravelEmptiesTheRequest) {
  EXPECT_EQ(take_pending_travel(vm()), std::nullopt);
  world_of(vm()).pending_travel = "Hall#Door";
  EXPECT_EQ(take_pending_travel(vm()), "Hall#Door");
  EXPECT_EQ(world_of(vm()).pending_travel, std::nullopt);
}

}  // namespace
}  // namespace qv7::world
