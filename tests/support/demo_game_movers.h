#pragma once
// The demo game's moving things (demo_game_movers.cpp): what Engine's
// actors and movers gain for keyframed movement, spinning and riding, and
// the game's lift, its rider, the spinning prop and the climb of the
// player's pawn.

#include "support/script_package.h"

namespace qv7::testing::demo {

struct EngineMoverRefs {
  ObjRef actor = 0, mover = 0, vector = 0, rotator = 0;
};
void add_engine_movers(ScriptPackageWriter& w, const EngineMoverRefs& r);

struct GameMoverRefs {
  ObjRef vector = 0;
  ObjRef pawn = 0;  // DemoPawn
};
struct GameMovers {
  ObjRef lift = 0;  // DemoLift
};
GameMovers add_game_movers(ScriptPackageWriter& w, const GameMoverRefs& r);

}  // namespace qv7::testing::demo
