#pragma once
// How runner reports name objects: their class, their script state and the
// text of their own name field. Class-database entries are named by
// script::class_entry_name.

#include <optional>
#include <string>

#include "script/ids.h"

namespace qv7::script {
class Vm;
}

namespace qv7::run {

// The name of the object's class; none when it has none.
std::optional<std::string> object_class_name(const script::Vm& vm, script::ObjId object);

// The name of the state the object is in; none when it is in none or is not
// live.
std::optional<std::string> object_state_name(const script::Vm& vm, script::ObjId object);

// The text of the object's own name field, not its package path; "<bad
// name>" for an index outside the name table.
std::string object_slot_name(const script::Vm& vm, script::ObjId object);

}  // namespace qv7::run
