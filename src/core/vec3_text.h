#pragma once
// Text forms of Vec3 for diagnostics and reports.
//
// Display: "[x, y, z]" with each component in the plain float form (1,
// 2.5, -0, NaN, inf), or with exactly `precision` digits after the point.
// Debug: "Vec3(1.0, 2.5, -3.0)" with the debug float form; the pretty form
// puts each component on its own indented line with a trailing comma.
//
// fmt: "{}" gives Display and "{:.2}" Display with precision 2; no other
// option (width, fill, alignment, sign) is applied.

#include <optional>
#include <string>

#include <fmt/core.h>

#include "core/vec3.h"

namespace qv7::core {

std::string vec3_display(const Vec3& v, std::optional<int> precision = std::nullopt);
std::string vec3_debug(const Vec3& v, bool pretty = false);

// A float with exactly `precision` digits after the point, rounded to
// nearest with ties to even on the exact binary value; NaN and the
// infinities keep their plain forms.
std::string float_fixed(float value, int precision);

}  // namespace qv7::core

template <>
struct fmt::formatter<qv7::core::Vec3> {
  std::optional<int> precision;

  constexpr auto parse(fmt::format_parse_context& ctx) -> decltype(ctx.begin()) {
    auto it = ctx.begin();
    const auto end = ctx.end();
    // Everything up to the closing brace is accepted; only ".N" is used.
    while (it != end && *it != '}') {
      if (*it == '.') {
        int digits = 0;
        ++it;
        while (it != end && *it >= '0' && *it <= '9') {
          if (digits < 1000) digits = digits * 10 + (*it - '0');
          ++it;
        }
        precision = digits;
        continue;
      }
      ++it;
    }
    return it;
  }

  template <class FormatContext>
  auto format(const qv7::core::Vec3& v, FormatContext& ctx) const -> decltype(ctx.out()) {
    const std::string text = qv7::core::vec3_display(v, precision);
    return std::copy(text.begin(), text.end(), ctx.out());
  }
};
