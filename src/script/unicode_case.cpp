#include "script/unicode_case.h"

#include <unicode/ucasemap.h>

#include <cstdint>
#include <limits>
#include <memory>

#include "core/text.h"

namespace qv7::script {
namespace {

struct CaseMapCloser {
  void operator()(UCaseMap* map) const { ucasemap_close(map); }
};

// The root locale's mapping: the language-neutral default rules.
UCaseMap* root_case_map() {
  static const std::unique_ptr<UCaseMap, CaseMapCloser> map = [] {
    UErrorCode status = U_ZERO_ERROR;
    UCaseMap* m = ucasemap_open("", U_FOLD_CASE_DEFAULT, &status);
    return std::unique_ptr<UCaseMap, CaseMapCloser>(U_SUCCESS(status) ? m : nullptr);
  }();
  return map.get();
}

using MapFn = int32_t (*)(const UCaseMap*, char*, int32_t, const char*, int32_t, UErrorCode*);

// Maps the text with `fn`, growing the output once when it does not fit.
// Should the library be unavailable or refuse the text, ASCII case stands in,
// so the result is always usable.
std::string map_case(std::string_view text, MapFn fn, std::string (*fallback)(std::string_view)) {
  // The library counts in int32_t, and a mapping may triple the length.
  constexpr auto kMaxBytes = static_cast<std::size_t>(std::numeric_limits<int32_t>::max() / 4);
  UCaseMap* map = root_case_map();
  if (map == nullptr || text.size() > kMaxBytes) return fallback(text);
  const auto length = static_cast<int32_t>(text.size());
  std::string out(text.size() + text.size() / 2 + 4, '\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode status = U_ZERO_ERROR;
    const int32_t needed =
        fn(map, out.data(), static_cast<int32_t>(out.size()), text.data(), length, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR && needed > 0) {
      out.assign(static_cast<std::size_t>(needed), '\0');
      continue;
    }
    if (U_FAILURE(status) || needed < 0) return fallback(text);
    out.resize(static_cast<std::size_t>(needed));
    return out;
  }
  return fallback(text);
}

std::string ascii_upper_text(std::string_view text) { return core::ascii_upper(text); }
std::string ascii_lower_text(std::string_view text) { return core::ascii_lower(text); }

}  // namespace

std::string unicode_upper(std::string_view text) {
  return map_case(text, ucasemap_utf8ToUpper, ascii_upper_text);
}

std::string unicode_lower(std::string_view text) {
  return map_case(text, ucasemap_utf8ToLower, ascii_lower_text);
}

}  // namespace qv7::script
