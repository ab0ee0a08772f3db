#pragma once
// Choosing objects by the end of their name, as debugging switches do.

#include <optional>
#include <string>
#include <string_view>

#include "script/ids.h"

namespace qv7::script {
class Vm;
}

namespace qv7::world {

// Whether the object's name (script::object_name: the dotted path of a
// package object) ends with the switch's text, byte for byte; an empty text
// matches every object. False when the switch is not set (or not valid
// text, which reads as not set).
bool name_ends_with(std::optional<std::string> switch_value, script::Vm& vm, script::ObjId object);

// The match of switches that name actors: the object's name ends with a dot
// and the text. A level actor's name is its dotted path, so the text names
// its last part (or last parts); an actor made at run time has a plain name
// and matches only when that name holds the dot itself.
bool name_ends_with_dot_and(std::string_view text, script::Vm& vm, script::ObjId object);

}  // namespace qv7::world
