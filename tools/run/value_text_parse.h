#pragma once
// Command-line words as script values, for `qv7-run call`: a word that reads
// as a signed 32-bit decimal is an Int, one that reads as a decimal float
// (or inf, infinity, nan in any case) a Float, true or false in any case a
// Bool, and anything else, the empty word included, a Str holding the word
// (each byte that is not part of valid UTF-8 as U+FFFD).
//
//   parse_value_text("42")    // Int(42)
//   parse_value_text("5.")    // Float(5.0)
//   parse_value_text("FALSE") // Bool(false)
//   parse_value_text("yes")   // Str("yes")

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "script/value.h"

namespace qv7::run {

script::Value parse_value_text(std::string_view word);

// One value per word, in order.
std::vector<script::Value> parse_call_args(std::span<const std::string> words);

}  // namespace qv7::run
