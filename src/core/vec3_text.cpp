#include "core/vec3_text.h"

#include <cmath>
#include <cstdio>

#include "core/debug_fmt.h"
#include "core/float_text.h"

namespace qv7::core {

std::string float_fixed(float value, int precision) {
  if (std::isnan(value) || std::isinf(value)) return float_plain(value);
  if (precision < 0) precision = 0;
  // printf's %f works on the exact binary value and rounds ties to even.
  const double wide = value;
  // A float's whole part has at most 39 digits; add sign, point and the
  // terminating zero.
  constexpr std::size_t kWholeDigitsRoom = 48;
  std::string out(kWholeDigitsRoom + static_cast<std::size_t>(precision), '\0');
  const int length = std::snprintf(out.data(), out.size(), "%.*f", precision, wide);
  out.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
  return out;
}

std::string vec3_display(const Vec3& v, std::optional<int> precision) {
  std::string out = "[";
  const float components[] = {v.x, v.y, v.z};
  for (int i = 0; i < 3; ++i) {
    if (i > 0) out += ", ";
    out += precision ? float_fixed(components[i], *precision) : float_plain(components[i]);
  }
  out += ']';
  return out;
}

std::string vec3_debug(const Vec3& v, bool pretty) {
  std::string out;
  DebugWriter w(out, pretty);
  w.tuple("Vec3").item(v.x).item(v.y).item(v.z).finish();
  return out;
}

}  // namespace qv7::core
