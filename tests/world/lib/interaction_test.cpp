/*
 * Covers two ways the engine calls into script: the interaction master with its console and GUI
 * controller, and the movie natives. init_interaction_master reads class names from the config,
 * asks script for each interaction through AddInteraction and stores the results in the World,
 * after which open_menu and the interaction_* calls forward to those objects as events. Movie.Play
 * puts a movie that does not loop in movie_ended, and dispatch_movie_ended later sends MovieEnded
 * for it. The tests hook script events with KitWorld::on and compare the recorded event lines,
 * which fix the order of calls as well as their arguments.
 */
#include "world/lib/interaction.h"

#include <gtest/gtest.h>

#include "core/ini.h"
#include "script/native_registry.h"
#include "support/world_kit/world_kit.h"
#include "world/lib/destroy.h"
#include "world/lib/movies.h"
#include "world/lib/property_access.h"
#include "world/lib/world_access.h"

namespace qv7::world {
namespace {

using script::ObjId;
using script::Value;
using testing::KitWorld;
using testing::WorldKit;
using Lines = std::vector<std::string>;
using T = testing::PropertyType;

// Viewport, InteractionMaster with AddInteraction and the Process events,
// a GUI controller class and a player controller class.
KitWorld interaction_world(const std::string& engine_section) {
  WorldKit kit;
  const testing::ObjRef pc = kit.add_class({.name = "PlayerController"});
  const testing::ObjRef viewport = kit.add_class({.name = "Viewport", .super = kit.object});
  const testing::ObjRef master = kit.add_class({.name = "InteractionMaster", .super = kit.object});
  const testing::ObjRef interaction = kit.add_class({.name = "Interaction", .super = kit.object});
  const testing::ObjRef gui = kit.add_class({.name = "GUIController", .super = interaction});
  kit.add_property(pc, {.name = "Player", .type = T::Object, .ref = viewport});
  for (const char* name : {"Actor", "InteractionMaster", "Console", "GUIController"}) {
    kit.add_property(viewport, {.name = name, .type = T::Object, .ref = kit.object});
  }
  kit.add_property(master, {.name = "Console", .type = T::Object, .ref = interaction});
  kit.add_event(
      master, "AddInteraction",
      {testing::param("ClassName", T::Str), testing::param("Viewport", T::Object, viewport)},
      testing::ret(T::Object, interaction));
  kit.add_event(master, "Process_PreRender", {testing::param("Canvas", T::Object, kit.object)});
  kit.add_event(master, "Process_PostRender", {testing::param("Canvas", T::Object, kit.object)});
  kit.add_event(master, "Process_Tick", {testing::param("DeltaTime", T::Float)});
  kit.add_event(gui, "InitializeController");
  kit.add_event(gui, "OpenMenu",
                {testing::param("MenuClass", T::Str), testing::param("Param1", T::Str),
                 testing::param("Param2", T::Str)},
                testing::ret(T::Bool));
  // The ini text becomes the config defaults, so a test chooses which interactions are asked for
  // by the keys it writes: without GUIController, AddInteraction is called for the console alone.
  core::GameConfig config;
  config.defaults = core::parse_ini(engine_section);
  return kit.build(std::move(config));
}

// AddInteraction answers a new interaction object of the class it names
// (the GUI controller class for anything but the console), recording what
// the World held meanwhile.
struct InteractionScript {
  // One entry per AddInteraction call, in call order, holding the interaction_master the World had
  // at that moment.
  std::vector<std::optional<ObjId>> masters_seen;
  void install(KitWorld& w) {
    // The hook keeps this and a reference to w, so both the InteractionScript and the KitWorld
    // must stay in place for as long as AddInteraction can be called.
    w.on("InteractionMaster.AddInteraction",
         {.run = [this, &w](script::Vm& vm, std::optional<ObjId>, std::span<Value> args) {
           masters_seen.push_back(world_of(vm).interaction_master);
           const bool console = script::arg_str(args[0]) == "Game.Console";
           return script::NativeResult(Value::of_object(w.add_object(
               console ? "Interaction" : "GUIController", console ? "Console0" : "GUI0")));
         }});
  }
};

TEST(InteractionMaster, AddsConsoleThenGuiAndStoresTheObjectsLast) {
  KitWorld w = interaction_world("[Engine.Engine]\nConsole=Game.Console\nGUIController=Game.GUI\n");
  InteractionScript script;
  script.install(w);
  script::Vm& vm = w.vm();
  const ObjId pc = w.add_actor("PlayerController", "PC0");

  init_interaction_master(vm, pc);
  // The order is fixed: the console is added first and gets no viewport, then the GUI controller
  // is added with the viewport, and its InitializeController follows its creation.
  EXPECT_EQ(w.event_lines(),
            (Lines{"InteractionMaster.AddInteraction(Str(\"Game.Console\"), Object(None))",
                   "InteractionMaster.AddInteraction(Str(\"Game.GUI\"), Viewport)",
                   "GUI0.InitializeController()"}));
  // Both entries are empty because the World gets its master only after both calls, so script run
  // by AddInteraction cannot reach it through the World yet.
  EXPECT_EQ(script.masters_seen, (std::vector<std::optional<ObjId>>{std::nullopt, std::nullopt}));

  const ObjId master = *w.world().interaction_master;
  const ObjId gui = *w.world().gui_controller;
  const ObjId viewport = *w.get(pc, "Player").as_object();
  EXPECT_EQ(vm.db.name_text(vm.db.objects.at(master).name), "InteractionMaster");
  EXPECT_EQ(vm.db.name_text(vm.db.objects.at(viewport).name), "Viewport");
  EXPECT_EQ(w.get(viewport, "Actor").as_object(), pc);
  EXPECT_EQ(w.get(viewport, "InteractionMaster").as_object(), master);
  EXPECT_EQ(w.get(viewport, "GUIController").as_object(), gui);
  // The console is reachable from two places, the master and the viewport, and both must name the
  // same object.
  const std::optional<ObjId> console = w.get(master, "Console").as_object();
  ASSERT_TRUE(console.has_value());
  EXPECT_EQ(vm.db.name_text(vm.db.objects.at(*console).name), "Console0");
  EXPECT_EQ(w.get(viewport, "Console").as_object(), console);

  w.clear_events();
  w.on("GUIController.OpenMenu", {.result = Value::of_bool(true)});
  EXPECT_TRUE(open_menu(vm, "Game.MainMenu"));
  // Any object will do as the canvas, since the event parameters are typed with the kit's base
  // object class.
  const ObjId canvas = w.add_object("Interaction", "Canvas0");
  interaction_pre_render(vm, canvas);
  interaction_post_render(vm, canvas);
  interaction_tick(vm, 0.5f);
  EXPECT_EQ(w.event_lines(), (Lines{"GUI0.OpenMenu(Str(\"Game.MainMenu\"), Str(\"\"), Str(\"\"))",
                                    "InteractionMaster.Process_PreRender(Canvas0)",
                                    "InteractionMaster.Process_PostRender(Canvas0)",
                                    "InteractionMaster.Process_Tick(Float(0.5))"}));
}

TEST(InteractionMaster, WithoutAGuiControllerKeyMenusDoNotOpen) {
  KitWorld w = interaction_world("[Engine.Engine]\nConsole=Game.Console\n");
  InteractionScript script;
  script.install(w);
  const ObjId pc = w.add_actor("PlayerController", "PC0");
  init_interaction_master(w.vm(), pc);
  EXPECT_TRUE(w.world().interaction_master.has_value());
  EXPECT_FALSE(w.world().gui_controller.has_value());
  EXPECT_FALSE(open_menu(w.vm(), "Game.MainMenu"));
  // Counted after open_menu, so it also shows that the refused menu sent no event.
  EXPECT_EQ(w.events().size(), 1u);  // the console's AddInteraction only
}

TEST(InteractionMaster, AnswersThatAreNotObjectsGiveNoInteraction) {
  const struct {
    const char* what;
    testing::EventAction add_interaction;
  } cases[] = {
      {"no answer", {}},
      {"an Int", {.result = Value::of_int(3)}},
      {"a failure", {.error = "broken"}},
  };
  for (const auto& c : cases) {
    KitWorld w =
        interaction_world("[Engine.Engine]\nConsole=Game.Console\nGUIController=Game.GUI\n");
    w.on("InteractionMaster.AddInteraction", c.add_interaction);
    const ObjId pc = w.add_actor("PlayerController", "PC0");
    // A bad answer to the first AddInteraction does not stop the second, hence two events per row.
    // The master is stored all the same, and with no GUI controller open_menu answers false.
    init_interaction_master(w.vm(), pc);
    EXPECT_TRUE(w.world().interaction_master.has_value()) << c.what;
    EXPECT_FALSE(w.world().gui_controller.has_value()) << c.what;
    EXPECT_EQ(w.events().size(), 2u) << c.what;  // no InitializeController
    EXPECT_FALSE(open_menu(w.vm(), "Game.MainMenu")) << c.what;
  }
}

KitWorld movie_world() {
  WorldKit kit;
  const testing::ObjRef movie = kit.add_class({.name = "Movie", .super = kit.object});
  kit.add_event(movie, "MovieEnded");
  KitWorld w = kit.build();
  register_movie_natives(w.vm());
  return w;
}

Value call_registered(KitWorld& w, std::string_view name, std::optional<ObjId> self,
                      std::vector<Value> args) {
  // Finds the native by key in the table the Vm holds, so a test also proves the registration. A
  // missing or failing native is recorded as a test failure and answered with an empty Value,
  // which lets the test carry on.
  const auto found = w.vm().plain_natives.find(script::native_key(name));
  if (found == w.vm().plain_natives.end()) {
    ADD_FAILURE() << "no native " << name;
    return Value();
  }
  script::NativeResult result = found->second(w.vm(), self, args);
  if (!result.ok()) {
    ADD_FAILURE() << name << ": " << result.error().text();
    return Value();
  }
  return std::move(result).value();
}

TEST(Movies, PlayLogsAndEndsOnTheNextDispatchUnlessLooping) {
  KitWorld w = movie_world();
  script::Vm& vm = w.vm();
  const ObjId once = w.add_object("Movie", "Once");
  const ObjId looping = w.add_object("Movie", "Looping");
  const ObjId gone = w.add_object("Movie", "Gone");

  (void)call_registered(w, "Movie.Play", once, {Value::of_str("intro.bik")});
  (void)call_registered(w, "Movie.Play", looping,
                        {Value::of_str("loop.bik"), Value::of_bool(false), Value::of_bool(true)});
  (void)call_registered(w, "Movie.Play", gone, {Value::of_int(5)});
  // Looping logs like the others although it is never told of an end. Gone was given an Int where
  // the file name goes, and that is logged as empty text.
  EXPECT_EQ(std::vector<std::string>(vm.script_log.end() - 3, vm.script_log.end()),
            (Lines{"movie: not played (no video decoder yet): intro.bik",
                   "movie: not played (no video decoder yet): loop.bik",
                   "movie: not played (no video decoder yet): "}));
  EXPECT_FALSE(call_registered(w, "Movie.IsPlaying", once, {}).as_bool());
  EXPECT_EQ(call_registered(w, "Movie.GetWidth", once, {}).as_int(), 0);
  EXPECT_TRUE(call_registered(w, "Movie.StopNow", once, {}).is(script::ValueTag::Empty));

  // Gone already waits for its end from the play above; flagging the record as destroyed makes the
  // dispatch pass over it, so Once alone gets the event. The hook then plays Gone again during
  // that dispatch, which leaves it as the one movie waiting.
  vm.db.objects.at(gone).destroyed = true;
  // A movie played while the ended ones are told waits for the next dispatch.
  w.on("Movie.MovieEnded", {.run = [&](script::Vm&, std::optional<ObjId>, std::span<Value>) {
         return script::NativeResult(call_registered(w, "Movie.Play", gone, {}));
       }});
  dispatch_movie_ended(vm);
  EXPECT_EQ(w.event_lines(), Lines{"Once.MovieEnded()"});
  EXPECT_EQ(w.world().movie_ended, std::vector<ObjId>{gone});

  w.clear_events();
  // The first of these drops Gone, still flagged destroyed, without an event; the second shows
  // that nothing was left over.
  dispatch_movie_ended(vm);
  dispatch_movie_ended(vm);
  EXPECT_TRUE(w.events().empty());
}

// A movie played in a loop owes at most kMaxMovieEnds ends until the next
// dispatch; past them each play logs its refusal.
TEST(Movies, AtMostTheBoundOfEndsWaitForTheNextDispatch) {
  KitWorld w = movie_world();
  const ObjId movie = w.add_object("Movie", "Often");
  // Repeated plays of one movie each take a place: of 4098 plays, 4096 are kept and the last two
  // are refused.
  for (std::size_t i = 0; i < kMaxMovieEnds + 2; ++i) (void)call_registered(w, "Movie.Play", movie, {});
  EXPECT_EQ(w.world().movie_ended.size(), kMaxMovieEnds);
  EXPECT_EQ(w.vm().script_log.back(), "MovieEnded refused: 4096 movies owe one (limit 4096)");
}

TEST(Movies, RegistersEveryMovieNative) {
  KitWorld w = movie_world();
  // Presence is all that is checked here; the names go through native_key, the same key
  // call_registered looks up.
  for (const char* name :
       {"Movie.Play", "Movie.IsPlaying", "Movie.IsPaused", "Movie.GetWidth", "Movie.GetHeight",
        "Movie.Pause", "Movie.StopNow", "Movie.StopAtEnd", "MovieTexture.InitializeMovie"}) {
    EXPECT_TRUE(w.vm().plain_natives.contains(script::native_key(name))) << name;
  }
}

}  // namespace
}  // namespace qv7::world
