/*
 * Exercises level loading end to end: a test writes a small map, loads it into a kit world and
 * compares the recorded script events, object properties and world fields with what start-up
 * should produce. The usual order is to add actors to the map, build the world, install event
 * answers on it, then load. The travel options, portal and carried world info are set through
 * functions that take no vm, so they live outside the world and pass from one load to the next
 * unless taken. Further tests load a map without a Level export and a generated level that is also
 * ticked.
 */
#include "world/level/level_load.h"
#include "world/level/tick_world.h"

#include "level_golden.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "script/objects.h"
#include "script/vm.h"
#include "support/scoped_env.h"
#include "support/world_kit/level_kit.h"
#include "world/lib/property_access.h"
#include "world/lib/world.h"
#include "world/lib/world_access.h"

namespace qv7::world {
namespace {

using script::ObjId;
using script::Value;
using testing::CollisionMapWriter;
using testing::EventAction;
using testing::KitWorld;
using testing::ObjRef;
using Lines = std::vector<std::string>;

constexpr std::uint32_t kMapFlags = 0x00070004;

// The configuration of a game that logs a player in and opens menus.
const std::vector<std::string> kFullGame = {
    "DefaultGame=Engine.GameInfo", "WorldInfo=Engine.KitWorldInfo", "Console=Engine.Console",
    "GUIController=Engine.GUIController"};

// A level kit, a map written by the test, and the load of that map.
class LevelLoad {
 public:
  // The name given here decides which file the kit gets and which package load() and object() look
  // up, so a test that depends on the map's name passes its own.
  explicit LevelLoad(std::string map_name = "Room") : map(std::move(map_name)) {}

  // Kit parts and map contents are inputs of build(); changing them afterwards does not reach a
  // world that is already built.
  testing::LevelKit level = testing::level_kit_parts();
  CollisionMapWriter map;

  // Turns the map written so far into a kit file and builds the world from it. It has to run
  // before w(), vm() or load(), which dereference world_ while it would still be empty. A second
  // call would destroy the earlier world and leave references to it dangling.
  KitWorld& build() {
    level.parts.kit.add_file(map.file_path(), map.build());
    world_.emplace(level.parts.kit.build());
    return *world_;
  }
  KitWorld& w() { return *world_; }
  script::Vm& vm() { return world_->vm(); }

  // Login answers a new PlayerController possessing a new Pawn.
  void log_in_with_pawn() {
    // Needs a built world, because the answers are installed on it. Without this call a Login
    // yields no object, which the missing-pieces test uses on purpose.
    testing::answer_login_with_pawn(w());
    // The first argument is the class path asked for: "Engine.GUIController" gets an object named
    // Gui0, and any other path gets Console0. The lambda holds this, so the LevelLoad must stay in
    // place for as long as the world can raise events.
    w().on("InteractionMaster.AddInteraction",
           {.run = [this](script::Vm&, std::optional<ObjId>, std::span<Value> args) {
             const bool gui = args[0].as_str() == "Engine.GUIController";
             return script::NativeResult(
                 Value::of_object(w().add_object(gui ? "GUIController" : "Console", gui ? "Gui0" : "Console0")));
           }});
    // The answered call is still recorded, which is how the start menu test can read its arguments
    // afterwards.
    w().on("GUIController.OpenMenu", {.result = Value::of_bool(true)});
  }

  // Without a travel argument the load is a fresh one. A TravelState, even an empty one, makes it
  // a travel and changes what start-up does.
  script::SResult<void> load(const std::vector<std::string>& config,
                             std::optional<TravelState> travel = std::nullopt) {
    return load_level(vm(), testing::kit_map(w(), map.package_name()), testing::level_config(config),
                      std::move(travel));
  }

  // Follows the world's player controller to its Pawn. Both optionals are dereferenced unchecked,
  // so this is for use after a load in which Login answered with a pawn.
  ObjId pawn() {
    const Value value = w().get(*world_of(vm()).player_controller, "Pawn");
    return *value.as_object();
  }
  // The writer's references count exports from 1 while the database indexes them from 0, so
  // reference 3 is export index 2.
  ObjId object(ObjRef ref) {
    return vm().db.object_for_export(*testing::kit_map(w(), map.package_name()), static_cast<std::size_t>(ref - 1));
  }
  // An empty id becomes "none", so an expectation can state absence as plain text next to real
  // names.
  std::string name_of(std::optional<ObjId> id) { return id ? script::object_name(vm().db, *id) : "none"; }
  // Gives the value with its type, such as Int(5), Str("Mine") or Object(None), while a set object
  // reference appears as the bare object name. Expected strings have to follow that form.
  std::string shown(ObjId object, std::string_view property) {
    return testing::show_value(vm(), w().get(object, property));
  }
  // Searching for the dot, the event name and the opening bracket together keeps similar names
  // apart: "Login" finds ".Login(" but passes over ".PostLogin(".
  Lines event_lines_of(std::string_view event) {
    Lines out;
    for (const std::string& line : w().event_lines()) {
      if (line.find(std::string(".") + std::string(event) + "(") != std::string::npos) out.push_back(line);
    }
    return out;
  }

 private:
  // Empty until build(), since the world can be made only once the map is complete.
  std::optional<KitWorld> world_;
};

// Folds success and failure into one string, so a failed comparison with "ok" prints the load's
// own error message.
std::string error_text(const script::SResult<void>& result) { return result.ok() ? "ok" : result.error().text(); }

TEST(LevelLoad, WithoutAnActorClassFailsBeforeAnythingChanges) {
  testing::MemoryVm bare = testing::memory_vm({});
  // Counted before the load, so that natives registered by a load that then fails would show up as
  // a difference.
  const std::size_t natives = bare.vm->plain_natives.size();
  set_travel_options("?Difficulty=2");
  set_travel_portal("Entry#Door");
  const script::SResult<void> loaded =
      load_world(*bare.vm, nullptr, testing::level_config({"DefaultGame=Engine.GameInfo"}));
  EXPECT_EQ(error_text(loaded), "no Actor class");
  EXPECT_EQ(bare.vm->plain_natives.size(), natives);
  EXPECT_FALSE(bare.vm->count_missing_natives);
  EXPECT_EQ(attached_world(*bare.vm), nullptr);
  // Both carries were filled before the load, so empty results mean that even this failing load
  // consumed them and a later load cannot pick them up.
  EXPECT_EQ(take_travel_options(), "");
  EXPECT_EQ(take_travel_portal(), "");
}

// Two level actors with a game that logs a player in: the whole start-up
// in the order the game's script sees it.
TEST(LevelLoad, TwoActorMapStartsUpInOrder) {
  LevelLoad t;
  t.map.actor("LevelInfo", "LevelInfo0", {});
  const ObjRef a = t.map.actor("Thing", "A", {t.map.object_tag("Mesh", t.map.plain("Object", "AMesh"))});
  const ObjRef b = t.map.actor("Thing", "B", {});
  t.build();
  t.log_in_with_pawn();
  std::vector<std::string> startup;
  for (const char* event : {"Actor.FilterForCurrentGameState", "Actor.PreBeginPlay", "Actor.SetInitialState",
                            "Actor.RestorePersistentData"}) {
    // The events are raised on several actors, and the name check keeps the ones on A, giving one
    // row per event. Reading bStartup dereferences level_info, so the load must have set it before
    // the first of these events.
    t.w().on(event, {.run = [&t, &startup, event](script::Vm& vm, std::optional<ObjId> self, std::span<Value>) {
               if (self && vm.db.name_text(vm.db.objects.at(*self).name) == "A") {
                 const std::optional<ObjId> info = world_of(vm).level_info;
                 startup.push_back(std::string(event) + " " + t.shown(*info, "bStartup"));
               }
               return script::NativeResult(Value());
             }});
  }

  ASSERT_EQ(error_text(t.load(kFullGame)), "ok");
  // Compares the complete event sequence with the golden file, so an added, dropped or reordered
  // script call fails here even if the checks below still pass.
  expect_golden_lines(t.w().event_lines(), "two_actor_load.txt");
  // Pins the window in which bStartup is true: it is still false while actors are filtered, true
  // for PreBeginPlay and SetInitialState, and false again by RestorePersistentData.
  EXPECT_EQ(startup, (Lines{"Actor.FilterForCurrentGameState Bool(false)", "Actor.PreBeginPlay Bool(true)",
                            "Actor.SetInitialState Bool(true)", "Actor.RestorePersistentData Bool(false)"}));
  World& world = world_of(t.vm());
  EXPECT_TRUE(t.vm().count_missing_natives);
  EXPECT_EQ(t.name_of(world.player_controller), "Player0");
  EXPECT_EQ(t.name_of(world.world_info), "WorldInfo");
  EXPECT_EQ(t.name_of(world.gui_controller), "Gui0");
  // This id is the player controller itself; the check below is that its Player property refers to
  // the object named Viewport.
  const ObjId viewport = *world.player_controller;
  EXPECT_EQ(t.shown(viewport, "Player"), "Viewport");
  (void)a;
  (void)b;
}

TEST(LevelLoad, WithoutALevelExportTheGameStillLogsIn) {
  LevelLoad t;
  t.build();
  // A map of one loose actor and no Level export.
  testing::ScriptPackageWriter loose;
  // Written with the plain package writer, so the actor is an export of the map but no Level lists
  // it.
  loose.add_object(loose.import_class("Engine", "Thing"), 0, "Loose", {}, kMapFlags);
  testing::LevelKit level = testing::level_kit_parts();
  level.parts.kit.add_file("Maps/Loose.unr", loose.build().bytes);
  KitWorld w = level.parts.kit.build();
  ASSERT_EQ(error_text(load_world(w.vm(), testing::kit_map(w, "Loose"), testing::level_config(kFullGame))), "ok");
  World& world = world_of(w.vm());
  EXPECT_FALSE(world.level_info);
  EXPECT_TRUE(world.world_info);
  ASSERT_TRUE(world.game);
  Lines lines;
  // Cuts a line at its opening bracket, leaving "object.event", so that calls can be counted
  // whatever their arguments were.
  for (const std::string& line : w.event_lines()) lines.push_back(line.substr(0, line.find('(')));
  const std::string game = script::object_name(w.vm().db, *world.game);
  // With no LevelInfo the InitGame call is left out, yet Login still runs exactly once.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), game + ".InitGame"), 0);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), game + ".Login"), 1);
  // Being exported is not enough to join the world: the loose object must not appear among the
  // actors.
  for (const ObjId actor : world.actors) EXPECT_NE(script::object_name(w.vm().db, actor), "Loose");
}

TEST(LevelLoad, ALaterLevelExportReplacesTheActorList) {
  LevelLoad t;
  const ObjRef a = t.map.actor("Thing", "A", {});
  const ObjRef b = t.map.actor("Thing", "B", {});
  // The second list names B alone, so A remains an export of the package without being part of the
  // level.
  t.map.later_level("SecondLevel", {b});
  t.build();
  ASSERT_EQ(error_text(t.load({})), "ok");
  // Only the later list's actors are loaded; the default physics volume the
  // begin-play passes spawn follows them.
  const std::vector<ObjId>& actors = world_of(t.vm()).actors;
  ASSERT_FALSE(actors.empty());
  EXPECT_EQ(actors.front(), t.object(b));
  EXPECT_EQ(std::count(actors.begin(), actors.end(), t.object(a)), 0);
  // The same rule seen through events: B begins play exactly once and A not at all, so the
  // replaced list leaves no trace in start-up.
  const Lines begun = t.event_lines_of("PreBeginPlay");
  EXPECT_EQ(std::count(begun.begin(), begun.end(), "B.PreBeginPlay()"), 1);
  EXPECT_EQ(std::count(begun.begin(), begun.end(), "A.PreBeginPlay()"), 0);
}

TEST(LevelLoad, AVolumeOutsideTheActorListGivesWayToTheDefault) {
  LevelLoad t;
  const ObjRef outside = t.map.actor("PhysicsVolume", "Outside", {});
  const ObjRef inside = t.map.actor("PhysicsVolume", "Inside", {});
  const ObjRef kept = t.map.actor("Thing", "Kept", {t.map.object_tag("PhysicsVolume", inside)});
  const ObjRef moved = t.map.actor("Thing", "Moved", {t.map.object_tag("PhysicsVolume", outside)});
  const ObjRef unset = t.map.actor("Thing", "Unset", {});
  // Outside is left off this list while Moved still refers to it, which sets up the dangling case;
  // Inside is listed, so the reference from Kept stays valid.
  t.map.later_level("SecondLevel", {inside, kept, moved, unset});
  t.build();
  ASSERT_EQ(error_text(t.load({})), "ok");
  EXPECT_EQ(t.shown(t.object(kept), "PhysicsVolume"), "Inside");
  const std::string fallback = t.shown(t.object(moved), "PhysicsVolume");
  // A reverse search limited to position 0 is a prefix test, so whatever follows the class name in
  // the spawned volume's name does not matter. The full name is then reused to show that Unset
  // shares the very same volume.
  EXPECT_EQ(fallback.rfind("DefaultPhysicsVolume", 0), 0u) << fallback;
  EXPECT_EQ(t.shown(t.object(unset), "PhysicsVolume"), fallback);
}

TEST(LevelLoad, TagsBecomeLabelsOfActorsWithoutOne) {
  LevelLoad t;
  // Three cases side by side: an empty Label takes the Tag text, so Door ends up as "Door1"; a
  // filled Label wins over its Tag; and with neither a Tag nor a Label the result stays empty.
  const ObjRef door = t.map.actor("Thing", "Door", {t.map.name_tag("Tag", "Door1"), t.map.str_tag("Label", "")});
  const ObjRef kept = t.map.actor("Thing", "Kept", {t.map.name_tag("Tag", "Door2"), t.map.str_tag("Label", "Mine")});
  const ObjRef bare = t.map.actor("Thing", "Bare", {});
  t.build();
  ASSERT_EQ(error_text(t.load({})), "ok");
  EXPECT_EQ(t.shown(t.object(door), "Label"), "Str(\"Door1\")");
  EXPECT_EQ(t.shown(t.object(kept), "Label"), "Str(\"Mine\")");
  EXPECT_EQ(t.shown(t.object(bare), "Label"), "Str(\"\")");
}

TEST(LevelLoad, AttachTagsTakeTheFirstMatchByTagOrName) {
  struct Case {
    bool name_first;  // the actor named Lift comes before the one tagged Lift
    const char* base;
  };
  for (const Case c : {Case{true, "Lift"}, Case{false, "Tagged"}}) {
    LevelLoad t;
    // The rider carries the tag it looks for and stands first in the list, so a search that did
    // not skip the rider itself would attach it to itself.
    const ObjRef rider = t.map.actor("Thing", "Rider", {t.map.name_tag("AttachTag", "Lift"), t.map.name_tag("Tag", "Lift")});
    if (c.name_first) t.map.actor("Thing", "Lift", {});
    t.map.actor("Thing", "Tagged", {t.map.name_tag("Tag", "Lift")});
    if (!c.name_first) t.map.actor("Thing", "Lift", {});
    const ObjRef loner = t.map.actor("Thing", "Loner", {t.map.name_tag("AttachTag", "Nothing")});
    t.build();
    ASSERT_EQ(error_text(t.load({})), "ok");
    // Tag and name matches have equal rank and list order decides: with the actor named Lift ahead
    // of Tagged the base is Lift, and with the two swapped it is Tagged.
    EXPECT_EQ(t.shown(t.object(rider), "Base"), c.base) << c.name_first;
    // An AttachTag that matches nothing is no error; the actor is left without a base and the load
    // still succeeds.
    EXPECT_EQ(t.shown(t.object(loner), "Base"), "Object(None)");
  }
}

TEST(LevelLoad, TheStartSpotIsSearchedOnlyOnAFreshLoad) {
  for (const bool travelled : {false, true}) {
    LevelLoad t;
    t.map.actor("LevelInfo", "LevelInfo0", {});
    t.map.actor("SmartStart", "Start", {t.map.str_tag("PreviousLevelName", "Hall")});
    t.build();
    t.log_in_with_pawn();
    // The TravelState passed here has no players, so the two runs differ only in whether a travel
    // is present at all.
    ASSERT_EQ(error_text(t.load(kFullGame, travelled ? std::optional<TravelState>(TravelState{}) : std::nullopt)),
              "ok");
    const ObjId pawn = t.pawn();
    // The start spot's "Hall" reaches the pawn when the spot is searched for. After a travel the
    // pawn keeps its empty value.
    EXPECT_EQ(t.shown(pawn, "PreviousLevelName"), travelled ? "Str(\"\")" : "Str(\"Hall\")");
  }
}

TEST(LevelLoad, TheStartMenuComesFromTheSwitchOrTheLocalMap) {
  struct Case {
    std::optional<const char*> menu_switch;
    const char* local_map;
    const char* map_name;
    std::optional<const char*> opened;
  };
  // The map name matches LocalMap without regard to case once ".unr" is removed, even when it is
  // doubled, so "Entry.unr" fits map "entry". The ending itself is case-sensitive: "Entry.UNR"
  // does not fit "Entry". The last row has no matching map, so its menu can come from the switch
  // alone.
  const Case cases[] = {
      {std::nullopt, "Entry.unr", "entry", "QGame.QVPageFrontend"},
      {std::nullopt, "Entry.unr.unr", "Entry", "QGame.QVPageFrontend"},
      {std::nullopt, "Entry.unr", "Other", std::nullopt},
      {std::nullopt, "Entry.UNR", "Entry", std::nullopt},
      {"Game.OwnMenu", "Entry.unr", "Other", "Game.OwnMenu"},
  };
  for (const Case& c : cases) {
    // Has to be in place before the load and lasts for one pass of the loop, so a row's switch
    // does not carry over into the next.
    testing::ScopedEnv menu(std::string(kMenuSwitch),
                            c.menu_switch ? std::optional<std::string>(*c.menu_switch) : std::nullopt);
    LevelLoad t(c.map_name);
    t.map.actor("LevelInfo", "LevelInfo0", {});
    t.build();
    t.log_in_with_pawn();
    std::vector<std::string> config = kFullGame;
    // The section header must come before LocalMap; without it the key would fall under the
    // section of the lines already in the list.
    config.push_back("[URL]");
    config.push_back(std::string("LocalMap=") + c.local_map);
    ASSERT_EQ(error_text(t.load(config)), "ok");
    const Lines opened = t.event_lines_of("OpenMenu");
    // Comparing the whole list also catches a menu opened twice, and the rows without a menu
    // require that OpenMenu was not called at all.
    EXPECT_EQ(opened, c.opened ? Lines{"Gui0.OpenMenu(Str(\"" + std::string(*c.opened) + "\"), Str(\"\"), Str(\"\"))"} : Lines{})
        << c.local_map << " " << c.map_name;
  }
}

// Items filed under another player's name still come back to this pawn:
// Lamp and Rope are spawned, Body is the pawn itself, Ghost (not an actor
// class) is dropped; Lamp's Partner names Rope across the travel; a
// captured ActorName with no restored item of that name leaves its
// property alone. The store, spawned on a travel with a world info, hears
// TravelPostAccept first.
TEST(LevelLoad, TravelledItemsAreRestoredAndAcceptedLastFirst) {
  LevelLoad t;
  t.map.actor("LevelInfo", "LevelInfo0", {});
  t.build();
  t.log_in_with_pawn();
  const script::EntryIndex inventory = t.w().cls("Inventory");
  const script::EntryIndex pawn_class = t.w().cls("Pawn");
  const script::EntryIndex not_an_actor = t.w().cls("KitWorldInfo");
  TravelState travel;
  // Lamp comes before the Rope that its Partner names, so the link can be filled in only after
  // later items exist as well. "Gone" matches no item, which covers the unresolved case.
  travel.players.push_back({.name = "SomeoneElse",
                            .items = {
                                {.name = "Lamp",
                                 .values = {{"Charge", {Value::of_int(5)}},
                                            {"Partner", {TravelActorName{"Rope"}}}},
                                 .class_entry = inventory},
                                {.name = "Rope",
                                 .values = {{"Partner", {TravelActorName{"Gone"}}}},
                                 .class_entry = inventory},
                                {.name = "Body", .values = {{"LifeSpan", {Value::of_float(3.0f)}}}, .class_entry = pawn_class},
                                {.name = "Ghost", .values = {}, .class_entry = not_an_actor},
                            }});
  // A further player entry without items, which must add nothing to the accept calls checked
  // below.
  travel.players.push_back({.name = "Third", .items = {}});
  ASSERT_EQ(error_text(t.load(kFullGame, travel)), "ok");

  const ObjId pawn = t.pawn();
  std::vector<ObjId> spawned;
  for (const ObjId actor : world_of(t.vm()).actors) {
    // Picks out the restored inventory by exact class. The order of the actor list puts Lamp
    // before Rope, as the Charge of 5 on the first one confirms.
    if (script::class_of_object(t.vm().db.objects, actor) == inventory) spawned.push_back(actor);
  }
  ASSERT_EQ(spawned.size(), 2u);
  const std::string lamp = t.name_of(spawned[0]), rope = t.name_of(spawned[1]), ghost_pawn = t.name_of(pawn);
  EXPECT_EQ(t.shown(spawned[0], "Charge"), "Int(5)");
  EXPECT_EQ(t.shown(spawned[0], "Partner"), rope);
  EXPECT_EQ(t.shown(spawned[1], "Partner"), "Object(None)");
  EXPECT_EQ(t.shown(spawned[0], "Owner"), ghost_pawn);
  // Body was applied to the pawn that Login had already made, so its captured LifeSpan appears
  // there.
  EXPECT_EQ(t.shown(pawn, "LifeSpan"), "Float(3.0)");

  Lines accepted;
  for (const std::string& line : t.w().event_lines()) {
    if (line.find("TravelPreAccept") != std::string::npos || line.find("TravelPostAccept") != std::string::npos ||
        line.find("AcceptInventory") != std::string::npos) {
      accepted.push_back(line);
    }
  }
  const std::string p = ghost_pawn;
  const std::string game = t.name_of(world_of(t.vm()).game);
  const std::string store = t.shown(*world_of(t.vm()).game, "PersistentStore");
  // Item order is reversed: Lamp, Rope, Body are told as Body (the pawn), Rope, Lamp. The pawn
  // therefore hears TravelPreAccept twice, once for itself and once as Body, but TravelPostAccept
  // once. AcceptInventory separates the two rounds, and the controller opens the first and closes
  // the second. Ghost is absent from both.
  EXPECT_EQ(accepted, (Lines{store + ".TravelPostAccept()", "Player0.TravelPreAccept()", p + ".TravelPreAccept()", p + ".TravelPreAccept()",
                             rope + ".TravelPreAccept()", lamp + ".TravelPreAccept()",
                             game + ".AcceptInventory(" + p + ")", p + ".TravelPostAccept()",
                             rope + ".TravelPostAccept()", lamp + ".TravelPostAccept()",
                             "Player0.TravelPostAccept()"}));
}

TEST(LevelLoad, EveryLoadLeavesTheTravelCarriesEmpty) {
  for (const bool with_game : {false, true}) {
    LevelLoad t;
    t.map.actor("LevelInfo", "LevelInfo0", {});
    t.build();
    t.log_in_with_pawn();
    set_travel_options("?Team=1");
    set_travel_portal("Room#North");
    // Clears the third carry, so that a world info set elsewhere cannot influence this load.
    set_carried_world_info(std::nullopt);
    ASSERT_EQ(error_text(t.load(with_game ? kFullGame : std::vector<std::string>{})), "ok");
    // Reading a carry also takes it, so an empty answer here means that the load got there first,
    // with or without a game.
    EXPECT_EQ(take_travel_options(), "") << with_game;
    EXPECT_EQ(take_travel_portal(), "") << with_game;
    if (with_game) {
      EXPECT_EQ(world_of(t.vm()).entry_options, "?Team=1");
      // Login receives the part of the portal after the '#': "Room#North" arrives as "North". The
      // options are passed on whole and stay readable as entry_options.
      EXPECT_EQ(t.event_lines_of("Login"), (Lines{t.name_of(world_of(t.vm()).game) +
                                                   ".Login(Str(\"North\"), Str(\"?Team=1\"), Str(\"\"))"}));
    }
  }
}

TEST(LevelLoad, ACarriedWorldInfoIsReusedAndTaken) {
  LevelLoad t;
  t.map.actor("LevelInfo", "LevelInfo0", {});
  t.build();
  // The object belongs to this world, so it can be created only after build(), and it must be
  // handed over before the load.
  const ObjId carried = t.w().add_object("KitWorldInfo", "OldInfo");
  set_carried_world_info(carried);
  ASSERT_EQ(error_text(t.load(kFullGame)), "ok");
  EXPECT_EQ(world_of(t.vm()).world_info, carried);
  EXPECT_EQ(t.shown(*world_of(t.vm()).level_info, "WorldInfo"), "OldInfo");
  // A second load must not find the same world info again, so the carry has to be empty once it
  // has been used.
  EXPECT_FALSE(take_carried_world_info());
}

// What each missing or broken piece of configuration costs the start-up.
TEST(LevelLoad, MissingPiecesSkipOnlyTheirSteps) {
  struct Case {
    const char* what;
    std::vector<std::string> config;
    bool level_info;
    bool login_answers;
    const char* world_info;
    bool game;
    Lines calls;  // InitGame, Login and PostLogin calls, by event
  };
  // The pieces fail independently. A game that does not resolve costs the three calls but not the
  // load, a bad WorldInfo leaves the game running, a missing LevelInfo costs InitGame alone, and a
  // Login without an object ends the sequence before PostLogin.
  const Case cases[] = {
      {"no DefaultGame", {"WorldInfo=Engine.KitWorldInfo"}, true, true, "WorldInfo", false, {}},
      {"unresolved DefaultGame", {"DefaultGame=Engine.NoSuchGame"}, true, true, "none", false, {}},
      {"unresolved WorldInfo", {"DefaultGame=Engine.GameInfo", "WorldInfo=Nowhere.Info"}, true, true, "none",
       true, {"InitGame", "Login", "PostLogin"}},
      {"no LevelInfo", kFullGame, false, true, "WorldInfo", true, {"Login", "PostLogin"}},
      {"Login without an object", kFullGame, true, false, "WorldInfo", true, {"InitGame", "Login"}},
  };
  for (const Case& c : cases) {
    LevelLoad t;
    if (c.level_info) t.map.actor("LevelInfo", "LevelInfo0", {});
    t.map.actor("Thing", "A", {});
    t.build();
    if (c.login_answers) t.log_in_with_pawn();
    ASSERT_EQ(error_text(t.load(c.config)), "ok") << c.what;
    World& world = world_of(t.vm());
    EXPECT_EQ(t.name_of(world.world_info), c.world_info) << c.what;
    EXPECT_EQ(world.game.has_value(), c.game) << c.what;
    // A controller is expected when Login was called and answered. "no DefaultGame" has an answer
    // ready but zero calls, so none; "no LevelInfo" has two calls and an answer, so one; "Login
    // without an object" has two calls but no answer, so none.
    EXPECT_EQ(world.player_controller.has_value(), c.login_answers && c.calls.size() > 1) << c.what;
    Lines calls;
    for (const std::string& line : t.w().event_lines()) {
      // The names are matched with their dot and bracket, so a PostLogin line adds one entry and
      // is not also taken for Login.
      for (const char* event : {"InitGame", "Login", "PostLogin"}) {
        if (line.find(std::string(".") + event + "(") != std::string::npos) calls.push_back(event);
      }
    }
    EXPECT_EQ(calls, c.calls) << c.what;
    if (world.level_info) {
      EXPECT_EQ(t.shown(*world.level_info, "Game"), c.game ? t.name_of(world.game) : "Object(None)") << c.what;
    }
  }
}

TEST(LevelLoad, TheConfigDebugSwitchCountsClassDefaults) {
  for (const bool on : {false, true}) {
    testing::ScopedEnv debug(std::string(kConfigDebugSwitch), on ? std::optional<std::string>("1") : std::nullopt);
    LevelLoad t;
    t.build();
    ::testing::internal::CaptureStderr();
    // Capturing starts after build(), so the text compared below comes from the load alone. The
    // empty configuration supplies no class defaults, hence the count of 0.
    ASSERT_EQ(error_text(t.load({})), "ok");
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, on ? "config: 0 class default values read from the ini files\n" : "");
  }
}

}  // namespace
}  // namespace qv7::world

namespace qv7::world {
namespace {

// The generated level of the benchmarks and fuzz seeds: tagged actors ride
// on the one tagged before them, and the level ticks cleanly.
TEST(GeneratedLevel, LoadsWithItsAttachChainsAndTicks) {
  constexpr std::size_t kActors = 40;
  testing::LevelKit level = testing::level_kit_parts();
  level.parts.kit.add_file("Maps/Generated.unr", testing::generated_level_map("Generated", kActors));
  KitWorld w = level.parts.kit.build();
  ASSERT_EQ(error_text(load_world(w.vm(), testing::kit_map(w, "Generated"), testing::level_config(kFullGame))),
            "ok");
  World& world = world_of(w.vm());
  ASSERT_TRUE(world.level_info);
  // Index 0 comes before the generated things, so ThingN sits at index 1 + N and Thing8 at 9.
  const ObjId thing8 = world.actors.at(1 + 8);
  // Keeps what follows the last dot. If there is no dot, rfind gives npos, adding 1 wraps it to 0,
  // and the whole name is kept.
  EXPECT_EQ(script::object_name(w.vm().db, thing8).substr(script::object_name(w.vm().db, thing8).rfind('.') + 1),
            "Thing8");
  // Thing8 rides on Thing0, while Thing1, at index 2, has no base, so both an attached and a free
  // actor are covered.
  EXPECT_EQ(testing::show_value(w.vm(), w.get(thing8, "Base")), "Thing0");
  EXPECT_EQ(testing::show_value(w.vm(), w.get(world.actors.at(1 + 1), "Base")), "Object(None)");
  for (int i = 0; i < 4; ++i) tick_world(w.vm(), 1.0f / 30.0f);
  // Four ticks must count as four frames, and the script errors they might raise would be listed
  // in error_log.
  EXPECT_EQ(world_of(w.vm()).frame_count, 4u);
  EXPECT_EQ(world_of(w.vm()).error_log, Lines{});
}

}  // namespace
}  // namespace qv7::world
