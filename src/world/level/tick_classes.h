#pragma once
// The class questions the tick asks of every actor, each answered once per
// class and kept in the World's memo tables: static level furniture, shadow
// projectors, controllers, pawns, and the game characters the far throttle
// slows.

#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include "script/ids.h"
#include "script/name_text.h"
#include "script/property_type.h"
#include "world/lib/world.h"
#include "world/lib/world_access.h"

namespace qv7::script {
class Vm;
}

namespace qv7::world {

// Classes whose actors with bStatic set are never ticked.
inline constexpr script::NameText kStaticClassNames[] = {
    "StaticMeshActor", "Brush",   "Light",    "PathNode", "CutKeyPointMark",
    "CutCamPosition",  "CutMark", "AIMarker", "ZoneInfo"};

// Classes whose actors run less often far from the player.
inline constexpr script::NameText kThrottleClassNames[] = {
    "QVGenericStudent", "QVGenericStudentSpawner", "KnightSpawner",
    "SaveBook",         "RirizavIdaz",             "FlyingBook"};

inline constexpr script::NameText kShadowClassName[] = {"ShadowProjector"};
inline constexpr script::NameText kPawnClassName[] = {"Pawn"};
inline constexpr script::NameText kDigableClassName[] = {"HopletDigableObject"};

// Whether the class is, or descends from, one of `names`, answered afresh
// and kept in `memo` (unless the World answers afresh).
bool answer_class_question(script::Vm& vm, ClassAnswers World::*memo,
                           script::EntryIndex class_entry,
                           std::span<const script::NameText> names);

// The answer `memo` keeps for the class, else answer_class_question's. Inline:
// the tick asks it of every actor several times. `world` is the attached
// World, for callers that have it at hand.
[[gnu::always_inline]] inline bool class_question(script::Vm& vm, const World& world,
                                                  ClassAnswers World::*memo,
                                                  script::EntryIndex class_entry,
                                                  std::span<const script::NameText> names) {
  if (!world.fresh_answers) {
    if (const bool* known = (world.*memo).find(class_entry)) return *known;
  }
  return answer_class_question(vm, memo, class_entry, names);
}
[[gnu::always_inline]] inline bool class_question(script::Vm& vm, ClassAnswers World::*memo,
                                                  script::EntryIndex class_entry,
                                                  std::span<const script::NameText> names) {
  return class_question(vm, world_of(vm), memo, class_entry, names);
}

// Whether the class is, or descends from, one of the static classes.
inline bool is_static_class_cached(script::Vm& vm, script::EntryIndex class_entry) {
  return class_question(vm, &World::static_class_cache, class_entry, kStaticClassNames);
}

// Whether the class is, or descends from, ShadowProjector.
inline bool is_shadow_class_cached(script::Vm& vm, script::EntryIndex class_entry) {
  return class_question(vm, &World::shadow_class_cache, class_entry, kShadowClassName);
}

// Whether the class is, or descends from, Pawn.
inline bool is_pawn_class_cached(script::Vm& vm, script::EntryIndex class_entry) {
  return class_question(vm, &World::pawn_class_cache, class_entry, kPawnClassName);
}

// Whether the class is, or descends from, HopletDigableObject.
inline bool is_digable_class_cached(script::Vm& vm, script::EntryIndex class_entry) {
  return class_question(vm, &World::digable_class_cache, class_entry, kDigableClassName);
}

// Whether the class is `controller_class` or descends from it, answered
// afresh and kept in controller_class_cache (unless the World answers
// afresh).
bool answer_controller_question(script::Vm& vm, script::EntryIndex controller_class,
                                script::EntryIndex class_entry);

// The same through the memo; false without `controller_class` or a class.
[[gnu::always_inline]] inline bool controller_class_question(
    script::Vm& vm, const World& world, std::optional<script::EntryIndex> controller_class,
    std::optional<script::EntryIndex> class_entry) {
  if (!controller_class || !class_entry) return false;
  if (!world.fresh_answers) {
    if (const bool* known = world.controller_class_cache.find(*class_entry)) return *known;
  }
  return answer_controller_question(vm, *controller_class, *class_entry);
}

// Whether the object's class is `controller_class` or descends from it;
// false without that class or when the object has no class.
bool is_controller_cached(script::Vm& vm, std::optional<script::EntryIndex> controller_class,
                          script::ObjId object);

// Whether the class is, or descends from, one of the throttle classes.
inline bool special_class_hooks(script::Vm& vm, script::EntryIndex class_entry) {
  return class_question(vm, &World::special_class_cache, class_entry, kThrottleClassNames);
}

// Whether the actor is subject to the far throttle, and the actor whose
// distance decides it: a throttle-class actor stands for itself, and a
// controller for its pawn, so that the two run on the same frames.
std::pair<bool, script::ObjId> far_throttle_subject(
    script::Vm& vm, script::ObjId actor, std::optional<script::EntryIndex> controller_class);

// The controller's case of far_throttle_subject: its Pawn when that is an
// object, judged by the pawn's class.
std::pair<bool, script::ObjId> controller_throttle_subject(script::Vm& vm, script::ObjId controller);

// far_throttle_subject with the actor's class and the attached World at
// hand, for the tick's loop, which asks it of every actor.
[[gnu::always_inline]] inline std::pair<bool, script::ObjId> far_throttle_subject(
    script::Vm& vm, const World& world, script::ObjId actor, std::optional<script::EntryIndex> cls,
    std::optional<script::EntryIndex> controller_class) {
  if (!cls) return {false, actor};
  if (class_question(vm, world, &World::special_class_cache, *cls, kThrottleClassNames)) return {true, actor};
  if (controller_class_question(vm, world, controller_class, cls)) return controller_throttle_subject(vm, actor);
  return {false, actor};
}

}  // namespace qv7::world
