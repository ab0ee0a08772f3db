#pragma once
// The demo game's navigation and interpolation (demo_game_nav.cpp): the
// declarations Engine gains for reach specs, path nodes, route search,
// latent moves, sight and interpolation paths; the game's flying patrol
// with its controller, and the floating prop's flight points; and the
// map's path nodes, patrol and flight.

#include <array>
#include <functional>
#include <string_view>
#include <vector>

#include "support/script_package.h"
#include "support/tag_writer.h"

namespace qv7::testing::demo {

// The object comparison on Core's Object.
void add_core_nav(ScriptPackageWriter& w, ObjRef object);

struct EngineNavRefs {
  ObjRef object = 0, vector = 0, rotator = 0;
  ObjRef actor = 0, navigation_point = 0, controller = 0, pawn = 0;
};
void add_engine_nav(ScriptPackageWriter& w, const EngineNavRefs& refs);

// DemoPatrol, ZRAIController and DemoPatrolController, DemoFloater and
// DemoFlightPoint.
void add_game_nav(ScriptPackageWriter& w);

// Adds an object of class `cls` named `name` inside the level: an actor
// (listed in the level's actors) or a plain object.
using MapAddFn = std::function<ObjRef(ObjRef cls, std::string_view name, const std::vector<TagSpec>& tags)>;
// The path nodes with their reach specs, the patrol and the flight.
void add_map_nav(ScriptPackageWriter& w, const MapAddFn& actor, const MapAddFn& object);

// The patrol flies this high over the floor, clear of everything that
// stands on it; its four path nodes line the -x half and the y walls of
// the room, off the +x corners, and it visits them in this order.
inline constexpr float kPatrolHeight = 200.0f;
inline constexpr std::array<std::array<float, 3>, 4> kPathNodes = {{
    {-420.0f, 380.0f, kPatrolHeight},
    {-420.0f, -380.0f, kPatrolHeight},
    {180.0f, -420.0f, kPatrolHeight},
    {-60.0f, 420.0f, kPatrolHeight},
}};
// Where the patrol starts: nearest to the first node.
inline constexpr std::array<float, 3> kPatrolStart = {-360.0f, 330.0f, kPatrolHeight};

// The floating prop's loop of three flight points under the ceiling; the
// prop starts on the first and flies toward the second.
inline constexpr std::array<std::array<float, 3>, 3> kFlightPoints = {{
    {-150.0f, -60.0f, 330.0f},
    {150.0f, -60.0f, 330.0f},
    {0.0f, 180.0f, 330.0f},
}};
// Each leg of the flight takes 1 / kFlightRate seconds.
inline constexpr float kFlightRate = 0.5f;

}  // namespace qv7::testing::demo
