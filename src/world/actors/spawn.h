#pragma once
// Bringing a new actor into the running level: the native Actor.Spawn, which
// the level load and the physics volumes also call with a hand-built
// argument list.
//
//   std::vector<Value> args = {Value::of_object(class_object)};
//   QV7_TRY(Value made, spawn_actor(vm, std::nullopt, args));   // Object or None

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

#include "script/ids.h"
#include "script/native_fn.h"
#include "script/value.h"

namespace qv7::script {
class Vm;
}

namespace qv7::world {

// A level holds at most this many actors: past it Actor.Spawn refuses, so
// that a script spawning in an endless loop cannot fill memory (each actor
// costs its values, its name and the per-tick work of every later tick).
// Real levels hold a few thousand.
inline constexpr std::size_t kMaxLevelActors = 32768;

// Arguments by position: the class (any object; its class, or the class a
// class object stands for), the owner, the tag, the location and the
// rotation; a shorter list leaves the rest out. `self` is the spawner.
// Answers the new actor's Object value, or None when the class is not an
// Actor class, the level already holds kMaxLevelActors actors or the object
// table is full (script/vm_access.h); then nothing changed, the spawn
// counter included, and a full level or table leaves a line in the script
// log. The only error is "no world loaded".
script::NativeResult spawn_actor(script::Vm& vm, std::optional<script::ObjId> self,
                                 std::span<script::Value> args);

// Whether "CombatManager" occurs anywhere in the text, case-sensitively.
bool class_name_mentions_combat_manager(std::string_view text);

// Whether the diagnostics of Spawn and SetTimer watch a class of this name:
// it mentions "CombatManager" or begins with "RirizavIdaz".
bool class_name_is_watched(std::string_view class_name);

}  // namespace qv7::world
