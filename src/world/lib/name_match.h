#pragma once
// Choosing objects by the end of their name, as debugging switches do.

#include <optional>
#include <string>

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

}  // namespace qv7::world
