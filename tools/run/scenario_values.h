#pragma once
// Reading rules and small operations the runner's scenario tests share: how
// states are named in their reports (objects are named by runner_names.h),
// how the actors of a class are found, how a property's diagnostic form is
// written, and how a rotation struct is read as whole numbers. Properties
// are read as truths, numbers, vectors and objects by
// world/collision/actor_readings.h; the other value rules are
// script/value_readers.h's.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "run/runner_names.h"
#include "script/ids.h"
#include "script/value.h"

namespace qv7::script {
class Vm;
struct ClassDbEntry;
}

namespace qv7::run {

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

// The diagnostic form of the object's property (script::debug_text); that
// of Empty when the object has no such property.
std::string property_debug_text(script::Vm& vm, script::ObjId object, std::string_view property);

// The object's latent wait in its diagnostic form: "Some(Sleep(seconds))",
// "Some(Other(\"event\"))", or "None" when it waits for nothing.
std::string latent_wait_text(const script::Vm& vm, script::ObjId object);

// A copy of the class's default value at the slot; none past its defaults.
std::optional<script::Value> class_default_value(const script::ClassDbEntry& entry, std::uint64_t slot);

// One whole number per member of a Struct, in member order (each read as
// script::arg_int reads it); any other value gives an empty list.
std::vector<std::int32_t> integer_list(const script::Value& value);

}  // namespace qv7::run
