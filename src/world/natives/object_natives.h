#pragma once
// Natives on script objects in general: property access by name in text
// form, copying, loading by path, localised text and the console command
// entry point. None of them fails except without an attached World; a bad
// name, a text that does not parse or a missing object is silent.

#include <string>

#include "script/ids.h"
#include "script/value.h"
#include "world/natives/native_support.h"

namespace qv7::world {

// SetPropertyText(name, text): never adds the name to the name table.
QV7_WORLD_NATIVE(native_set_property_text);
// GetPropertyText(name): the property rendered as text (property_text).
QV7_WORLD_NATIVE(native_get_property_text);
// Copy(): a new object beside the original, in no actor list.
QV7_WORLD_NATIVE(native_copy);
// DynamicLoadObject(path, class, may fail): logs
// "DynamicLoadObject: {path} not found" unless it may fail.
QV7_WORLD_NATIVE(native_dynamic_load_object);
// Localize(section, key, package): the text, else "<?{lang}?{pkg}.{sec}.{key}?>".
QV7_WORLD_NATIVE(native_localize);
// ConsoleCommand(command), for Actor and PlayerController alike.
QV7_WORLD_NATIVE(native_console_command);

// The text GetPropertyText gives for a value: Byte and Int in decimal,
// Bool "True"/"False", Float in the script's float form, a Name's text, a
// Str itself, a set Object its object's name; the empty text for anything
// else.
std::string property_text(script::Vm& vm, const script::Value& value);

}  // namespace qv7::world
