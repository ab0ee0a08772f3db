#pragma once
// The demo game's use of the world natives (demo_game_world.cpp): the
// declarations Core and Engine gain (text natives, timers, the actor
// iterator, the pawn and controller lists) and the game's classes that call
// them (DemoBeacon, and the start-up report of DemoGameInfo).

#include "support/script_package.h"

namespace qv7::testing::demo {

// Localize, SetPropertyText and GetPropertyText on Core's Object.
void add_core_world(ScriptPackageWriter& w, ObjRef object);

struct EngineWorldRefs {
  ObjRef object = 0, actor = 0, level_info = 0, pawn = 0, controller = 0;
};
void add_engine_world(ScriptPackageWriter& w, const EngineWorldRefs& refs);

struct GameWorldRefs {
  ObjRef game = 0;               // DemoGameInfo
  ObjRef player_controller = 0;  // DemoPlayerController
};
void add_game_world(ScriptPackageWriter& w, const GameWorldRefs& refs);

}  // namespace qv7::testing::demo
