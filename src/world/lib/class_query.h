#pragma once
// Whether an object is of a class named in the engine's code.

#include <optional>
#include <string_view>

#include "script/ids.h"
#include "script/name_text.h"
#include "script/property_type.h"

namespace qv7::script {
class Vm;
}

namespace qv7::world {

// Whether the object's class is `class_name` or descends from it; an object
// without a class, or a class the database lacks, is neither.
bool object_is_a(script::Vm& vm, script::ObjId object, script::NameText class_name);

// The same against a class looked up earlier (none: no object is of it).
bool object_is_a(script::Vm& vm, script::ObjId object, std::optional<script::EntryIndex> ancestor);

// Whether the object's own class is named exactly `class_name` (byte for
// byte; a subclass is not it).
bool class_named(script::Vm& vm, script::ObjId object, std::string_view class_name);

}  // namespace qv7::world
