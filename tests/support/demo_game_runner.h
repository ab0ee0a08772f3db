#pragma once
// The demo game's share of the runner's scripted actions
// (demo_game_runner.cpp): the player's beans and movement states, the
// pawn's figure and fall line, and the lift's answer to a trigger.

#include "support/script_package.h"

namespace qv7::testing::demo {

// Actor's DrawType (a Byte: 2 draws the actor's Mesh).
void add_engine_runner(ScriptPackageWriter& w, ObjRef actor);

struct GameRunnerRefs {
  ObjRef pawn = 0;               // DemoPawn
  ObjRef player_controller = 0;  // DemoPlayerController
  ObjRef lift = 0;               // DemoLift
};
// DemoPawn: wears the figure (Mesh DemoFigure, DrawType 2), Jellybeans,
// GetInventoryCount(ItemName) (the bean count for 'Jellybean', else 0) and
// a Falling line; DemoPlayerController:
// GiveBeans(Count) onto its pawn and the states PlayerWalking (its auto
// state) and PlayerFlying; DemoLift: Trigger(Other, EventInstigator), which
// names its instigator.
void add_game_runner(ScriptPackageWriter& w, const GameRunnerRefs& r);

}  // namespace qv7::testing::demo
