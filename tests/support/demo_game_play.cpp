// What the demo game needs to load a level, log a player in and tick: the
// engine's start-up events and natives on Actor, the level's and the game's
// start-up properties and events, the player controller with its viewport
// and interaction master, the smart player start, the GUI controller's
// start-up, and the game's own answers (DemoGameInfo, DemoPlayerController,
// DemoWorldInfo, DemoSpark), plus the package ZRGame with the persistent
// store. Each event the game defines writes one line to the script log, so
// the log is the demo's trace. DemoGUIController's menu is
// demo_game_gui.cpp's.

#include <string>
#include <string_view>

#include "support/demo_game.h"
#include "support/demo_game_parts.h"
#include "support/demo_game_play.h"
#include "support/demo_game_tags.h"

namespace qv7::testing::demo {
namespace {

using P = PropertyType;

// string(Self) $ text, as an expression.
void self_then_text(BytecodeAssembler& a, std::string_view text) {
  // The lambda holds a copy of the view and not of the characters, so the text must stay alive
  // until the expression has been written. The same holds for the log helpers below that capture a
  // string_view.
  a.native(kConcatStrStr).params({[](BytecodeAssembler& b) { b.primitive_cast(kObjectToStr).self(); },
                                  [=](BytecodeAssembler& b) { b.string_const(text); }});
}

}  // namespace

// The body handed to write_body writes nothing, so the script is just the closing return, even for
// events declared with a return type such as Login and OpenMenu. A class that declares a function
// of the same name further down replaces it, and the others keep an event that can be called
// without effect.
ObjRef empty_event(ScriptPackageWriter& w, ObjRef owner, std::string name, std::vector<PropertySpec> params,
                   std::optional<PropertySpec> return_type) {
  const ObjRef fn = w.add_function(
      owner, {.name = std::move(name), .params = std::move(params), .return_type = std::move(return_type)});
  write_body(w, fn, [](BytecodeAssembler&) {});
  return fn;
}

// Writes the body into a fresh assembler, closes it and hands the finished script to the function.
// The closing return is added even when the body ends in a return of its own, as AddInteraction's
// does. It also gives a label bound at the very end of a body a statement to land on.
void write_body(ScriptPackageWriter& w, ObjRef function, const BytecodeAssembler::Expr& body) {
  BytecodeAssembler a = w.assembler();
  body(a);
  a.return_nothing();
  w.set_script(function, a.finish());
}

void log_line(BytecodeAssembler& a, std::string_view text) {
  a.native(kLog).params({[=](BytecodeAssembler& b) { b.string_const(text); }});
}

// The value must already be a text expression, since the join takes two strings; a bool or an
// object goes through primitive_cast first, as OnEnginePreFirstTick's parameter does. The prefix
// carries its own trailing space because the join adds none.
void log_joined(BytecodeAssembler& a, std::string_view prefix, const BytecodeAssembler::Expr& value) {
  a.native(kLog).params({[=](BytecodeAssembler& b) {
    b.native(kConcatStrStr).params({[=](BytecodeAssembler& c) { c.string_const(prefix); }, value});
  }});
}

void log_self(BytecodeAssembler& a, std::string_view suffix) {
  a.native(kLog).params({[=](BytecodeAssembler& b) { self_then_text(b, suffix); }});
}

// Builds (string(Self) $ middle) $ value: the inner join makes the left operand of the outer one,
// so the parts come out in reading order. Spaces around the middle text belong to the caller.
void log_self_then(BytecodeAssembler& a, std::string_view middle, const BytecodeAssembler::Expr& value) {
  a.native(kLog).params({[=](BytecodeAssembler& b) {
    b.native(kConcatStrStr).params({[=](BytecodeAssembler& c) { self_then_text(c, middle); }, value});
  }});
}

void log_self_and(BytecodeAssembler& a, std::string_view middle, ObjRef other) {
  log_self_then(a, middle, [=](BytecodeAssembler& c) { c.primitive_cast(kObjectToStr).local(other); });
}

// The skip stands in front of the call in the token stream, so the call's size must be known
// before it is written. That is why the call runs twice, first into a scratch assembler to be
// measured and then into the real one. It must write the same tokens both times and must not bind
// a label of the outer assembler. The size is cut to 16 bits, so a call has to stay below 65536
// loaded bytes.
void call_on(ScriptPackageWriter& w, BytecodeAssembler& a, const BytecodeAssembler::Expr& object,
             std::uint8_t result_size, const BytecodeAssembler::Expr& call) {
  BytecodeAssembler measure = w.assembler();
  call(measure);
  a.context(object, static_cast<std::uint16_t>(measure.loaded()), result_size, call);
}

// Returns an expression that writes its token when it is run, so one result can be written several
// times or nested in member_of. For a parameter or local use local_var, which writes the other
// kind of token.
BytecodeAssembler::Expr var(ObjRef property) {
  return [=](BytecodeAssembler& b) { b.instance(property); };
}

BytecodeAssembler::Expr local_var(ObjRef property) {
  return [=](BytecodeAssembler& b) { b.local(property); };
}

// No measuring is needed here, unlike call_on, because the member is a single variable token of
// known size: one byte of opcode and four of index make 5. The object may itself be a member_of,
// which is how paths such as Level.WorldInfo are built. The result can stand on either side of an
// assignment.
BytecodeAssembler::Expr member_of(const BytecodeAssembler::Expr& object, std::uint8_t size, ObjRef member) {
  return [=](BytecodeAssembler& b) { b.context(object, kVariableSize, size, var(member)); };
}

ObjRef declare_native(ScriptPackageWriter& w, ObjRef owner, std::string_view name, std::vector<PropertySpec> params,
                      std::optional<PropertySpec> return_type) {
  return add_native(w, owner, {.name = name, .params = std::move(params), .return_type = std::move(return_type)});
}

// The first two names give the member's own type, and property and function types live in Core
// whichever package declares the member. The declaring class comes in through owner_import. The
// kind must match the declaration, for example ArrayProperty for an array.
ObjRef member_import(ScriptPackageWriter& w, ObjRef owner_import, std::string_view kind, std::string_view name) {
  return w.builder().add_import({w.name("Core"), w.name(kind), owner_import, w.name(name)});
}

void add_core_play(ScriptPackageWriter& w, ObjRef object) {
  // GotoState is the runtime's own; EqualEqual_StrStr the text operator.
  w.add_function(object, {.name = "GotoState",
                          .flags = func_flag::kNative,
                          .params = {param("NewState", P::Name), param("Label", P::Name)}});
  // The index kEqualEqualStrStr ties this declaration to the token AddInteraction writes for its
  // comparison. GotoState above has no index, as scripts here call it by name.
  w.add_function(object, {.name = "EqualEqual_StrStr",
                          .flags = func_flag::kNative,
                          .native_index = kEqualEqualStrStr,
                          .operator_precedence = 24,
                          .params = {param("A", P::Str), param("B", P::Str)},
                          .return_type = ret(P::Bool)});
}

// Adds to the Engine classes in refs and makes Player, PlayerController, InteractionMaster and
// SmartStart itself. The refs it returns are those that other code needs in order to derive from
// the new controller, write the view's body or reach the world info. PlayerCalcView is declared
// here without a script.
EnginePlay add_engine_play(ScriptPackageWriter& w, const EnginePlayRefs& r) {
  EnginePlay out;
  auto cls = [&](std::string_view name, ObjRef super) {
    return w.add_class({.name = std::string(name), .super = super, .class_flags = kClassFlags});
  };

  // Actor: the start-up events, spawning and destroying, and the state an
  // actor starts in (its class's auto state).
  w.add_property(r.actor, {.name = "bNoDelete", .type = P::Bool});
  w.add_property(r.actor, {.name = "bTicked", .type = P::Bool});
  w.add_property(r.actor, {.name = "LifeSpan", .type = P::Float});
  w.add_property(r.actor, {.name = "Label", .type = P::Str});
  w.add_property(r.actor, {.name = "Base", .type = P::Object, .ref = r.actor});
  w.add_property(r.actor, {.name = "AttachTag", .type = P::Name});
  // The bodies are empty so that a class can answer just the events it cares about: DemoSpark
  // declares Destroyed and inherits the other three.
  for (const char* event : {"PreBeginPlay", "BeginPlay", "PostBeginPlay", "Destroyed"}) {
    empty_event(w, r.actor, event);
  }
  // The order of the parameters matters to the scripts that call this by position. Login passes
  // the class alone; PostLogin passes the class, leaves owner and tag empty, gives a location and
  // omits the rotation.
  w.add_function(r.actor, {.name = "Spawn",
                           .flags = func_flag::kNative,
                           .params = {param("SpawnClass", P::Class, r.object),
                                      param("SpawnOwner", P::Object, r.actor), param("SpawnTag", P::Name),
                                      param("SpawnLocation", P::Struct, r.vector),
                                      param("SpawnRotation", P::Struct, r.rotator)},
                           .return_type = ret(P::Object, r.actor)});
  w.add_function(r.actor, {.name = "Destroy", .flags = func_flag::kNative, .return_type = ret(P::Bool)});
  const ObjRef set_initial_state = w.add_function(r.actor, {.name = "SetInitialState"});
  // GotoState is found by name at run time, on Core's Object. Its second parameter, Label, is left
  // out.
  write_body(w, set_initial_state, [&](BytecodeAssembler& a) {
    a.virtual_call("GotoState").params({[](BytecodeAssembler& b) { b.name_const("Auto"); }});
  });

  // The level's start-up and level-change state.
  w.add_property(r.level_info, {.name = "Pauser", .type = P::Object, .ref = r.actor});
  w.add_property(r.level_info, {.name = "Game", .type = P::Object, .ref = r.actor});
  // Declared as a plain Object because the engine does not know the game's class, so DemoGameInfo
  // has to cast it before it can reach Visits.
  out.world_info = w.add_property(r.level_info, {.name = "WorldInfo", .type = P::Object, .ref = r.object});
  w.add_property(r.level_info, {.name = "LevelAction", .type = P::Byte});
  w.add_property(r.level_info, {.name = "NextURL", .type = P::Str});
  w.add_property(r.level_info, {.name = "NextSwitchCountdown", .type = P::Float});
  w.add_property(r.level_info, {.name = "bStartup", .type = P::Bool});

  // The game's start-up events; the game's own class answers them.
  w.add_property(r.game, {.name = "PersistentStore", .type = P::Object, .ref = r.actor});
  // DemoGameInfo declares InitGame, Login and PostLogin again with the same names and parameter
  // counts. Change a parameter list here and the one in add_game_play must follow, together with
  // the parameter offsets its body uses.
  empty_event(w, r.game, "InitGame", {param("Options", P::Str), out_param("Error", P::Str)});
  empty_event(w, r.game, "Login", {param("Portal", P::Str), param("Options", P::Str), out_param("Error", P::Str)},
              ret(P::Object, r.object));
  empty_event(w, r.game, "PostLogin", {param("NewPlayer", P::Object, r.actor)});
  empty_event(w, r.game, "AcceptInventory", {param("PlayerPawn", P::Object, r.actor)});

  // The viewport and the interaction master that carries the console and
  // the GUI controller.
  const ObjRef player = cls("Player", r.object);
  // Made before Player gets its Actor property, because the two classes refer to each other:
  // Player.Actor points at the controller and PlayerController.Player, added further down, points
  // back.
  out.player_controller = cls("PlayerController", r.controller);
  w.add_property(player, {.name = "Actor", .type = P::Object, .ref = out.player_controller});
  const ObjRef master = cls("InteractionMaster", r.object);
  w.add_property(player, {.name = "InteractionMaster", .type = P::Object, .ref = master});
  w.add_property(player, {.name = "Console", .type = P::Object, .ref = r.console});
  w.add_property(player, {.name = "GUIController", .type = P::Object, .ref = r.gui});
  w.add_property(master, {.name = "Console", .type = P::Object, .ref = r.console});
  // AddInteraction: a new object of the class the text names; the demo has
  // no dynamic class loading, so the two classes it configures are named
  // here. The GUI controller keeps the viewport it is attached to, so that
  // its menus can reach the player's level.
  const ObjRef viewport_owner =
      w.add_property(r.interaction, {.name = "ViewportOwner", .type = P::Object, .ref = player});
  const ObjRef add_interaction =
      w.add_function(master, {.name = "AddInteraction",
                              .params = {param("InteractionName", P::Str), param("AttachTo", P::Object, player)},
                              .return_type = ret(P::Object, r.interaction),
                              .locals = {{.name = "Made", .type = P::Object, .ref = r.interaction}}});
  {
    // A function's parameters, return value and locals follow it in declaration order. Here that
    // gives InteractionName at +1, AttachTo at +2, the return value at +3 and Made at +4, so
    // another parameter would move Made to +5.
    const ObjRef name = add_interaction + 1, attach_to = add_interaction + 2;
    const ObjRef made = add_interaction + 4;  // after the two parameters and the return value
    // These are imports because the classes belong to DemoGame, a package that in turn imports
    // Engine's classes.
    const ObjRef gui_class = w.import_class(kDemoGamePackage, "DemoGUIController");
    const ObjRef console_class = w.import_class(kDemoGamePackage, "DemoConsole");
    write_body(w, add_interaction, [&](BytecodeAssembler& a) {
      auto console = a.label();
      auto make = [&](ObjRef made_class) {
        // The three empty operands are new's outer, name and flags, which come before the class in
        // the token stream.
        a.return_().new_().nothing().nothing().nothing().object_const(made_class);
      };
      // Falls through when the text equals the GUI controller's name and jumps to the console
      // label otherwise. Any other text, an empty one included, therefore yields a DemoConsole.
      a.jump_if_not(console).native(kEqualEqualStrStr).params(
          {[=](BytecodeAssembler& b) { b.local(name); },
           [](BytecodeAssembler& b) { b.string_const("DemoGame.DemoGUIController"); }});
      // The new object goes into a local first because ViewportOwner has to be set on it before it
      // is returned.
      a.let().local(made).new_().nothing().nothing().nothing().object_const(gui_class);
      a.let();
      // The path is the target of the assignment opened above, and the value, AttachTo, follows
      // it. Swapping the two would assign in the wrong direction.
      member_of(local_var(made), kObjectSize, viewport_owner)(a);
      a.local(attach_to);
      a.return_().local(made);
      // Reached by the jump alone, as the branch above has already returned. The console is
      // returned straight away, with ViewportOwner left as new made it.
      a.bind(console);
      make(console_class);
    });
  }
  for (const char* event : {"Process_PreRender", "Process_PostRender"}) {
    empty_event(w, master, event, {param("Canvas", P::Object, r.object)});
  }
  empty_event(w, master, "Process_Tick", {param("DeltaTime", P::Float)});

  // The player's controller.
  w.add_property(out.player_controller, {.name = "Player", .type = P::Object, .ref = player});
  w.add_property(out.player_controller, {.name = "PlayerInput", .type = P::Object, .ref = r.object});
  w.add_property(out.player_controller, {.name = "Camera", .type = P::Object, .ref = r.actor});
  w.add_property(out.player_controller, {.name = "FovAngle", .type = P::Float});
  w.add_property(out.player_controller, {.name = "bViewUpdated", .type = P::Bool});
  w.add_property(out.player_controller, {.name = "PlayerReplicationInfo", .type = P::Object, .ref = r.actor});
  // A class derived from this one starts with 90 too, unless it sets its own default.
  w.set_defaults(out.player_controller, {float_tag(w, "FovAngle", 90.0f)});
  empty_event(w, out.player_controller, "InitInputSystem");
  empty_event(w, out.player_controller, "PlayerTick", {param("DeltaTime", P::Float)});
  empty_event(w, out.player_controller, "OnEnginePreFirstTick", {param("bLoadedFromSave", P::Bool)});
  // The view; its body is add_engine_view's (demo_game_view.cpp).
  out.calc_view = w.add_function(
      out.player_controller,
      {.name = "PlayerCalcView",
       .params = {out_param("ViewActor", P::Object, r.actor), out_param("CameraLocation", P::Struct, r.vector),
                  out_param("CameraRotation", P::Struct, r.rotator)}});

  // The start spot chosen by the level the player came from.
  const ObjRef smart_start = cls("SmartStart", r.player_start);
  w.add_property(smart_start, {.name = "PreviousLevelName", .type = P::Str});
  w.add_property(r.pawn, {.name = "PreviousLevelName", .type = P::Str});

  // The GUI controller's start-up and its menus.
  empty_event(w, r.gui, "InitializeController");
  // ShowMenu in demo_game_reports.cpp calls this by name with the menu's class and two empty
  // texts, so the three parameters and that call must stay in step.
  empty_event(w, r.gui, "OpenMenu", {param("NewMenu", P::Str), param("Param1", P::Str), param("Param2", P::Str)},
              ret(P::Bool));
  return out;
}

// Writes the scripts that answer the engine's start-up events, in the order a player meets them:
// InitGame, Login, PostLogin, then the controller's ticks. The classes in refs must already exist,
// and the functions are added to them directly. Engine members are named through imports because
// they belong to another package.
void add_game_play(ScriptPackageWriter& w, const GamePlayRefs& r) {
  const ObjRef engine_actor = w.import_class(kDemoEnginePackage, "Actor");
  const ObjRef engine_level_info = w.import_class(kDemoEnginePackage, "LevelInfo");
  const ObjRef engine_controller = w.import_class(kDemoEnginePackage, "Controller");
  const ObjRef level = member_import(w, engine_actor, "ObjectProperty", "Level");
  const ObjRef world_info = member_import(w, engine_level_info, "ObjectProperty", "WorldInfo");
  const ObjRef pawn_of = member_import(w, engine_controller, "ObjectProperty", "Pawn");
  const ObjRef controller_of =
      member_import(w, w.import_class(kDemoEnginePackage, "Pawn"), "ObjectProperty", "Controller");

  // The world info: what the game keeps across levels.
  const ObjRef info = w.add_class({.name = "DemoWorldInfo", .super = r.object, .class_flags = kClassFlags});
  // Starts at zero and rises by one with each InitGame, so it reads 3 after three levels if the
  // same world info is handed on between them.
  const ObjRef visits = w.add_property(info, {.name = "Visits", .type = P::Int});

  // DemoGameInfo: counts the visits, logs the player in as a
  // DemoPlayerController and gives them a DemoPawn at StartLocation.
  const ObjRef start_location = w.add_property(
      r.game, {.name = "StartLocation", .type = P::Struct, .flags = prop_flag::kConfig, .ref = r.vector});
  const ObjRef init_game =
      w.add_function(r.game, {.name = "InitGame", .params = {param("Options", P::Str), out_param("Error", P::Str)}});
  {
    // DemoWorldInfo(Level.WorldInfo).Visits
    const auto visits_of_world_info = member_of(
        [=](BytecodeAssembler& b) {
          // The cast wraps the whole Level.WorldInfo path, so its token comes before the path's.
          b.dynamic_cast_(info);
          member_of(var(level), kObjectSize, world_info)(b);
        },
        4, visits);
    write_body(w, init_game, [&](BytecodeAssembler& a) {
      // The same expression is written twice, first as the target and then as the left operand of
      // the addition, which makes this Visits = Visits + 1.
      a.let();
      visits_of_world_info(a);
      a.native(kAddIntInt).params({visits_of_world_info, [](BytecodeAssembler& b) { b.int_one(); }});
      // The parameter at +1 is Options, so the line shows the options the level was loaded with.
      log_joined(a, "DemoGameInfo.InitGame ", [=](BytecodeAssembler& b) { b.local(init_game + 1); });
    });
  }
  const ObjRef login = w.add_function(
      r.game, {.name = "Login",
               .params = {param("Portal", P::Str), param("Options", P::Str), out_param("Error", P::Str)},
               .return_type = ret(P::Object, r.object)});
  write_body(w, login, [&](BytecodeAssembler& a) {
    // Here +1 is Portal; Options is at +2 and is not logged.
    log_joined(a, "DemoGameInfo.Login ", [=](BytecodeAssembler& b) { b.local(login + 1); });
    // The spawned controller is the function's result. Spawn is called on the game itself, with
    // the class as its single argument.
    a.return_().virtual_call("Spawn").params({[=](BytecodeAssembler& b) { b.object_const(r.player_controller); }});
  });
  const ObjRef post_login = w.add_function(r.game, {.name = "PostLogin",
                                                    .params = {param("NewPlayer", P::Object, engine_controller)},
                                                    .locals = {{.name = "P", .type = P::Object, .ref = engine_actor}}});
  {
    // PostLogin has no return value, so its local follows the parameter directly at +2, while
    // AddInteraction's local comes after a slot for the result.
    const ObjRef player = post_login + 1, pawn = post_login + 2;
    write_body(w, post_login, [&](BytecodeAssembler& a) {
      // The two empty arguments keep StartLocation in fourth place, where Spawn expects the
      // location.
      a.let().local(pawn).virtual_call("Spawn").params(
          {[=](BytecodeAssembler& b) { b.object_const(r.pawn); }, [](BytecodeAssembler& b) { b.nothing(); },
           [](BytecodeAssembler& b) { b.nothing(); }, [=](BytecodeAssembler& b) { b.instance(start_location); }});
      // The link is made in both directions, player.Pawn = P here and P.Controller = player next,
      // so that either object can reach the other.
      a.let();
      member_of(local_var(player), kObjectSize, pawn_of)(a);
      a.local(pawn);
      a.let();
      member_of(local_var(pawn), kObjectSize, controller_of)(a);
      a.local(player);
      log_line(a, "DemoGameInfo.PostLogin");
      // Comes last, when pawn and controller already point at each other. A call without arguments
      // still needs the token that ends its argument list, which end_parms writes.
      a.virtual_call("KeepSlots").end_parms();
    });
  }

  // DemoPlayerController: counts the time it has played and notes its input.
  const ObjRef play_time = w.add_property(r.player_controller, {.name = "PlayTime", .type = P::Float});
  const ObjRef player_tick =
      w.add_function(r.player_controller, {.name = "PlayerTick", .params = {param("DeltaTime", P::Float)}});
  // Adds DeltaTime to PlayTime, so ticks of 0.5 and 0.25 leave 0.75, then notes the input, turns
  // and moves. The three calls go by name and run in this order on each tick; TurnByInput alone is
  // given the tick's length.
  write_body(w, player_tick, [&](BytecodeAssembler& a) {
    a.let().instance(play_time).native(kAddFloatFloat).params(
        {[=](BytecodeAssembler& b) { b.instance(play_time); },
         [=](BytecodeAssembler& b) { b.local(player_tick + 1); }});
    a.virtual_call("NoteInput").end_parms();  // demo_game_input.cpp
    a.virtual_call("TurnByInput").params({[=](BytecodeAssembler& b) { b.local(player_tick + 1); }});
    a.virtual_call("MoveByInput").end_parms();  // demo_game_scenarios.cpp
  });
  const ObjRef first_tick = w.add_function(
      r.player_controller, {.name = "OnEnginePreFirstTick", .params = {param("bLoadedFromSave", P::Bool)}});
  write_body(w, first_tick, [&](BytecodeAssembler& a) {
    log_joined(a, "DemoPlayerController.OnEnginePreFirstTick ",
               [=](BytecodeAssembler& b) { b.primitive_cast(kBoolToStr).local(first_tick + 1); });
  });

  // DemoSpark: a short-lived actor that says when it goes.
  const ObjRef spark = w.add_class({.name = "DemoSpark", .super = engine_actor, .class_flags = kClassFlags});
  // Replaces the empty Destroyed that the class inherits from Engine's Actor.
  const ObjRef destroyed = w.add_function(spark, {.name = "Destroyed"});
  write_body(w, destroyed, [&](BytecodeAssembler& a) { log_line(a, "DemoSpark.Destroyed"); });
}

}  // namespace qv7::testing::demo
