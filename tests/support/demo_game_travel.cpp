// Saving, loading and travel in the demo game. Every actor may travel
// (bTravel) and carry an inventory chain; the level info says whether a
// level hands the player's items on (bNextItems); the player controller
// holds the save request the tick looks at. The demo's pawn travels with
// its Health, says when a saved game has been applied to it, and the game
// says when it accepts a travelled inventory.

#include "support/demo_game_travel.h"

#include "support/demo_game.h"
#include "support/demo_game_parts.h"
#include "support/demo_game_play.h"

namespace qv7::testing::demo {
namespace {

using P = PropertyType;

}  // namespace

void add_engine_travel(ScriptPackageWriter& w, const EngineTravelRefs& r) {
  w.add_property(r.actor, {.name = "bTravel", .type = P::Bool});
  w.add_property(r.actor, {.name = "Inventory", .type = P::Object, .ref = r.actor});
  empty_event(w, r.actor, "PostLoadGame", {param("bLoadedFromSave", P::Bool)});
  w.add_property(r.level_info, {.name = "bNextItems", .type = P::Bool});
  w.add_property(r.player_controller, {.name = "bQueuedToSaveGame", .type = P::Bool});
  w.add_property(r.player_controller, {.name = "iSaveSlotID", .type = P::Int});
  w.add_property(r.player_controller, {.name = "AdditionalSaveGameCommand", .type = P::Str});
}

void add_game_travel(ScriptPackageWriter& w, const GameTravelRefs& r) {
  const ObjRef actor = w.import_class(kDemoEnginePackage, "Actor");
  w.add_property(r.pawn, {.name = "Health", .type = P::Int, .flags = prop_flag::kTravel});

  const ObjRef post_load = w.add_function(r.pawn, {.name = "PostLoadGame", .params = {param("bLoadedFromSave", P::Bool)}});
  {
    BytecodeAssembler a = w.assembler();
    log_joined(a, "DemoPawn.PostLoadGame ", [](BytecodeAssembler& b) { b.primitive_cast(kObjectToStr).self(); });
    a.return_nothing();
    w.set_script(post_load, a.finish());
  }
  const ObjRef accept = w.add_function(r.game, {.name = "AcceptInventory", .params = {param("PlayerPawn", P::Object, actor)}});
  {
    BytecodeAssembler a = w.assembler();
    log_joined(a, "DemoGameInfo.AcceptInventory ",
               [=](BytecodeAssembler& b) { b.primitive_cast(kObjectToStr).local(accept + 1); });
    a.return_nothing();
    w.set_script(accept, a.finish());
  }
}

}  // namespace qv7::testing::demo
