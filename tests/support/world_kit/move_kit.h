#pragma once
// The walk kit grown with the AI kit's parts and what latent controller
// movement reads, writes and calls:
//
//   Pawn:        SetWalking(bool) event, recorded
//   Controller:  MoveTarget, Destination (vector), bMoveToSuccess; the nine
//                controller natives declared (FindPathToward(actor),
//                FindPathTo(vector), actorReachable(actor),
//                pointReachable(vector), MoveTo(vector, actor, bool),
//                MoveToward(actor, actor, float, float, bool),
//                WaitForLanding(), FinishRotation(), StopMovement()) and
//                registered by build_move_world
//
//   ActorKit parts = move_kit_parts();
//   ... add a Controller subclass with assembled state code ...
//   KitWorld w = build_move_world(parts);
//   AiActors bot = add_controlled_pawn(w, "Controller", "Bot", {0, 0, 0});

#include "support/world_kit/ai_kit.h"
#include "support/world_kit/walk_kit.h"

namespace qv7::testing {

ActorKit move_kit_parts();
// The natives world of the kit with the controller natives registered.
KitWorld build_move_world(const ActorKit& parts);
KitWorld move_kit();

}  // namespace qv7::testing
