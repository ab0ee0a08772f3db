#pragma once
// The AI controller's choice of where to head: the script function
// ZRAIController.FindClosestNavPoint, replaced by a native unless the switch
// QV7_NO_NAV_OVERRIDE is set.

#include "world/natives/native_support.h"

namespace qv7::world {

// Navigation points farther than this (after doubling, below) are never
// chosen.
inline constexpr float kNavPointReach = 1500.0f;

// The nearest NavigationPoint the controller's pawn reaches in a straight
// line with a box of 0.3 times its cylinder, a point away from the player's
// hero (the LevelInfo's PlayerHeroActor) counting twice its distance; the
// nearest one at all when none is reachable; None when nothing lies within
// reach. Ties go to the point earlier in the actor list.
QV7_WORLD_NATIVE(native_find_closest_nav_point);

}  // namespace qv7::world
