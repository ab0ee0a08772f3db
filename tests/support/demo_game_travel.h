#pragma once
// The demo game's share of saving, loading and level travel
// (demo_game_travel.cpp): the properties Engine's actors, level info and
// player controller gain, and the game's travelling pawn.

#include <cstdint>

#include "support/script_package.h"

namespace qv7::testing::demo {

struct EngineTravelRefs {
  ObjRef actor = 0, level_info = 0, player_controller = 0;
};
void add_engine_travel(ScriptPackageWriter& w, const EngineTravelRefs& refs);

struct GameTravelRefs {
  ObjRef game = 0;  // DemoGameInfo
  ObjRef pawn = 0;  // DemoPawn
};
// DemoPawn's travelling Health; its defaults (bTravel among them) are set
// with the pawn's others.
void add_game_travel(ScriptPackageWriter& w, const GameTravelRefs& refs);

// DemoPawn's Health when nothing changed it.
inline constexpr std::int32_t kDemoPawnHealth = 100;

}  // namespace qv7::testing::demo
