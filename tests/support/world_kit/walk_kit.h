#pragma once
// The natives kit (whose actor kit has the wall mounting's properties and
// Mount event) grown with what the ground movement of pawns reads and the
// events it sends:
//
//   Actor:          ConstantAcceleration (vector), bBounce;
//                   events HitWall(HitNormal vector, Wall actor), Landed(HitNormal vector)
//   Pawn:           bIsWalking, bIsCrouched, WalkingPct, CrouchedPct, AccelRate,
//                   GroundSpeed, DesiredSpeed, AirControl, bCanJump,
//                   bCanWalkOffLedges, StepHeight, StepWidth; event Falling()
//   Controller:     MoveTimer; event MayFall()
//   PhysicsVolume:  GroundFriction, Gravity (vector)
//
//   KitWorld w = build_natives_world(walk_kit_parts());
//   w.on("Pawn.Mount", {.result = Value::of_bool(true)});

#include "support/world_kit/natives_kit.h"

namespace qv7::testing {

ActorKit walk_kit_parts();

}  // namespace qv7::testing
