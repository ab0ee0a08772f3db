/*
 * Turns text words into script values. parse_value_text tries one reading after another and
 * returns the first that fits, ending with plain text, so it has no failure case; parse_call_args
 * applies it to each word.
 */
#include "run/value_text_parse.h"

#include <cstdint>
#include <optional>

#include "core/number_parse.h"
#include "core/text.h"

namespace qv7::run {

script::Value parse_value_text(std::string_view word) {
  // Integers come before floats, since "42" would read as both; 3000000000 does not fit 32 bits
  // and falls through to Float.
  if (const std::optional<std::int32_t> i = core::parse_i32(word)) return script::Value::of_int(*i);
  if (const std::optional<float> f = core::parse_f32(word)) return script::Value::of_float(*f);
  if (core::ascii_iequals(word, "true")) return script::Value::of_bool(true);
  if (core::ascii_iequals(word, "false")) return script::Value::of_bool(false);
  // A word from the command line may hold any bytes; script texts are UTF-8.
  return script::Value::of_str(core::utf8_lossy(word));
}

std::vector<script::Value> parse_call_args(std::span<const std::string> words) {
  std::vector<script::Value> values;
  values.reserve(words.size());
  for (const std::string& word : words) values.push_back(parse_value_text(word));
  return values;
}

}  // namespace qv7::run
