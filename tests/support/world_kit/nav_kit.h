#pragma once
// The natives kit grown with navigation points and reach specs, route
// fields on controllers, and interpolation points with their manager:
//
//   NavKit nav = nav_kit_parts();
//   KitWorld w = nav.parts.kit.build();           // or nav_kit()
//   ObjId a = nav_point(w, "A", {0, 0, 0});
//   ObjId b = nav_point(w, "B", {300, 0, 0});
//   link(w, a, b, 0);                               // Distance 0: the straight line
//   AiPair ai = ai_pair(w, "Bot", {-50, 0, 0});
//
// Classes: NavigationPoint (PathList of ReachSpec, cost, ExtraCost,
// bBlocked) and PathNode below it; ReachSpec (End, Distance), a plain
// object; Controller gains RouteCache[16], RouteGoal, RouteDist, and
// AIController sits below it; ShortController (Pawn, RouteCache[4], then
// RouteNext, RouteGoal, RouteDist) stands for a class with a short cache.
// Actor gains IPSpeed. InterpolationPoint carries Prev, Next, DesiredSpeed,
// PathDist, Smoothing, StartControlPoint, EndControlPoint, bConstantSpeed,
// bInstantNextPath, bFaceMoveDirection, bNewRotationSmoothing, bTurnChange,
// Pause[8], ViewTargetTag[8], ViewTarget[8] and the recorded event
// InterpolateEnd(Object, Bool); InterpolationManager carries PhysRate, Dest,
// PhysAlpha, PauseNum, RemainingPause, StartPause, bInstantMove,
// OldDesiredX, OldDesiredZ, TurnRateX, TurnRateZ and the recorded events
// UpdateCamera(Float) and FinishedInterpolation(Object).

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "core/vec3.h"
#include "script/value.h"
#include "support/world_kit/ai_kit.h"
#include "support/world_kit/natives_kit.h"

namespace qv7::testing {

inline constexpr std::uint16_t kRouteCacheDim = 16;
inline constexpr std::uint16_t kShortRouteCacheDim = 4;
inline constexpr std::uint16_t kPauseSlots = 8;

struct NavKit {
  ActorKit parts;
  ObjRef navigation_point = 0;
  ObjRef interpolation_point = 0;
  ObjRef manager = 0;
};

NavKit nav_kit_parts();
KitWorld nav_kit();

// A navigation point (of `cls`, PathNode or below NavigationPoint) at `at`.
script::ObjId nav_point(KitWorld& w, std::string_view name, core::Vec3 at,
                        std::string_view cls = "PathNode");
// A ReachSpec from a to b holding `distance`, appended to a's PathList.
script::ObjId link(KitWorld& w, script::ObjId a, script::ObjId b, script::Value distance);
script::ObjId link(KitWorld& w, script::ObjId a, script::ObjId b, std::int32_t distance);
// Both ways, each with Distance 0 (the straight-line distance).
void link_both(KitWorld& w, script::ObjId a, script::ObjId b);

// columns x rows points `spacing` apart from `origin` along +x and +y, row
// by row, named "N<column>_<row>", each linked both ways with its four
// neighbours by the straight-line distance, except the pairs that `walled`
// (given the two locations) says a wall parts.
struct GridGraph {
  std::vector<script::ObjId> nodes;  // row-major
  std::int32_t columns = 0;
  script::ObjId at(std::int32_t column, std::int32_t row) const {
    return nodes[static_cast<std::size_t>(row * columns + column)];
  }
};
using WallTest = std::function<bool(core::Vec3, core::Vec3)>;
GridGraph grid_graph(KitWorld& w, std::int32_t columns, std::int32_t rows, float spacing,
                     core::Vec3 origin = {}, const WallTest& walled = {});

// A controller of `cls` named `name` + "Controller" and a Pawn `name` at
// `at` (radius 25, height 44), each naming the other.
using AiPair = AiActors;
AiPair ai_pair(KitWorld& w, std::string_view name, core::Vec3 at,
               std::string_view cls = "AIController");

// An interpolation point at `at`.
script::ObjId interp_point(KitWorld& w, std::string_view name, core::Vec3 at);

// Points "I0", "I1", ... at the locations, each naming the one before as
// Prev and the one after as Next; a Thing "Rider" at the first point with
// bInterpolating set; and an InterpolationManager "Manager" with
// Owner the rider, Physics 7, PhysRate 1 and Dest the second point (the
// first when there is only one).
struct InterpChain {
  std::vector<script::ObjId> points;
  script::ObjId rider{};
  script::ObjId manager{};
};
InterpChain interp_chain(KitWorld& w, const std::vector<core::Vec3>& at);

// The controller's RouteCache elements as show_value writes them.
std::vector<std::string> route_cache_names(KitWorld& w, script::ObjId controller);

}  // namespace qv7::testing
