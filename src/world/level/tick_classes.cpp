/*
 * Works out whether a class descends from certain others and notes the answer, yes or no, in memos
 * on the World keyed by class entry, unless fresh_answers is set. It also picks the object by
 * which the far throttle judges a controller.
 */
#include "world/level/tick_classes.h"

#include <span>

#include "script/objects.h"
#include "script/vm.h"
#include "world/collision/actor_readings.h"
#include "world/lib/world.h"
#include "world/lib/world_access.h"

namespace qv7::world {

namespace {

// Whether the class is or descends from any named class the database holds.
bool class_is_any_of(script::Vm& vm, script::EntryIndex class_entry,
                     std::span<const script::NameText> names) {
  // Names the database does not hold are passed over, so an empty or wholly unknown list answers
  // false.
  for (const script::NameText name : names) {
    const std::optional<script::EntryIndex> ancestor = vm.db.find_class_by_name(name);
    if (ancestor && script::entry_is_a(vm.db, *ancestor, class_entry)) return true;
  }
  return false;
}

}  // namespace

// The memo's key is the class alone, not the names, so each memo must be used with one fixed list
// of names.
bool answer_class_question(script::Vm& vm, ClassAnswers World::*memo,
                           script::EntryIndex class_entry,
                           std::span<const script::NameText> names) {
  const bool answer = class_is_any_of(vm, class_entry, names);
  if (World& world = world_of(vm); !world.fresh_answers) (world.*memo)[class_entry] = answer;
  return answer;
}

bool answer_controller_question(script::Vm& vm, script::EntryIndex controller_class,
                                script::EntryIndex class_entry) {
  const bool answer = script::entry_is_a(vm.db, controller_class, class_entry);
  if (World& world = world_of(vm); !world.fresh_answers) world.controller_class_cache[class_entry] = answer;
  return answer;
}

bool is_controller_cached(script::Vm& vm, std::optional<script::EntryIndex> controller_class,
                          script::ObjId object) {
  return controller_class_question(vm, world_of(vm), controller_class,
                                   vm.db.objects.at(object).class_entry);
}

std::pair<bool, script::ObjId> controller_throttle_subject(script::Vm& vm, script::ObjId controller) {
  // The pawn stands in for its controller, so throttled_step takes both distance and frame phase
  // from it. With pawn index 6 and mask 3, the controller runs on frames 2, 6 and 10.
  if (const std::optional<script::ObjId> pawn = actor_object(vm, controller, "Pawn")) {
    const std::optional<script::EntryIndex> pawn_class = vm.db.objects.at(*pawn).class_entry;
    return {pawn_class && special_class_hooks(vm, *pawn_class), *pawn};
  }
  // Without a pawn the answer is false, and throttled_step runs the controller every frame.
  return {false, controller};
}

std::pair<bool, script::ObjId> far_throttle_subject(
    script::Vm& vm, script::ObjId actor, std::optional<script::EntryIndex> controller_class) {
  return far_throttle_subject(vm, world_of(vm), actor, vm.db.objects.at(actor).class_entry, controller_class);
}

}  // namespace qv7::world
