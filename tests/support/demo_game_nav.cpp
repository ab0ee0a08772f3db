// The demo game's navigation and interpolation. Engine declares what route
// search, latent moves, sight and interpolation paths read and call: reach
// specs and path nodes, the controller's route, move and focus properties
// with its nine movement natives and SeePlayer, the pawn's senses and
// speeds, and the interpolation points and manager with their events.
//
// The game adds a patrol: a small flying pawn whose controller (a
// ZRAIController, whose script FindClosestNavPoint knows no answer, so the
// answer seen is the native one) asks for its first node, then loops
// through its four path nodes with FindPathToward and MoveToward, saying
// when it reaches each, and says when it first sees the player, checking
// the line with FastTrace. A floating prop rides an interpolation manager
// round a loop of three flight points; each point, when its leg ends, sends
// the manager on to the next.

#include "support/demo_game_nav.h"

#include <string>

#include "support/demo_game.h"
#include "support/demo_game_parts.h"
#include "support/demo_game_play.h"
#include "support/demo_game_tags.h"
#include "support/demo_game_view.h"

namespace qv7::testing::demo {
namespace {

using P = PropertyType;

// The probe bit of SeePlayer: the patrol's state both probes and lets it
// through.
constexpr std::uint64_t kSeePlayerProbe = 1ull << 40;
constexpr std::uint16_t kRouteCacheSlots = 16;
constexpr std::uint16_t kPauseSlotCount = 8;
constexpr std::uint16_t kPatrolRouteSlots = 4;
// How long the patrol waits before asking again for a way it lacks.
constexpr float kRetryDelay = 0.5f;
constexpr std::uint8_t kInterpolatingPhysics = 7;
constexpr float kFloaterScale = 0.25f;

PropertySpec fixed_array(std::string name, PropertyType type, std::uint16_t dim, ObjRef ref = 0) {
  return {.name = std::move(name), .type = type, .array_dim = dim, .ref = ref};
}

void add_engine_routes(ScriptPackageWriter& w, const EngineNavRefs& r) {
  const ObjRef reach_spec = w.add_class({.name = "ReachSpec", .super = r.object, .class_flags = kClassFlags});
  w.add_property(reach_spec, {.name = "End", .type = P::Object, .ref = r.navigation_point});
  w.add_property(reach_spec, {.name = "Distance", .type = P::Int});
  w.add_property(r.navigation_point, {.name = "PathList", .type = P::Array,
                                      .inner = {{.name = "PathList", .type = P::Object, .ref = reach_spec}}});
  w.add_property(r.navigation_point, {.name = "cost", .type = P::Int});
  w.add_property(r.navigation_point, {.name = "ExtraCost", .type = P::Int});
  w.add_property(r.navigation_point, {.name = "bBlocked", .type = P::Bool});
  w.add_class({.name = "PathNode", .super = r.navigation_point, .class_flags = kClassFlags});

  const ObjRef c = r.controller;
  w.add_property(c, fixed_array("RouteCache", P::Object, kRouteCacheSlots, r.navigation_point));
  w.add_property(c, {.name = "RouteGoal", .type = P::Object, .ref = r.actor});
  w.add_property(c, {.name = "RouteDist", .type = P::Float});
  w.add_property(c, {.name = "Focus", .type = P::Object, .ref = r.actor});
  w.add_property(c, {.name = "FocalPoint", .type = P::Struct, .ref = r.vector});
  w.add_property(c, {.name = "MoveTarget", .type = P::Object, .ref = r.actor});
  w.add_property(c, {.name = "Destination", .type = P::Struct, .ref = r.vector});
  // MoveTimer comes with the walking declarations.
  w.add_property(c, {.name = "bMoveToSuccess", .type = P::Bool});
  declare_native(w, c, "FindPathToward", {param("anActor", P::Object, r.actor)}, ret(P::Object, r.actor));
  declare_native(w, c, "FindPathTo", {param("aPoint", P::Struct, r.vector)}, ret(P::Object, r.actor));
  declare_native(w, c, "actorReachable", {param("anActor", P::Object, r.actor)}, ret(P::Bool));
  declare_native(w, c, "pointReachable", {param("aPoint", P::Struct, r.vector)}, ret(P::Bool));
  declare_native(w, c, "MoveTo", {param("NewDestination", P::Struct, r.vector), param("ViewFocus", P::Object, r.actor),
                                  param("bShouldWalk", P::Bool)});
  declare_native(w, c, "MoveToward", {param("NewTarget", P::Object, r.actor), param("ViewFocus", P::Object, r.actor),
                                      param("DestinationOffset", P::Float), param("bUseStrafing", P::Bool),
                                      param("bShouldWalk", P::Bool)});
  declare_native(w, c, "WaitForLanding", {});
  declare_native(w, c, "FinishRotation", {});
  declare_native(w, c, "StopMovement", {});
  empty_event(w, c, "SeePlayer", {param("Seen", P::Object, r.pawn)});
  w.add_class({.name = "AIController", .super = c, .class_flags = kClassFlags});
}

// What moving, turning and seeing read of actors and pawns.
void add_engine_motion(ScriptPackageWriter& w, const EngineNavRefs& r) {
  // Velocity, Acceleration, DesiredRotation and the walking speeds come with
  // the walking declarations.
  for (const char* number : {"SightRadius", "PeripheralVision", "AirSpeed"}) {
    w.add_property(r.pawn, {.name = number, .type = P::Float});
  }
  empty_event(w, r.pawn, "SetWalking", {param("bNewIsWalking", P::Bool)});
  w.add_function(r.actor, {.name = "FastTrace",
                           .flags = func_flag::kNative,
                           .params = {param("TraceEnd", P::Struct, r.vector), param("TraceStart", P::Struct, r.vector)},
                           .return_type = ret(P::Bool)});
}

void add_engine_interpolation(ScriptPackageWriter& w, const EngineNavRefs& r) {
  const ObjRef point = w.add_class({.name = "InterpolationPoint", .super = r.actor, .class_flags = kClassFlags});
  const ObjRef manager =
      w.add_class({.name = "InterpolationManager", .super = r.actor, .class_flags = kClassFlags});
  w.add_property(point, {.name = "Prev", .type = P::Object, .ref = point});
  w.add_property(point, {.name = "Next", .type = P::Object, .ref = point});
  for (const char* number : {"DesiredSpeed", "PathDist", "Smoothing"}) {
    w.add_property(point, {.name = number, .type = P::Float});
  }
  for (const char* vector : {"StartControlPoint", "EndControlPoint"}) {
    w.add_property(point, {.name = vector, .type = P::Struct, .ref = r.vector});
  }
  for (const char* flag :
       {"bConstantSpeed", "bInstantNextPath", "bFaceMoveDirection", "bNewRotationSmoothing", "bTurnChange"}) {
    w.add_property(point, {.name = flag, .type = P::Bool});
  }
  w.add_property(point, fixed_array("Pause", P::Float, kPauseSlotCount));
  w.add_property(point, fixed_array("ViewTargetTag", P::Name, kPauseSlotCount));
  w.add_property(point, fixed_array("ViewTarget", P::Object, kPauseSlotCount, r.actor));
  empty_event(w, point, "InterpolateEnd", {param("Manager", P::Object, manager), param("bForward", P::Bool)});

  w.add_property(r.actor, {.name = "IPSpeed", .type = P::Float});
  for (const char* number : {"PhysRate", "PhysAlpha", "RemainingPause", "StartPause"}) {
    w.add_property(manager, {.name = number, .type = P::Float});
  }
  w.add_property(manager, {.name = "Dest", .type = P::Object, .ref = point});
  w.add_property(manager, {.name = "PauseNum", .type = P::Int});
  w.add_property(manager, {.name = "bInstantMove", .type = P::Bool});
  for (const char* vector : {"OldDesiredX", "OldDesiredZ", "TurnRateX", "TurnRateZ"}) {
    w.add_property(manager, {.name = vector, .type = P::Struct, .ref = r.vector});
  }
  empty_event(w, manager, "UpdateCamera", {param("Progress", P::Float)});
  empty_event(w, manager, "FinishedInterpolation", {param("Point", P::Object, point)});
}

// The patrol pawn: small, flying, looking half-way round.
void add_patrol_pawn(ScriptPackageWriter& w) {
  const ObjRef pawn = w.add_class(
      {.name = "DemoPatrol", .super = w.import_class(kDemoEnginePackage, "Pawn"), .class_flags = kClassFlags});
  w.set_defaults(pawn, {float_tag(w, "CollisionRadius", 20.0f), float_tag(w, "CollisionHeight", 20.0f),
                        bool_tag(w, "bCollideWorld", true), byte_tag(w, "Physics", 4),
                        float_tag(w, "SightRadius", 1500.0f), float_tag(w, "PeripheralVision", 0.5f),
                        float_tag(w, "GroundSpeed", 200.0f), float_tag(w, "AirSpeed", 200.0f),
                        float_tag(w, "AccelRate", 800.0f), rotator_tag(w, "RotationRate", 0, 16384, 0)});
}

// ZRAIController, whose own FindClosestNavPoint knows no answer, and the
// patrol's controller under it.
void add_patrol_controller(ScriptPackageWriter& w) {
  const ObjRef engine_controller = w.import_class(kDemoEnginePackage, "Controller");
  const ObjRef engine_actor = w.import_class(kDemoEnginePackage, "Actor");
  const ObjRef nav = w.import_class(kDemoEnginePackage, "NavigationPoint");
  const ObjRef pawn_of = member_import(w, engine_controller, "ObjectProperty", "Pawn");
  const ObjRef location_of = member_import(w, engine_actor, "StructProperty", "Location");

  const ObjRef ai = w.add_class({.name = "ZRAIController", .super = w.import_class(kDemoEnginePackage, "AIController"),
                                 .class_flags = kClassFlags});
  const ObjRef closest = w.add_function(ai, {.name = "FindClosestNavPoint", .return_type = ret(P::Object, nav)});
  {
    BytecodeAssembler a = w.assembler();
    a.return_().no_object();
    a.return_nothing();
    w.set_script(closest, a.finish());
  }

  const ObjRef patrol = w.add_class({.name = "DemoPatrolController", .super = ai, .class_flags = kClassFlags});
  const ObjRef route = w.add_property(patrol, fixed_array("PatrolRoute", P::Object, kPatrolRouteSlots, nav));
  const ObjRef leg = w.add_property(patrol, {.name = "Leg", .type = P::Int});
  const ObjRef target = w.add_property(patrol, {.name = "Target", .type = P::Object, .ref = nav});
  const ObjRef next_step = w.add_property(patrol, {.name = "NextStep", .type = P::Object, .ref = engine_actor});
  const ObjRef seen_count = w.add_property(patrol, {.name = "SeenCount", .type = P::Int});

  auto route_at = [=](const BytecodeAssembler::Expr& index) {
    return [=](BytecodeAssembler& b) {
      b.array_element();
      index(b);
      b.instance(route);
    };
  };
  auto same_object = [](const BytecodeAssembler::Expr& x, const BytecodeAssembler::Expr& y) {
    return [=](BytecodeAssembler& b) { b.native(kEqualEqualObjectObject).params({x, y}); };
  };

  // RouteIndex(Node): where Node stands in PatrolRoute, 0 when nowhere.
  const ObjRef route_index = w.add_function(patrol, {.name = "RouteIndex",
                                                     .params = {param("Node", P::Object, nav)},
                                                     .return_type = ret(P::Int),
                                                     .locals = {{.name = "I", .type = P::Int}}});
  {
    const ObjRef node = route_index + 1, i = route_index + 3;
    BytecodeAssembler a = w.assembler();
    auto loop = a.label(), next = a.label(), done = a.label();
    a.let().local(i).int_zero();
    a.bind(loop).jump_if_not(done).native(kLessIntInt).params(
        {[=](BytecodeAssembler& b) { b.local(i); },
         [](BytecodeAssembler& b) { b.int_const_byte(kPatrolRouteSlots); }});
    a.jump_if_not(next);
    same_object(route_at([=](BytecodeAssembler& b) { b.local(i); }),
                [=](BytecodeAssembler& b) { b.local(node); })(a);
    a.return_().local(i);
    a.bind(next).let().local(i).native(kAddIntInt).params(
        {[=](BytecodeAssembler& b) { b.local(i); }, [](BytecodeAssembler& b) { b.int_one(); }});
    a.jump(loop);
    a.bind(done).return_().int_zero();
    a.return_nothing();
    w.set_script(route_index, a.finish());
  }

  // SeePlayer(Seen): counts every sighting; the first is logged with
  // whether the line from the patrol to the player is clear.
  const ObjRef see = w.add_function(patrol, {.name = "SeePlayer", .params = {param("Seen", P::Object, engine_actor)}});
  {
    const ObjRef seen = see + 1;
    BytecodeAssembler a = w.assembler();
    auto done = a.label();
    a.let().instance(seen_count).native(kAddIntInt).params(
        {[=](BytecodeAssembler& b) { b.instance(seen_count); }, [](BytecodeAssembler& b) { b.int_one(); }});
    a.jump_if_not(done).native(kEqualEqualIntInt).params(
        {[=](BytecodeAssembler& b) { b.instance(seen_count); }, [](BytecodeAssembler& b) { b.int_one(); }});
    log_self_then(a, " first sees ", [=](BytecodeAssembler& b) { b.primitive_cast(kObjectToStr).local(seen); });
    log_self_then(a, " FastTrace to the player ", [=](BytecodeAssembler& b) {
      b.primitive_cast(kBoolToStr).virtual_call("FastTrace").params(
          {member_of(local_var(seen), kVectorSize, location_of),
           member_of(var(pawn_of), kVectorSize, location_of)});
    });
    a.bind(done).return_nothing();
    w.set_script(see, a.finish());
  }

  // Patrolling: the first target is the node the world finds closest (the
  // route's first when it finds none); then the patrol heads for each route
  // node in turn, one FindPathToward answer at a time.
  const ObjRef patrolling = w.add_state(patrol, {.name = "Patrolling", .auto_state = true,
                                                  .probe_mask = kSeePlayerProbe, .ignore_mask = kSeePlayerProbe});
  {
    BytecodeAssembler a = w.assembler();
    auto begin = a.label(), step = a.label(), moving = a.label(), no_wrap = a.label();
    const BytecodeAssembler::Expr step_value = [=](BytecodeAssembler& b) { b.instance(next_step); };
    const BytecodeAssembler::Expr target_value = [=](BytecodeAssembler& b) { b.instance(target); };
    const BytecodeAssembler::Expr leg_value = [=](BytecodeAssembler& b) { b.instance(leg); };
    a.bind(begin).line_number(1);
    a.let().instance(target).virtual_call("FindClosestNavPoint").end_parms();
    log_self_then(a, " first node ", [=](BytecodeAssembler& b) { b.primitive_cast(kObjectToStr).instance(target); });
    a.let().instance(leg).final_call(route_index).params({target_value});
    a.let().instance(target);
    route_at(leg_value)(a);

    a.bind(step).let().instance(next_step).virtual_call("FindPathToward").params({target_value});
    a.jump_if_not(moving);
    same_object(step_value, [](BytecodeAssembler& b) { b.no_object(); })(a);
    // No way there now: try again in a while.
    a.native(kSleep).params({[](BytecodeAssembler& b) { b.float_const(kRetryDelay); }});
    a.jump(step);
    a.bind(moving).virtual_call("MoveToward").params({step_value});
    a.jump_if_not(step);
    same_object(step_value, target_value)(a);
    log_self_then(a, " reached ", [=](BytecodeAssembler& b) { b.primitive_cast(kObjectToStr).instance(target); });
    a.let().instance(leg).native(kAddIntInt).params({leg_value, [](BytecodeAssembler& b) { b.int_one(); }});
    a.jump_if_not(no_wrap).native(kEqualEqualIntInt).params(
        {leg_value, [](BytecodeAssembler& b) { b.int_const_byte(kPatrolRouteSlots); }});
    a.let().instance(leg).int_zero();
    a.bind(no_wrap).let().instance(target);
    route_at(leg_value)(a);
    a.jump(step);
    a.stop();
    a.label_table({{w.name("Begin"), begin}}, w.none());
    w.set_script(patrolling, a.finish());
  }
}

// The floating prop and the flight points that pass it on round their
// loop.
void add_flight(ScriptPackageWriter& w) {
  const ObjRef engine_actor = w.import_class(kDemoEnginePackage, "Actor");
  const ObjRef engine_point = w.import_class(kDemoEnginePackage, "InterpolationPoint");
  const ObjRef engine_manager = w.import_class(kDemoEnginePackage, "InterpolationManager");
  const ObjRef dest_of = member_import(w, engine_manager, "ObjectProperty", "Dest");
  const ObjRef next_of = member_import(w, engine_point, "ObjectProperty", "Next");

  w.add_class({.name = "DemoFloater", .super = engine_actor, .class_flags = kClassFlags});
  const ObjRef point = w.add_class({.name = "DemoFlightPoint", .super = engine_point, .class_flags = kClassFlags});
  const ObjRef end = w.add_function(
      point, {.name = "InterpolateEnd", .params = {param("Manager", P::Object, engine_manager), param("bForward", P::Bool)}});
  {
    const ObjRef manager = end + 1;
    BytecodeAssembler a = w.assembler();
    log_self_then(a, " ends a leg of ", [=](BytecodeAssembler& b) { b.primitive_cast(kObjectToStr).local(manager); });
    a.let();
    member_of(local_var(manager), kObjectSize, dest_of)(a);
    a.instance(next_of);
    a.return_nothing();
    w.set_script(end, a.finish());
  }
}

// Gives an object added earlier its full property list, for objects that
// refer to each other.
void set_tags(ScriptPackageWriter& w, ObjRef object, const std::vector<TagSpec>& tags) {
  w.builder().export_at(object).body = property_list(tags, w.none());
}

// The four path nodes, each linked to the next and the previous round the
// loop by reach specs that cost the straight-line distance.
std::vector<ObjRef> add_path_nodes(ScriptPackageWriter& w, const MapAddFn& actor, const MapAddFn& object) {
  const ObjRef node_class = w.import_class(kDemoEnginePackage, "PathNode");
  const ObjRef reach_class = w.import_class(kDemoEnginePackage, "ReachSpec");
  std::vector<ObjRef> nodes;
  for (std::size_t i = 0; i < kPathNodes.size(); ++i) {
    nodes.push_back(actor(node_class, "PathNode" + std::to_string(i), {vector_at(w, "Location", kPathNodes[i])}));
  }
  int reach_count = 0;
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    std::vector<ObjRef> reaches;
    for (const std::size_t to : {(i + 1) % nodes.size(), (i + nodes.size() - 1) % nodes.size()}) {
      reaches.push_back(object(reach_class, "ReachSpec" + std::to_string(reach_count++),
                               {object_tag(w, "End", nodes[to]), int_tag(w, "Distance", 0)}));
    }
    set_tags(w, nodes[i], {vector_at(w, "Location", kPathNodes[i]), object_array_tag(w, "PathList", reaches)});
  }
  return nodes;
}

// The patrol pawn and its controller, which know each other and the route.
void add_patrol(ScriptPackageWriter& w, const MapAddFn& actor, const std::vector<ObjRef>& nodes) {
  const ObjRef pawn = actor(w.import_class(kDemoGamePackage, "DemoPatrol"), "DemoPatrol0", {});
  // The controller stands where its pawn starts.
  std::vector<TagSpec> controller_tags = {vector_at(w, "Location", kPatrolStart), object_tag(w, "Pawn", pawn)};
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    TagSpec element = object_tag(w, "PatrolRoute", nodes[i]);
    if (i > 0) element.array_index = static_cast<std::uint32_t>(i);
    controller_tags.push_back(element);
  }
  const ObjRef controller =
      actor(w.import_class(kDemoGamePackage, "DemoPatrolController"), "DemoPatrolController0", controller_tags);
  set_tags(w, pawn, {vector_at(w, "Location", kPatrolStart), object_tag(w, "Controller", controller)});
}

// The floating prop, its loop of flight points and the manager carrying it.
void add_flight_loop(ScriptPackageWriter& w, const MapAddFn& actor) {
  const ObjRef point_class = w.import_class(kDemoGamePackage, "DemoFlightPoint");
  std::vector<ObjRef> points;
  for (std::size_t i = 0; i < kFlightPoints.size(); ++i) {
    points.push_back(
        actor(point_class, "DemoFlightPoint" + std::to_string(i), {vector_at(w, "Location", kFlightPoints[i])}));
  }
  for (std::size_t i = 0; i < points.size(); ++i) {
    set_tags(w, points[i],
             {vector_at(w, "Location", kFlightPoints[i]), object_tag(w, "Next", points[(i + 1) % points.size()]),
              object_tag(w, "Prev", points[(i + points.size() - 1) % points.size()])});
  }
  const ObjRef floater =
      actor(w.import_class(kDemoGamePackage, "DemoFloater"), "DemoFloater0",
            {vector_at(w, "Location", kFlightPoints[0]), bool_tag(w, "bInterpolating", true),
             object_tag(w, "StaticMesh", w.import_object(kDemoMeshPackage, kDemoEnginePackage, "StaticMesh", kCrateMesh)),
             float_tag(w, "DrawScale", kFloaterScale), byte_tag(w, "DrawType", kDrawTypeStaticMesh)});
  actor(w.import_class(kDemoEnginePackage, "InterpolationManager"), "InterpolationManager0",
        {vector_at(w, "Location", kFlightPoints[0]), object_tag(w, "Owner", floater),
         byte_tag(w, "Physics", kInterpolatingPhysics),
         float_tag(w, "PhysRate", kFlightRate), object_tag(w, "Dest", points[1])});
}

}  // namespace

void add_core_nav(ScriptPackageWriter& w, ObjRef object) {
  w.add_function(object, {.name = "EqualEqual_ObjectObject",
                          .flags = func_flag::kNative,
                          .native_index = kEqualEqualObjectObject,
                          .operator_precedence = 24,
                          .params = {param("A", P::Object, object), param("B", P::Object, object)},
                          .return_type = ret(P::Bool)});
}

void add_engine_nav(ScriptPackageWriter& w, const EngineNavRefs& refs) {
  add_engine_routes(w, refs);
  add_engine_motion(w, refs);
  add_engine_interpolation(w, refs);
}

void add_game_nav(ScriptPackageWriter& w) {
  add_patrol_pawn(w);
  add_patrol_controller(w);
  add_flight(w);
}

void add_map_nav(ScriptPackageWriter& w, const MapAddFn& actor, const MapAddFn& object) {
  add_patrol(w, actor, add_path_nodes(w, actor, object));
  add_flight_loop(w, actor);
}

}  // namespace qv7::testing::demo
