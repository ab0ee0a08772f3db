#pragma once
// The demo game's use of the trace, containment and persistent-store
// natives (demo_game_natives.cpp): the declarations Engine gains
// (Actor.Trace, Volume.Encompasses), the probe that traces down to find
// what it stands on, the warden that asks the corner volume whether the
// player's pawn is inside it, and the slots DemoGameInfo keeps on the
// persistent store.

#include "support/script_package.h"

namespace qv7::testing::demo {

struct EngineNativesRefs {
  ObjRef actor = 0, volume = 0, vector = 0;
};
void add_engine_natives(ScriptPackageWriter& w, const EngineNativesRefs& refs);

// DemoProbe, DemoWarden and DemoGameInfo.KeepSlots, which the game's
// PostLogin calls once the level load has spawned the store. `vector` is
// the package's import of Core's Vector.
void add_game_natives(ScriptPackageWriter& w, ObjRef game, ObjRef vector);

}  // namespace qv7::testing::demo
