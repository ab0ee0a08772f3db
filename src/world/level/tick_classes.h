#pragma once
// The class questions the tick asks of every actor, each answered once per
// class and kept in the World's memo tables: static level furniture, shadow
// projectors, controllers, pawns, and the game characters the far throttle
// slows.

#include <optional>
#include <string_view>
#include <utility>

#include "script/ids.h"
#include "script/property_type.h"

namespace qv7::script {
class Vm;
}

namespace qv7::world {

// Classes whose actors with bStatic set are never ticked.
inline constexpr std::string_view kStaticClassNames[] = {
    "StaticMeshActor", "Brush",   "Light",    "PathNode", "CutKeyPointMark",
    "CutCamPosition",  "CutMark", "AIMarker", "ZoneInfo"};

// Classes whose actors run less often far from the player.
inline constexpr std::string_view kThrottleClassNames[] = {
    "QVGenericStudent", "QVGenericStudentSpawner", "KnightSpawner",
    "SaveBook",         "RirizavIdaz",             "FlyingBook"};

// Whether the class is, or descends from, one of the static classes.
bool is_static_class_cached(script::Vm& vm, script::EntryIndex class_entry);

// Whether the class is, or descends from, ShadowProjector.
bool is_shadow_class_cached(script::Vm& vm, script::EntryIndex class_entry);

// Whether the class is, or descends from, Pawn.
bool is_pawn_class_cached(script::Vm& vm, script::EntryIndex class_entry);

// Whether the class is, or descends from, HopletDigableObject.
bool is_digable_class_cached(script::Vm& vm, script::EntryIndex class_entry);

// Whether the object's class is `controller_class` or descends from it;
// false without that class or when the object has no class.
bool is_controller_cached(script::Vm& vm, std::optional<script::EntryIndex> controller_class,
                          script::ObjId object);

// Whether the class is, or descends from, one of the throttle classes.
bool special_class_hooks(script::Vm& vm, script::EntryIndex class_entry);

// Whether the actor is subject to the far throttle, and the actor whose
// distance decides it: a throttle-class actor stands for itself, and a
// controller for its pawn, so that the two run on the same frames.
std::pair<bool, script::ObjId> far_throttle_subject(
    script::Vm& vm, script::ObjId actor, std::optional<script::EntryIndex> controller_class);

}  // namespace qv7::world
