#pragma once
// The walking kit grown with what movers, the small physics modes and the
// dispatch read and the events they send:
//
//   Actor:  DesiredRotation, RotationRate (rotators); bRotateToDesired,
//           bRollToDesired, bHardAttach, bTrailerSameRotation,
//           bTrailerPrePivot, bTrailerAllowRotation; AirSpeed, Mass,
//           EnemyTurnSpeed; the event EncroachedBy(Other actor); the
//           native FinishInterpolation
//   Pawn:   the states Mounting and Idle (no code), for the climb's end
//   Mover:  bUseShortestRotation, PhysAlpha, PhysRate, MoverGlideType,
//           KeyNum, OldPos, BasePos, OldRot, BaseRot, KeyPos and KeyRot of
//           kMoverKeys elements, each followed by a property of its kind
//           (AfterKeyPos, AfterKeyRot, so that a key read past an array
//           would show); events KeyFrameReached(),
//           EncroachingOn(Other actor) answering Bool
//
//   PhysicsWorld p{movers_kit()};
//   w.on("Mover.EncroachingOn", {.result = Value::of_bool(true)});

#include <cstdint>

#include "support/world_kit/walk_kit.h"

namespace qv7::testing {

// Keys a kit mover has in KeyPos and KeyRot.
inline constexpr std::uint16_t kMoverKeys = 8;

ActorKit movers_kit_parts();
// The same, built as the natives kit builds (walking worlds are built so).
KitWorld movers_kit();

}  // namespace qv7::testing
