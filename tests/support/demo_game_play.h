#pragma once
// The demo game's share of loading a level, logging a player in and
// ticking (demo_game_play.cpp): added to the Core, Engine and DemoGame
// packages by their builders, and the package ZRGame.

#include <cstdint>
#include <string_view>

#include "support/script_package.h"

namespace qv7::testing::demo {

// GotoState and the text comparison on Core's Object.
void add_core_play(ScriptPackageWriter& w, ObjRef object);

struct EnginePlayRefs {
  ObjRef object = 0, vector = 0, rotator = 0;
  ObjRef actor = 0, location = 0, rotation = 0;
  ObjRef level_info = 0, game = 0, player_start = 0;
  ObjRef controller = 0, pawn = 0;
  ObjRef interaction = 0, console = 0, gui = 0;
};
struct EnginePlay {
  ObjRef player_controller = 0;
  ObjRef world_info = 0;  // LevelInfo.WorldInfo
};
EnginePlay add_engine_play(ScriptPackageWriter& w, const EnginePlayRefs& refs);

struct GamePlayRefs {
  ObjRef object = 0, vector = 0;
  ObjRef game = 0;               // DemoGameInfo
  ObjRef player_controller = 0;  // DemoPlayerController
  ObjRef pawn = 0;               // DemoPawn
  ObjRef gui = 0;                // DemoGUIController
};
void add_game_play(ScriptPackageWriter& w, const GamePlayRefs& refs);

}  // namespace qv7::testing::demo
