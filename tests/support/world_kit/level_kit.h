#pragma once
// The actor kit grown with what a level load reads and sends, for load and
// tick tests over small map packages:
//
//   LevelKit level = level_kit_parts();
//   CollisionMapWriter map("Room");
//   map.actor("Thing", "A", {map.name_tag("Tag", "Door1")});
//   level.parts.kit.add_file(map.file_path(), map.build());
//   KitWorld w = level.parts.kit.build();
//   auto loaded = world::load_world(w.vm(), kit_map(w, "Room"), level_config({"DefaultGame=Engine.GameInfo"}));
//
// Added to the actor kit: GameInfo gets PersistentStore and the events
// InitGame, Login (answers an Object), PostLogin and AcceptInventory;
// LevelInfo gets WorldInfo and bStartup; Actor gets Label and LifeSpan and
// the events FilterForCurrentGameState, RestorePersistentData,
// PostPersistentDataRestored, TravelPreAccept and TravelPostAccept;
// Controller gets Player, PlayerInput, Camera, PlayerReplicationInfo and
// InitInputSystem. New classes: KitWorldInfo (a plain object), Viewport and
// InteractionMaster (AddInteraction answers an Object), Console,
// GUIController (InitializeController, OpenMenu), SmartStart (and
// Pawn) with PreviousLevelName, Inventory (Charge, Partner), and the
// package ZRGame with its PersistentStore. Every event is recorded.

#include <string>
#include <string_view>
#include <vector>

#include "core/game_config.h"
#include "package/package.h"
#include "support/world_kit/actor_kit.h"
#include "support/world_kit/collision_map.h"

namespace qv7::testing {

struct LevelKit {
  ActorKit parts;
  ObjRef game_info = 0;
  ObjRef player_controller = 0;
  ObjRef inventory = 0;
};

LevelKit level_kit_parts();


// A configuration whose Default.ini holds `lines` (each "[Section]" or
// "Key=Value"); a line without a section before it goes to Engine.Engine.
core::GameConfig level_config(const std::vector<std::string>& lines);

// The map package of that name from the kit's package set; stops the
// program when it does not load.
package::SharedPackage kit_map(KitWorld& w, std::string_view name);

// The game's Login answers a new PlayerController "Player0" possessing a
// new Pawn "Pawn0", both appended to the actor list.
void answer_login_with_pawn(KitWorld& w);

// A generated level for benchmarks and fuzz seeds: a LevelInfo, then
// `actors` actors, most of them static Things, the rest plain ones with
// tags and attach tags between them.
ByteVec generated_level_map(std::string_view name, std::size_t actors);

}  // namespace qv7::testing
