#pragma once
// What every world native shares: the World, its own object, and the object
// ids its arguments name, read with the script runtime's readers
// (script/native_args.h).

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "script/ids.h"
#include "script/name_text.h"
#include "script/native_fn.h"
#include "script/script_error.h"
#include "script/value.h"

namespace qv7::script {
class Vm;
}

namespace qv7::world {

struct World;

// Declares a plain world native with the calling convention's parameters.
#define QV7_WORLD_NATIVE(name)                                                 \
  script::NativeResult name(script::Vm& vm, std::optional<script::ObjId> self, \
                            std::span<script::Value> args)
// Declares an iterator world native.
#define QV7_WORLD_ITERATOR(name)                                                 \
  script::IteratorResult name(script::Vm& vm, std::optional<script::ObjId> self, \
                              std::span<script::Value> args)

// Fails with "no world loaded" when no World is attached: every world
// native asks this first, so a script call without a level fails and the
// program goes on.
script::SResult<void> require_world(script::Vm& vm);

// Whether the id names an entry of the object table. Argument values come
// from package bytecode, so an Object value may name an id that was never
// made; natives that read such an object's state ask this first.
bool object_exists(const script::Vm& vm, script::ObjId id);

// The id when it names an object of the table; none otherwise.
std::optional<script::ObjId> existing_object(const script::Vm& vm,
                                             std::optional<script::ObjId> id);

// Whether the object was loaded from a package export (a template or a
// default object) rather than made at run time.
bool is_package_object(const script::Vm& vm, script::ObjId id);

// The object an Object property of `object` names, when the object table
// holds it; none for anything else.
std::optional<script::ObjId> property_object(script::Vm& vm, script::ObjId object, script::NameText name);

// The text of the object's class name: empty for an object without a class,
// "<bad name>" for a name outside the name table.
std::string class_name_text(script::Vm& vm, script::ObjId object);

}  // namespace qv7::world
