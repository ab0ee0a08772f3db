#pragma once
// Level load: a map package becomes the running level. The script runtime
// gets the world's natives and the configured class defaults, every object
// of the map becomes live, a new World is attached with its collision
// world, and the game starts up: world info, game and persistent store,
// the level actors' begin-play passes, attach tags, the player's login and
// placement, the travelling inventory and the start menu. The order of
// these steps is seen by the game's script, so it is kept exactly.

#include <optional>

#include "core/game_config.h"
#include "package/package.h"
#include "script/script_error.h"
#include "world/lib/travel_state.h"

namespace qv7::script {
class Vm;
}

namespace qv7::world {

// The menu class that QV7_MENU names, opened after the load.
inline constexpr std::string_view kMenuSwitch = "QV7_MENU";
// Presence: print how many class default values the ini files gave.
inline constexpr std::string_view kConfigDebugSwitch = "QV7_CONFIG_DEBUG";
inline constexpr std::string_view kPersistentStoreClass = "ZRGame.PersistentStore";
inline constexpr std::string_view kFrontendMenuClass = "QGame.QVPageFrontend";

// Loads `map` as the running level; `travel` is the travelling inventory of
// a level travel (none for a fresh load). Fails with "no Actor class" before
// changing anything when the class database has no Actor; a spawn error of
// the game or the store is returned with the new World left attached.
// Every load leaves the three travel carries empty, whether or not it got
// to the steps that take them.
script::SResult<void> load_level(script::Vm& vm, package::SharedPackage map, core::GameConfig config,
                                 std::optional<TravelState> travel);

// A fresh load: load_level without a travel state.
script::SResult<void> load_world(script::Vm& vm, package::SharedPackage map, core::GameConfig config);

}  // namespace qv7::world
