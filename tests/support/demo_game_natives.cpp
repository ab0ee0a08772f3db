// The demo game's probe, warden and store slots.
//
// DemoProbe traces straight down from where it stands once a second and
// logs what the trace met; then it has the player's pawn trace down from
// where the pawn stands, which the trace itself reports in its own line,
// and logs what that met. DemoWarden asks the physics volume it watches,
// once a second, whether the player's pawn is inside it (Encompasses) and
// logs when that answer changes. DemoGameInfo.KeepSlots creates and finds
// slots on the persistent store and logs each answer: two new keys (the
// second sorting before the first), an existing one in another case, and
// two look-ups.

#include "support/demo_game_natives.h"

#include <string>

#include "support/demo_game.h"
#include "support/demo_game_parts.h"
#include "support/demo_game_play.h"

namespace qv7::testing::demo {
namespace {

using P = PropertyType;

constexpr float kWatchPeriod = 1.0f;
// How far below itself the probe looks for ground.
constexpr float kProbeReach = 200.0f;
// The result sizes a context token records for an Int and a Bool.
constexpr std::uint8_t kIntResult = 4;
constexpr std::uint8_t kBoolResult = 4;

// PostBeginPlay: a looping timer of the watch period.
void start_watch_timer(ScriptPackageWriter& w, ObjRef cls) {
  write_body(w, w.add_function(cls, {.name = "PostBeginPlay"}), [](BytecodeAssembler& a) {
    a.virtual_call("SetTimer").params({[](BytecodeAssembler& b) { b.float_const(kWatchPeriod); },
                                       [](BytecodeAssembler& b) { b.bool_true(); }});
  });
}

void add_probe(ScriptPackageWriter& w, ObjRef actor, ObjRef vector) {
  const ObjRef probe = w.add_class({.name = "DemoProbe", .super = actor, .class_flags = kClassFlags});
  start_watch_timer(w, probe);
  const ObjRef location = member_import(w, actor, "StructProperty", "Location");
  const ObjRef player_controller = w.import_class(kDemoEnginePackage, "PlayerController");
  const ObjRef controller = w.import_class(kDemoEnginePackage, "Controller");
  const ObjRef pawn_of = member_import(w, controller, "ObjectProperty", "Pawn");
  const ObjRef all_actors = member_import(w, actor, "Function", "AllActors");
  const ObjRef timer = w.add_function(probe, {.name = "Timer",
                                              .locals = {{.name = "HitLocation", .type = P::Struct, .ref = vector},
                                                         {.name = "HitNormal", .type = P::Struct, .ref = vector},
                                                         {.name = "Ground", .type = P::Object, .ref = actor},
                                                         {.name = "C", .type = P::Object, .ref = controller}}});
  const ObjRef hit_location = timer + 1, hit_normal = timer + 2, ground = timer + 3, each = timer + 4;
  // Trace(HitLocation, HitNormal, <from> - vect(0, 0, kProbeReach)) on the
  // actor `from` stands for.
  const auto trace_down = [=](const BytecodeAssembler::Expr& from) {
    return [=](BytecodeAssembler& b) {
      b.virtual_call("Trace").params(
          {[=](BytecodeAssembler& c) { c.local(hit_location); }, [=](BytecodeAssembler& c) { c.local(hit_normal); },
           [=](BytecodeAssembler& c) {
             c.native(kSubtractVectorVector).params(
                 {from, [](BytecodeAssembler& d) { d.vector_const(0, 0, kProbeReach); }});
           }});
    };
  };
  const auto pawn = member_of(local_var(each), kObjectSize, pawn_of);
  write_body(w, timer, [=, &w](BytecodeAssembler& a) {
    a.let().local(ground);
    trace_down([=](BytecodeAssembler& b) { b.instance(location); })(a);
    log_self_and(a, " stands on ", ground);
    // The player's pawn traces down too, which the trace reports on its own.
    auto end = a.label();
    a.iterator([=](BytecodeAssembler& b) { b.final_call(all_actors).object_const(player_controller).local(each).end_parms(); },
               end);
    a.let().local(ground);
    call_on(w, a, pawn, kObjectSize, trace_down(member_of(pawn, kVectorSize, location)));
    log_self_and(a, " sees the player's pawn stand on ", ground);
    a.iterator_next();
    a.iterator_pop();
    a.bind(end);
  });
}

void add_warden(ScriptPackageWriter& w, ObjRef actor) {
  const ObjRef volume = w.import_class(kDemoEnginePackage, "Volume");
  const ObjRef player_controller = w.import_class(kDemoEnginePackage, "PlayerController");
  const ObjRef controller = w.import_class(kDemoEnginePackage, "Controller");
  const ObjRef pawn_of = member_import(w, controller, "ObjectProperty", "Pawn");
  const ObjRef all_actors = member_import(w, actor, "Function", "AllActors");

  const ObjRef warden = w.add_class({.name = "DemoWarden", .super = actor, .class_flags = kClassFlags});
  const ObjRef watched = w.add_property(warden, {.name = "Watched", .type = P::Object, .ref = volume});
  const ObjRef inside = w.add_property(warden, {.name = "bInside", .type = P::Bool});
  start_watch_timer(w, warden);

  // Watch(Other): logs when Other comes into the watched volume or leaves it.
  const ObjRef watch = w.add_function(warden, {.name = "Watch", .params = {param("Other", P::Object, actor)}});
  const ObjRef other = watch + 1;
  write_body(w, watch, [=, &w](BytecodeAssembler& a) {
    auto outside = a.label(), enter = a.label(), done = a.label();
    a.jump_if_not(outside);
    call_on(w, a, [=](BytecodeAssembler& b) { b.instance(watched); }, kBoolResult, [=](BytecodeAssembler& b) {
      b.virtual_call("Encompasses").params({[=](BytecodeAssembler& c) { c.local(other); }});
    });
    a.jump_if_not(enter).instance(inside);
    a.jump(done);
    a.bind(enter).let_bool().instance(inside).bool_true();
    log_self_and(a, " sees enter ", other);
    a.jump(done);
    a.bind(outside).jump_if_not(done).instance(inside);
    a.let_bool().instance(inside).bool_false();
    log_self_and(a, " sees leave ", other);
    a.bind(done);
  });

  // Timer: every player controller's pawn is watched.
  const ObjRef timer = w.add_function(warden, {.name = "Timer",
                                               .locals = {{.name = "C", .type = P::Object, .ref = controller}}});
  const ObjRef each = timer + 1;
  write_body(w, timer, [=](BytecodeAssembler& a) {
    auto end = a.label();
    a.iterator([=](BytecodeAssembler& b) { b.final_call(all_actors).object_const(player_controller).local(each).end_parms(); },
               end);
    a.virtual_call("Watch").params({member_of(local_var(each), kObjectSize, pawn_of)});
    a.iterator_next();
    a.iterator_pop();
    a.bind(end);
  });
}

// DemoGameInfo.KeepSlots: each answer logged as "DemoGameInfo.<call> <key> <index>".
void add_store_slots(ScriptPackageWriter& w, ObjRef game) {
  const ObjRef store_of =
      member_import(w, w.import_class(kDemoEnginePackage, "GameInfo"), "ObjectProperty", "PersistentStore");
  const ObjRef keep = w.add_function(game, {.name = "KeepSlots"});
  write_body(w, keep, [=, &w](BytecodeAssembler& a) {
    const std::pair<const char*, const char*> calls[] = {
        {"CreateSlot", "Lift"}, {"CreateSlot", "Alpha"}, {"CreateSlot", "lift"},
        {"FindSlot", "lift"},   {"FindSlot", "Zeta"},
    };
    for (const auto& [function, key] : calls) {
      const std::string call = function, text = key;
      log_joined(a, "DemoGameInfo." + call + " " + text + " ", [=, &w](BytecodeAssembler& b) {
        b.primitive_cast(kIntToStr);
        call_on(w, b, [=](BytecodeAssembler& c) { c.instance(store_of); }, kIntResult, [=](BytecodeAssembler& c) {
          c.virtual_call(call).params({[=](BytecodeAssembler& d) { d.string_const(text); }});
        });
      });
    }
  });
}

}  // namespace

void add_engine_natives(ScriptPackageWriter& w, const EngineNativesRefs& r) {
  w.add_function(r.actor, {.name = "Trace",
                           .flags = func_flag::kNative,
                           .params = {out_param("HitLocation", P::Struct, r.vector),
                                      out_param("HitNormal", P::Struct, r.vector), param("TraceEnd", P::Struct, r.vector),
                                      param("TraceStart", P::Struct, r.vector), param("bTraceActors", P::Bool),
                                      param("Extent", P::Struct, r.vector)},
                           .return_type = ret(P::Object, r.actor)});
  w.add_function(r.volume, {.name = "Encompasses",
                            .flags = func_flag::kNative,
                            .params = {param("Other", P::Object, r.actor)},
                            .return_type = ret(P::Bool)});
}

void add_game_natives(ScriptPackageWriter& w, ObjRef game, ObjRef vector) {
  const ObjRef actor = w.import_class(kDemoEnginePackage, "Actor");
  add_probe(w, actor, vector);
  add_warden(w, actor);
  add_store_slots(w, game);
}

}  // namespace qv7::testing::demo
