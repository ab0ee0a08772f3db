#pragma once
// Reading rules and small operations the runner's scenario tests share: how
// objects and states are named in their reports, how the actors of a class
// are found, and how a rotation struct is read as whole numbers. The other
// rules (truth, number, byte, vector) are script/value_readers.h's.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "script/ids.h"
#include "script/value.h"

namespace qv7::script {
class Vm;
struct ClassDbEntry;
}

namespace qv7::run {

// The text of the name in the object's name slot; "<bad name>" when the
// index lies outside the name table.
std::string object_slot_name(const script::Vm& vm, script::ObjId object);

// The World's actors, in its order, whose class is the named class or
// derives from it; empty when no class has that name.
std::vector<script::ObjId> actors_of_class(script::Vm& vm, std::string_view class_name);

// The name of the object's current state: "-" when it is in none or is not
// live, "<bad name>" for a name outside the table. `object` must lie
// inside the object table.
std::string state_name_text(const script::Vm& vm, script::ObjId object);

// "{}/{}" with the actor's state text and its Controller's, when that
// property holds an object; the actor's state text alone otherwise.
std::string state_and_controller_text(script::Vm& vm, script::ObjId actor);

// A copy of the class's default value at the slot; none past its defaults.
std::optional<script::Value> class_default_value(const script::ClassDbEntry& entry, std::uint64_t slot);

// One whole number per member of a Struct, in member order (each read as
// script::arg_int reads it); any other value gives an empty list.
std::vector<std::int32_t> integer_list(const script::Value& value);

}  // namespace qv7::run
