#pragma once
// Script values from their text form in the configuration, by the declared
// type of the property they are meant for. Used for class defaults from the
// ini files, the console's class-default settings and SetPropertyText.

#include <optional>
#include <string_view>
#include <vector>

#include "script/class_db.h"
#include "script/value.h"

namespace qv7::script {
class Vm;
}

namespace qv7::world {

// The value `text` gives for a property of `property`'s type, or none when
// it does not fit. The text is trimmed first.
//   Byte, Int, Float: the leading decimal number (sign, digits, at most one
//     point; no exponents, no hexadecimal: "1e3" is 1, "12abc" 12). Bytes
//     clamp to 0..255, Ints saturate; both truncate toward zero.
//   Bool: 1/on/yes/true or 0/off/no/false, any letter case.
//   Name: up to the first white space, ")" or ",", after dropping one pair
//     of surrounding double quotes; interned (the empty name too).
//   Str: the text, one pair of surrounding double quotes dropped.
//   Object, Class: a path (Class'Pkg.Name' or "Pkg.Name") loaded with
//     load_class_by_path; empty or "none" is the none reference.
//   Array, FixedArray: "(a,b,...)" or "a,b,...", each element parsed by the
//     element type, elements that do not fit dropped.
//   Struct: "(Member=value,...)" over a copy of the struct's defaults,
//     members found by name only (never by position, never interned).
//   Pointer, Map, Delegate: never.
// May intern names and load packages and classes. A list of more elements
// than a dynamic array holds gives nothing, and so does a text whose value
// would pass the script memory budget (each piece is asked for before it
// is made); `over_budget`, when given, tells the latter apart.
std::optional<script::Value> parse_property_text(script::Vm& vm,
                                                 const script::PropertyRecord& property,
                                                 std::string_view text,
                                                 bool* over_budget = nullptr);

// The pieces between the commas that lie outside double quotes and outside
// parentheses, exactly as written (not trimmed). The empty text gives one
// empty piece, a trailing comma an empty last piece.
std::vector<std::string_view> split_top_level_commas(std::string_view text);

}  // namespace qv7::world
