/*
 * Spawns actors through spawn_actor in a small built world and checks what each call leaves
 * behind: the object's name and properties, the events in order, the script log and the world's
 * lists. Arguments go in as class, owner, tag, location, rotation, and an optional spawner
 * supplies what they leave out. Names take their number from one counter shared by all classes,
 * starting at 1000, so expected names depend on the spawns made earlier in the same test. The last
 * tests cover emitters, which get their own copies of their class's template objects before the
 * first event runs.
 */
#include "world/actors/spawn.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/objects.h"
#include "script/value_readers.h"
#include "script/vm.h"
#include "support/world_kit/actor_kit.h"
#include "world/lib/property_access.h"
#include "world/lib/world.h"
#include "world/particles/emitter_spawn.h"

namespace qv7::world {
namespace {

using script::ObjId;
using script::Value;
using testing::KitWorld;
using Lines = std::vector<std::string>;

// The class object of a kit class, as a script's class literal names it.
Value class_value(KitWorld& w, std::string_view name) {
  // A class entry is not itself an object; scripts pass the class object that the entry points to.
  return Value::of_object(w.vm().db.entry(w.cls(name)).class_object);
}

Value tag_name(KitWorld& w, std::string_view text) { return Value::of_name(w.vm().db.intern_name(text)); }

// Values compare by their test form.
std::string shown(KitWorld& w, const Value& v) { return testing::show_value(w.vm(), v); }
std::string shown_property(KitWorld& w, ObjId id, std::string_view property) {
  return shown(w, w.get(id, property));
}

// A refused spawn is still a successful call, one that returns no object. The helper therefore
// expects ok in every case, and nullopt means refused. A test that wants the call itself to fail
// must use spawn_actor directly.
std::optional<ObjId> spawn(KitWorld& w, std::vector<Value> args, std::optional<ObjId> self = std::nullopt) {
  auto made = spawn_actor(w.vm(), self, args);
  EXPECT_TRUE(made.ok());
  return made.ok() ? script::arg_object(*made) : std::nullopt;
}

std::string name_of(KitWorld& w, std::optional<ObjId> id) {
  return id ? script::object_name(w.vm().db, *id) : std::string("<none>");
}

std::string tag_of(KitWorld& w, ObjId id) {
  return std::string(w.vm().db.name_text_or_bad(script::arg_name(w.get(id, "Tag"))));
}

// Copies the log, so a result taken earlier does not change with later spawns.
Lines script_log(KitWorld& w) { return {w.vm().script_log.begin(), w.vm().script_log.end()}; }

TEST(SpawnActor, NamesCountSpawnsAndRefusalsChangeNothing) {
  KitWorld w = testing::actor_kit();
  const ObjId plain = w.add_object("Object", "NotAnActor");
  EXPECT_EQ(name_of(w, spawn(w, {class_value(w, "Pawn")})), "Pawn1000");
  const std::size_t actors = w.world().actors.size();
  // In order: no class at all, a value that is not an object, the None object, a class that is not
  // an actor class, and an object of such a class.
  const std::vector<std::vector<Value>> refused = {
      {},
      {Value::of_int(3)},
      {Value::none_object()},
      {class_value(w, "Object")},
      {Value::of_object(plain)},
      // An id past the object table (a damaged package's value) is refused too.
      {Value::of_object(ObjId{static_cast<std::uint32_t>(w.vm().db.objects.size() + 7)})},
  };
  for (const std::vector<Value>& args : refused) {
    EXPECT_EQ(spawn(w, args), std::nullopt);
  }
  // Only Pawn1000 was counted. If a refusal used up a number, the next name below would not be
  // Thing1001.
  EXPECT_EQ(w.world().spawn_counter, 1u);
  EXPECT_EQ(w.world().actors.size(), actors);
  // Any object stands for its class, not only a class object.
  const std::optional<ObjId> thing = spawn(w, {class_value(w, "Thing")});
  EXPECT_EQ(name_of(w, thing), "Thing1001");
  EXPECT_EQ(name_of(w, spawn(w, {Value::of_object(*thing)})), "Thing1002");
  // The newest object is also the last actor, so a spawn appends to both the object table and the
  // actor list.
  EXPECT_EQ(w.world().actors.back(), ObjId{static_cast<std::uint32_t>(w.vm().db.objects.size() - 1)});
}

TEST(SpawnActor, TagFallsBackToTheClassName) {
  KitWorld w = testing::actor_kit();
  const struct {
    const char* what;
    // The first extra value is the owner, None in each case, so that the tag lands in its own
    // position.
    std::vector<Value> extra;  // arguments after the class
    const char* tag;
  } cases[] = {
      {"no tag argument", {Value::none_object()}, "Thing"},
      {"a None tag", {Value::none_object(), Value::of_name(script::kNoneName)}, "Thing"},
      {"a tag that is not a Name", {Value::none_object(), Value::of_str("Door")}, "Thing"},
      {"a tag", {Value::none_object(), tag_name(w, "Door")}, "Door"},
  };
  for (const auto& c : cases) {
    std::vector<Value> args = {class_value(w, "Thing")};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    const std::optional<ObjId> made = spawn(w, args);
    ASSERT_TRUE(made) << c.what;
    EXPECT_EQ(tag_of(w, *made), c.tag) << c.what;
  }
}

// Location and rotation are chosen separately, each from its argument or else from the spawner.
// The instigator has no argument and can come only from the spawner.
TEST(SpawnActor, PlacementComesFromTheArgumentsOrTheSpawner) {
  KitWorld w = testing::actor_kit();
  const ObjId spawner = w.add_actor("Thing", "Spawner");
  const ObjId instigator = w.add_actor("Pawn", "Hero");
  w.set(spawner, "Location", Value::vector(1, 2, 3));
  w.set(spawner, "Rotation", Value::rotator(4, 5, 6));
  w.set(spawner, "Instigator", Value::of_object(instigator));
  const Value owner = Value::none_object();
  const Value tag = Value::of_name(script::kNoneName);
  const Value at = Value::vector(7, 8, 9);
  const Value turned = Value::rotator(0, 16384, 0);
  const struct {
    const char* what;
    bool with_spawner;
    std::vector<Value> extra;
    Value location, rotation, instigator;
  } cases[] = {
      {"nothing to copy", false, {owner, tag}, Value(), Value(), Value()},
      {"no spawner, Empty arguments", false, {owner, tag, Value(), Value()}, Value(), Value(), Value()},
      {"the spawner's", true, {owner}, Value::vector(1, 2, 3), Value::rotator(4, 5, 6), Value::of_object(instigator)},
      {"arguments over the spawner", true, {owner, tag, at, turned}, at, turned, Value::of_object(instigator)},
      {"an Empty location keeps the spawner's", true, {owner, tag, Value(), turned}, Value::vector(1, 2, 3), turned,
       Value::of_object(instigator)},
      {"arguments without a spawner", false, {owner, tag, at, turned}, at, turned, Value()},
  };
  for (const auto& c : cases) {
    std::vector<Value> args = {class_value(w, "Thing")};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    const std::optional<ObjId> made = spawn(w, args, c.with_spawner ? std::optional(spawner) : std::nullopt);
    ASSERT_TRUE(made) << c.what;
    EXPECT_EQ(shown_property(w, *made, "Location"), shown(w, c.location)) << c.what;
    EXPECT_EQ(shown_property(w, *made, "Rotation"), shown(w, c.rotation)) << c.what;
    EXPECT_EQ(shown_property(w, *made, "Instigator"), shown(w, c.instigator)) << c.what;
    // The spawner does not become the owner. Only the owner argument decides that, and it is None
    // in these cases.
    EXPECT_EQ(shown_property(w, *made, "Owner"), shown(w, Value::none_object())) << c.what;
  }
}

// The default of bGameRelevant survives only when the whole chain exists, from level info to Game
// to BaseMutator. A gap at any link makes the spawned actor relevant.
TEST(SpawnActor, LevelAndGameRelevance) {
  const struct {
    const char* what;
    bool level, game, mutator;
    bool relevant;
  } cases[] = {
      {"no level info", false, false, false, true},
      {"a level without a game", true, false, false, true},
      {"a game without a base mutator", true, true, false, true},
      {"a game with a base mutator keeps the default", true, true, true, false},
  };
  for (const auto& c : cases) {
    KitWorld w = testing::actor_kit();
    std::optional<ObjId> level;
    if (c.level) {
      level = w.add_actor("LevelInfo", "TheLevel");
      w.world().level_info = level;
      if (c.game) {
        const ObjId game = w.add_actor("GameInfo", "TheGame");
        w.set(*level, "Game", Value::of_object(game));
        if (c.mutator) w.set(game, "BaseMutator", Value::of_object(w.add_actor("Thing", "Mutator")));
      }
    }
    const std::optional<ObjId> made = spawn(w, {class_value(w, "Thing")});
    ASSERT_TRUE(made) << c.what;
    EXPECT_EQ(shown_property(w, *made, "bGameRelevant"), shown(w, Value::of_bool(c.relevant))) << c.what;
    // Without level info the expected value is an object reference to nothing, not an Empty value.
    EXPECT_EQ(shown_property(w, *made, "Level"), shown(w, Value::of_object(level))) << c.what;
  }
}

TEST(SpawnActor, EventsInOrderWithTheOwnerFirst) {
  KitWorld w = testing::actor_kit();
  const ObjId owner = w.add_actor("Thing", "Boss");
  spawn(w, {class_value(w, "Thing"), Value::of_object(owner)});
  // The owner hears of its child before the child's own Spawned event, so a GainedChild handler
  // sees an actor that has run no script yet.
  EXPECT_EQ(w.event_lines(),
            (Lines{"Boss.GainedChild(Thing1000)", "Thing1000.Spawned()", "Thing1000.PreBeginPlay()",
                   "Thing1000.BeginPlay()", "Thing1000.PostBeginPlay()", "Thing1000.SetInitialState()"}));
  w.clear_events();
  const std::optional<ObjId> orphan = spawn(w, {class_value(w, "Thing"), Value::none_object()});
  // With a None owner there is nobody to tell, and the list starts with the actor's own first
  // event.
  EXPECT_EQ(w.event_lines().front(), "Thing1001.Spawned()");
  EXPECT_EQ(shown_property(w, *orphan, "Owner"), "Object(None)");
}

// AddAnimNotifys belongs between PostBeginPlay and SetInitialState. Being destroyed on the way
// removes that one event and leaves the ones around it in place.
TEST(SpawnActor, AnimationNotifiesOnlyForALiveActorWithAMesh) {
  const struct {
    const char* what;
    bool mesh;
    bool destroyed_in_begin_play;
    bool notifies;
  } cases[] = {
      {"no mesh", false, false, false},
      {"a mesh", true, false, true},
      {"destroyed by BeginPlay", true, true, false},
  };
  for (const auto& c : cases) {
    KitWorld w = testing::actor_kit();
    const ObjId mesh = w.add_object("Object", "SomeMesh");
    // The mesh is set by the Spawned event and not beforehand, so this case passes only if the
    // spawn looks for a mesh after that event has run.
    if (c.mesh) w.on("Actor.Spawned", {.set_on_self = {{"Mesh", Value::of_object(mesh)}}});
    if (c.destroyed_in_begin_play) w.on("Actor.BeginPlay", {.destroy_self = true});
    spawn(w, {class_value(w, "Thing")});
    Lines expected = {"Thing1000.Spawned()", "Thing1000.PreBeginPlay()", "Thing1000.BeginPlay()",
                      "Thing1000.PostBeginPlay()"};
    if (c.notifies) expected.push_back("Thing1000.AddAnimNotifys()");
    expected.push_back("Thing1000.SetInitialState()");
    EXPECT_EQ(w.event_lines(), expected) << c.what;
  }
}

TEST(SpawnActor, SomeClassesAreLogged) {
  testing::ActorKit parts = testing::actor_kit_parts();
  // Ririzav is the near miss: it shares the start of two logged names but is too short to be
  // logged itself.
  for (const char* name : {"RirizavIdazFoe", "MyCombatManagerX", "Ririzav", "RirizavIdaz"}) {
    parts.kit.add_class({.name = name});
  }
  KitWorld w = parts.kit.build();
  const ObjId spawner = w.add_actor("Thing", "Spawner");
  spawn(w, {class_value(w, "RirizavIdazFoe")}, spawner);
  spawn(w, {class_value(w, "MyCombatManagerX")});
  spawn(w, {class_value(w, "Ririzav")});
  spawn(w, {class_value(w, "RirizavIdaz")});
  // The unlogged Ririzav still took number 1002, which is why the last line says 1003. Without a
  // spawner the line ends after "by " with its trailing space.
  EXPECT_EQ(script_log(w), (Lines{"spawned RirizavIdazFoe as RirizavIdazFoe1000 by Spawner",
                                  "spawned MyCombatManagerX as MyCombatManagerX1001 by ",
                                  "spawned RirizavIdaz as RirizavIdaz1003 by "}));
}

// Text before or after the word does not matter, but letter case does, and a name one letter short
// does not match.
TEST(SpawnActor, CombatManagerIsFoundAnywhereCaseSensitively) {
  const struct {
    const char* text;
    bool found;
  } cases[] = {{"CombatManager", true},  {"XCombatManager", true}, {"CombatManagerX", true},
               {"combatmanager", false}, {"CombatManage", false},  {"", false}};
  for (const auto& c : cases) EXPECT_EQ(class_name_mentions_combat_manager(c.text), c.found) << c.text;
}

TEST(SpawnActor, WithoutAWorldTheCallFails) {
  KitWorld w = testing::actor_kit();
  const Value cls = class_value(w, "Thing");
  w.detach_world();
  std::vector<Value> args = {cls};
  // A missing world is an error of the call, unlike a refused class, so the spawn helper with its
  // check for ok cannot be used here.
  auto made = spawn_actor(w.vm(), std::nullopt, args);
  ASSERT_FALSE(made.ok());
  EXPECT_EQ(made.error().text(), "no world loaded");
}

// An Emitter class whose default Emitters array lists two template objects
// and an empty reference.
struct EmitterWorld {
  KitWorld w = testing::actor_kit();
  ObjId first = w.add_object("Object", "Sparks");
  ObjId second = w.add_object("Object", "Smoke");

  EmitterWorld() {
    script::ClassDbEntry& cls = w.vm().db.entry(w.cls("Emitter"));
    const script::PropertyRecord* emitters =
        w.vm().db.entry_property(w.cls("Emitter"), w.vm().db.intern_name("Emitters"));
    // The array goes into the class defaults, so it must be in place before a test spawns its
    // first Emitter. The empty reference comes last to show that a failed copy does not disturb
    // the ones before it.
    cls.defaults.at(emitters->slot) =
        Value::of_array({Value::of_object(first), Value::of_object(second), Value::none_object()});
  }
};

// GainedChild is the earliest event of a spawn with an owner. Reading the array inside its handler
// shows whether the copies were made before any script could look at them.
TEST(SpawnEmitterInstance, ASpawnedEmitterOwnsCopiesBeforeItsEvents) {
  EmitterWorld e;
  KitWorld& w = e.w;
  const ObjId owner = w.add_actor("Thing", "Boss");
  std::vector<Value> seen_by_gained_child;
  w.on("Actor.GainedChild", {.run = [&](script::Vm&, std::optional<ObjId>, std::span<Value> args) {
         seen_by_gained_child = w.get(*script::arg_object(args[0]), "Emitters").as_array();
         return script::NativeResult(Value());
       }});
  const std::optional<ObjId> made = spawn(w, {class_value(w, "Emitter"), Value::of_object(owner)});
  ASSERT_TRUE(made);
  const std::vector<Value> own = w.get(*made, "Emitters").as_array();
  const auto show_all = [&](const std::vector<Value>& list) { return shown(w, Value::of_array(list)); };
  // The same three values during the first event and after the last one: no later step of the
  // spawn copies again.
  EXPECT_EQ(show_all(own), show_all(seen_by_gained_child));
  ASSERT_EQ(own.size(), 3u);
  const std::optional<ObjId> a = script::arg_object(own[0]);
  const std::optional<ObjId> b = script::arg_object(own[1]);
  ASSERT_TRUE(a && b);
  // The copies are different objects that keep the names of their templates, so a name alone
  // cannot tell a copy from its template.
  EXPECT_NE(*a, e.first);
  EXPECT_NE(*b, e.second);
  EXPECT_EQ(name_of(w, a), "Sparks");
  EXPECT_EQ(name_of(w, b), "Smoke");
  EXPECT_EQ(shown(w, own[2]), "Object(None)");
  // The None entry logs a failure but keeps its place in the array, and the total of 3 includes
  // it.
  EXPECT_EQ(script_log(w), (Lines{"emitter copy failed for None", "emitter spawned: Emitter1000 with 3 emitters"}));

  // A second call copies nothing.
  spawn_emitter_instance(w.vm(), *made);
  // Copying again would replace the emitter's own objects with new ones and add lines to the log.
  // Neither happens, so the call can be repeated on the same actor.
  EXPECT_EQ(show_all(w.get(*made, "Emitters").as_array()), show_all(own));
  EXPECT_EQ(script_log(w).size(), 2u);
}

TEST(SpawnEmitterInstance, AnActorWithoutAnArrayIsTriedAgain) {
  EmitterWorld e;
  KitWorld& w = e.w;
  const ObjId thing = w.add_actor("Thing", "NoArray");
  spawn_emitter_instance(w.vm(), thing);
  // An actor enters emitter_seen only once its array has been handled. Marking it here would make
  // a later call skip it even if it had an array by then.
  EXPECT_FALSE(w.world().emitter_seen.contains(thing));
  EXPECT_TRUE(script_log(w).empty());
}

}  // namespace
}  // namespace qv7::world
