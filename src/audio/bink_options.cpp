#include "audio/bink_options.h"

#include <charconv>
#include <system_error>

#include "core/env.h"
#include "core/number_parse.h"

namespace qv7::audio {
namespace {

// The grammar is checked first: from_chars alone would also take "inf",
// "nan" and hexadecimal-looking forms we do not want.
template <class T>
std::optional<T> parse_decimal(std::string_view text) {
  if (!core::is_decimal_syntax(text)) return std::nullopt;
  // from_chars takes no leading plus sign.
  if (text.front() == '+') text.remove_prefix(1);
  T value{};
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

template <class T>
std::optional<T> env_number(const char* name) {
  const std::optional<std::string> value = core::env_text(name);
  if (!value) return std::nullopt;
  return parse_decimal<T>(*value);
}

}  // namespace

std::optional<float> parse_decimal_f32(std::string_view text) { return parse_decimal<float>(text); }
std::optional<double> parse_decimal_f64(std::string_view text) {
  return parse_decimal<double>(text);
}

BinkOptions bink_options_from_env() {
  BinkOptions o;
  o.gain = env_number<float>("QV7_BINK_GAIN");
  if (const auto v = env_number<double>("QV7_BINK_IM_SIGN")) o.im_sign = *v;
  if (const auto v = env_number<float>("QV7_BINK_DC")) o.dc = *v;
  o.dct4 = core::env_present("QV7_BINK_DCT4");
  return o;
}

}  // namespace qv7::audio
