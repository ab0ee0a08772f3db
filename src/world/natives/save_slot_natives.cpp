/*
 * Passes a script's slot number on to the save-slot functions and returns their answer as a Bool,
 * without asking for a World first, so a menu can call both.
 */
#include "world/natives/save_slot_natives.h"

#include "script/native_args.h"
#include "world/save/save_slots.h"

namespace qv7::world {

script::NativeResult native_save_game_exists(script::Vm& vm, std::optional<script::ObjId>,
                                             std::span<script::Value> args) {
  return script::Value::of_bool(save_slot_exists(vm, script::int_arg(args, 0)));
}

script::NativeResult native_delete_save_game(script::Vm& vm, std::optional<script::ObjId>,
                                             std::span<script::Value> args) {
  return script::Value::of_bool(delete_save_slot(vm, script::int_arg(args, 0)));
}

}  // namespace qv7::world
