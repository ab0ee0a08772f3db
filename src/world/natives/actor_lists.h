#pragma once
// The level's linked lists of pawns, special pawns and controllers: the
// head of each is a property of the World's LevelInfo and every member
// links to the next through a property of its own, so scripts walk them
// with plain loops. The natives add the calling actor at the head or unlink
// it; without a calling actor or a LevelInfo they do nothing.

#include <cstddef>
#include <string_view>

#include "script/ids.h"
#include "world/natives/native_support.h"

namespace qv7::world {

// A remove walk follows at most this many links, so a list whose links
// form a cycle cannot hang it.
inline constexpr std::size_t kListWalkLinks = 100000;

struct ActorList {
  std::string_view head;  // property of LevelInfo
  std::string_view link;  // property of every member
};
inline constexpr ActorList kPawnList{"PawnList", "nextPawn"};
inline constexpr ActorList kSpecialPawnList{"SpecialPawnList", "nextSpecialPawn"};
inline constexpr ActorList kControllerList{"ControllerList", "nextController"};

// The actor's link takes the old head, and the actor becomes the head. An
// actor already listed is added again.
void list_push(script::Vm& vm, script::ObjId level_info, const ActorList& list,
               script::ObjId actor);
// Links the actor's predecessor (or the head) to the actor's successor.
// The actor keeps its own link; an actor not listed changes nothing.
void list_unlink(script::Vm& vm, script::ObjId level_info, const ActorList& list,
                 script::ObjId actor);

QV7_WORLD_NATIVE(native_add_pawn);
QV7_WORLD_NATIVE(native_remove_pawn);
QV7_WORLD_NATIVE(native_add_special_pawn);
QV7_WORLD_NATIVE(native_remove_special_pawn);
QV7_WORLD_NATIVE(native_add_controller);
QV7_WORLD_NATIVE(native_remove_controller);

}  // namespace qv7::world
