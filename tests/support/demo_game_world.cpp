// The demo game's use of the world natives. Engine's actors gain a timer,
// the AllActors iterator and the level's pawn and controller lists; the
// game's pawn and player controller join those lists when they begin play;
// a DemoBeacon counts the ticks of a half-second looping timer and makes a
// SetPropertyText/GetPropertyText round trip on itself; and DemoGameInfo,
// when it begins play, logs how many navigation points the level holds and
// two localised texts (one from DemoGame.int, one missing).

#include "support/demo_game_world.h"

#include "support/demo_game.h"
#include "support/demo_game_parts.h"
#include "support/demo_game_play.h"

namespace qv7::testing::demo {
namespace {

using P = PropertyType;

// The demo's beacon: a timer that loops every half second.
constexpr float kBeaconPeriod = 0.5f;

// The beacon's two functions work as a pair: PostBeginPlay starts the timer, and Timer, which
// overrides the empty event add_engine_world puts on Actor, does the counting. Both names must
// match Engine's for that to hold.
void add_beacon(ScriptPackageWriter& w) {
  const ObjRef actor = w.import_class(kDemoEnginePackage, "Actor");
  const ObjRef beacon = w.add_class({.name = "DemoBeacon", .super = actor, .class_flags = kClassFlags});
  const ObjRef timer_count = w.add_property(beacon, {.name = "TimerCount", .type = P::Int});
  // Its reference is not kept, because the script reaches this property by its name as text;
  // TimerCount is addressed directly and needs one.
  w.add_property(beacon, {.name = "Signal", .type = P::Float});
  write_body(w, w.add_function(beacon, {.name = "PostBeginPlay"}), [](BytecodeAssembler& a) {
    // The arguments follow the order in which add_engine_world declares them: NewTimerRate, then
    // bLoop. Without the true, the count would stop after one tick.
    a.virtual_call("SetTimer").params({[](BytecodeAssembler& b) { b.float_const(kBeaconPeriod); },
                                       [](BytecodeAssembler& b) { b.bool_true(); }});
    // Signal is a float, so the text must be parsed on the way in and formatted again on the way
    // out. 0.75 is exact in binary, so the stored value has no rounding error.
    a.virtual_call("SetPropertyText").params({[](BytecodeAssembler& b) { b.string_const("Signal"); },
                                              [](BytecodeAssembler& b) { b.string_const("0.75"); }});
    log_joined(a, "DemoBeacon.Signal ", [](BytecodeAssembler& b) {
      b.virtual_call("GetPropertyText").params({[](BytecodeAssembler& c) { c.string_const("Signal"); }});
    });
  });
  write_body(w, w.add_function(beacon, {.name = "Timer"}), [=](BytecodeAssembler& a) {
    // TimerCount = TimerCount + 1: the target of the assignment comes first, then the native
    // addition with its two operands.
    a.let().instance(timer_count).native(kAddIntInt).params(
        {[=](BytecodeAssembler& b) { b.instance(timer_count); }, [](BytecodeAssembler& b) { b.int_one(); }});
  });
}

// DemoGameInfo.PostBeginPlay: the start-up report.
void add_game_report(ScriptPackageWriter& w, ObjRef game) {
  const ObjRef actor = w.import_class(kDemoEnginePackage, "Actor");
  const ObjRef navigation_point = w.import_class(kDemoEnginePackage, "NavigationPoint");
  // A final call names its function by reference, not by text, so this import has to match the
  // AllActors that add_engine_world declares on Actor.
  const ObjRef all_actors = member_import(w, actor, "Function", "AllActors");
  const ObjRef begin = w.add_function(game, {.name = "PostBeginPlay",
                                             .locals = {{.name = "N", .type = P::Object, .ref = actor},
                                                        {.name = "Count", .type = P::Int}}});
  // The locals take the references right after their function, in the order listed: N is begin + 1
  // and Count begin + 2. Inserting or reordering locals above means changing these offsets too.
  const ObjRef point = begin + 1, count = begin + 2;
  write_body(w, begin, [=](BytecodeAssembler& a) {
    auto done = a.label();
    // The call passes the class to look for and N, which receives each actor found; MatchTag is
    // left out. The label is handed over before its place is known and is bound once the loop's
    // code is written.
    a.iterator([=](BytecodeAssembler& b) { b.final_call(all_actors).object_const(navigation_point).local(point).end_parms(); },
               done);
    // Count is not set before the loop; the script relies on locals starting at zero, so a level
    // without navigation points reports 0.
    a.let().local(count).native(kAddIntInt).params(
        {[=](BytecodeAssembler& b) { b.local(count); }, [](BytecodeAssembler& b) { b.int_one(); }});
    a.iterator_next();
    a.iterator_pop();
    a.bind(done);
    // The joined log text takes string expressions, so the integer count is cast first.
    log_joined(a, "DemoGameInfo navigation points ",
               [=](BytecodeAssembler& b) { b.primitive_cast(kIntToStr).local(count); });
    // This loop runs while the package is being written, not in the script: it emits two separate
    // log calls, one for each key. The lambdas copy the pointer, which stays valid because it
    // points to a string literal.
    for (const char* key : {"Welcome", "Farewell"}) {
      log_joined(a, "DemoGameInfo.Localize ", [=](BytecodeAssembler& b) {
        b.virtual_call("Localize").params({[](BytecodeAssembler& c) { c.string_const("DemoGameInfo"); },
                                           [=](BytecodeAssembler& c) { c.string_const(key); },
                                           [](BytecodeAssembler& c) { c.string_const(kDemoGamePackage); }});
      });
    }
  });
}

}  // namespace

// Declared on Object, these natives can be called by name from the beacon and the game info alike.
// They have no script body.
void add_core_world(ScriptPackageWriter& w, ObjRef object) {
  w.add_function(object, {.name = "Localize",
                          .flags = func_flag::kNative,
                          .params = {param("SectionName", P::Str), param("KeyName", P::Str),
                                     param("PackageName", P::Str)},
                          .return_type = ret(P::Str)});
  // There is no return value to tell the script whether the text was accepted, which is why the
  // beacon reads the property back.
  w.add_function(object, {.name = "SetPropertyText",
                          .flags = func_flag::kNative,
                          .params = {param("PropName", P::Str), param("PropValue", P::Str)}});
  w.add_function(object, {.name = "GetPropertyText",
                          .flags = func_flag::kNative,
                          .params = {param("PropName", P::Str)},
                          .return_type = ret(P::Str)});
}

void add_engine_world(ScriptPackageWriter& w, const EngineWorldRefs& r) {
  w.add_function(r.actor, {.name = "SetTimer",
                           .flags = func_flag::kNative,
                           .params = {param("NewTimerRate", P::Float), param("bLoop", P::Bool)}});
  empty_event(w, r.actor, "Timer");
  // Results come back through the out parameter, one actor for each pass of the loop. MatchTag
  // stands last so that a caller can omit it.
  w.add_function(r.actor, {.name = "AllActors",
                           .flags = func_flag::kNative,
                           .params = {param("BaseClass", P::Class, r.object), out_param("Actor", P::Object, r.actor),
                                      param("MatchTag", P::Name)}});

  // The level's lists: each head on LevelInfo, each link on its member.
  w.add_property(r.level_info, {.name = "PawnList", .type = P::Object, .ref = r.pawn});
  // The lists are linked through their members: a walk starts at the head and follows
  // nextController until it meets none. With a single link each, a controller or pawn can have
  // only one place in its list.
  w.add_property(r.level_info, {.name = "ControllerList", .type = P::Object, .ref = r.controller});
  w.add_property(r.pawn, {.name = "nextPawn", .type = P::Object, .ref = r.pawn});
  w.add_property(r.controller, {.name = "nextController", .type = P::Object, .ref = r.controller});
  // The add and remove natives take no parameters, as they act on the object they are called on.
  w.add_function(r.pawn, {.name = "AddPawn", .flags = func_flag::kNative});
  w.add_function(r.pawn, {.name = "RemovePawn", .flags = func_flag::kNative});
  w.add_function(r.controller, {.name = "AddController", .flags = func_flag::kNative});
  w.add_function(r.controller, {.name = "RemoveController", .flags = func_flag::kNative});
}

void add_game_world(ScriptPackageWriter& w, const GameWorldRefs& r) {
  add_beacon(w);
  add_game_report(w, r.game);
  write_body(w, w.add_function(r.player_controller, {.name = "PostBeginPlay"}),
           [](BytecodeAssembler& a) {
             // The controller joins the level's list before the HUD is spawned, so HUD start-up
             // code can already find it there. A call without arguments still needs end_parms to
             // close it.
             a.virtual_call("AddController").end_parms();
             a.virtual_call("SpawnHUD").end_parms();  // demo_game_canvas.cpp
           });
}

}  // namespace qv7::testing::demo
