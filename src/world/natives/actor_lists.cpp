/*
 * Maintains singly linked lists purely by rewriting script properties: the head on the LevelInfo
 * and one link on each member. Each native picks a list and an operation, and run_list_op finds
 * the LevelInfo and applies the operation to the calling actor. No copy of a list is kept on this
 * side, so scripts walking the properties see each change at once.
 */
#include "world/natives/actor_lists.h"

#include "script/value_readers.h"
#include "world/lib/property_access.h"
#include "world/lib/world.h"
#include "world/lib/world_access.h"

namespace qv7::world {
namespace {

using script::NativeResult;
using script::Value;
using ListOp = void (*)(script::Vm&, script::ObjId, const ActorList&, script::ObjId);

NativeResult run_list_op(script::Vm& vm, std::optional<script::ObjId> self, const ActorList& list,
                         ListOp op) {
  // A missing World fails the script call, while a missing caller or LevelInfo still answers
  // normally.
  QV7_TRY(World * world, checked_world(vm));
  const std::optional<script::ObjId> level_info = existing_object(vm, world->level_info);
  if (self && level_info) op(vm, *level_info, list, *self);
  return Value();
}

}  // namespace

void list_push(script::Vm& vm, script::ObjId level_info, const ActorList& list,
               script::ObjId actor) {
  // The old head must be saved in the actor's link before the next line overwrites it. With a list
  // A, B, pushing C gives C, A, B.
  set_property(vm, actor, list.link, get_property(vm, level_info, list.head));
  set_property(vm, level_info, list.head, Value::of_object(actor));
}

void list_unlink(script::Vm& vm, script::ObjId level_info, const ActorList& list,
                 script::ObjId actor) {
  // The successor is fetched once, as either the head or the predecessor's link will take it.
  Value next = get_property(vm, actor, list.link);
  std::optional<script::ObjId> current =
      existing_object(vm, script::arg_object(property_ref(vm, level_info, list.head)));
  if (current == actor) {
    set_property(vm, level_info, list.head, std::move(next));
    return;
  }
  // In a list A, B, C, removing B stops at A, whose link names B, and sets that link to C.
  // Reaching the link limit ends the walk with nothing changed.
  for (std::size_t links = 0; current && links < kListWalkLinks; ++links) {
    const std::optional<script::ObjId> following =
        script::arg_object(property_ref(vm, *current, list.link));
    if (following == actor) {
      set_property(vm, *current, list.link, std::move(next));
      return;
    }
    // A link to an object that does not exist ends the walk.
    current = existing_object(vm, following);
  }
}

NativeResult native_add_pawn(script::Vm& vm, std::optional<script::ObjId> self,
                             std::span<Value>) {
  return run_list_op(vm, self, kPawnList, list_push);
}
NativeResult native_remove_pawn(script::Vm& vm, std::optional<script::ObjId> self,
                                std::span<Value>) {
  return run_list_op(vm, self, kPawnList, list_unlink);
}
NativeResult native_add_special_pawn(script::Vm& vm, std::optional<script::ObjId> self,
                                     std::span<Value>) {
  return run_list_op(vm, self, kSpecialPawnList, list_push);
}
NativeResult native_remove_special_pawn(script::Vm& vm, std::optional<script::ObjId> self,
                                        std::span<Value>) {
  return run_list_op(vm, self, kSpecialPawnList, list_unlink);
}
NativeResult native_add_controller(script::Vm& vm, std::optional<script::ObjId> self,
                                   std::span<Value>) {
  return run_list_op(vm, self, kControllerList, list_push);
}
NativeResult native_remove_controller(script::Vm& vm, std::optional<script::ObjId> self,
                                      std::span<Value>) {
  return run_list_op(vm, self, kControllerList, list_unlink);
}

}  // namespace qv7::world
