#pragma once
// The demo game's walking (demo_game_walk.cpp): what Engine's actors, pawns
// and controllers gain for ground movement (velocity, acceleration, the
// walking numbers, and the wall, landing, falling and climbing events), the
// player's DemoPawn walking, and DemoWalker, a pawn whose controller walks
// it over the course of the map (a step, a ramp up onto a platform, off the
// platform's edge and back into its wall), logging every event it hears.

#include <array>

#include "support/script_package.h"

namespace qv7::testing::demo {

struct EngineWalkRefs {
  ObjRef vector = 0, actor = 0, pawn = 0, controller = 0, rotator = 0;
};
void add_engine_walk(ScriptPackageWriter& w, const EngineWalkRefs& refs);

// DemoWalker and DemoWalkerController, and DemoPawn's walking defaults.
struct GameWalkRefs {
  ObjRef vector = 0;  // Core's Vector
  ObjRef pawn = 0;    // DemoPawn
};
void add_game_walk(ScriptPackageWriter& w, const GameWalkRefs& refs);

// The course, in world units: three static-mesh props in a row along
// y = kWalkCourseY in the -x half of the room, and the walker's start.
// The step is kWalkStepHeight high, the platform kWalkPlatformHeight (more
// than the step-up's 26, less than the walkers' MaxMountHeight); the ramp
// rises along +x from the floor to the platform's top.
inline constexpr float kWalkCourseY = 95.0f;
inline constexpr float kWalkCourseHalfWidth = 45.0f;
inline constexpr float kWalkStepHeight = 20.0f;
inline constexpr float kWalkPlatformHeight = 40.0f;
inline constexpr float kWalkStepHalfLength = 15.0f;
inline constexpr float kWalkRampHalfLength = 40.0f;
inline constexpr float kWalkPlatformHalfLength = 35.0f;
inline constexpr float kWalkStepX = -410.0f;      // from -425 to -395
inline constexpr float kWalkRampX = -287.0f;      // from -327 to -247
inline constexpr float kWalkPlatformX = -212.0f;  // from -247 to -177
inline constexpr std::array<float, 3> kWalkerStart = {-470.0f, 100.0f, 44.5f};
inline constexpr float kWalkerMaxMountHeight = 64.0f;

}  // namespace qv7::testing::demo
