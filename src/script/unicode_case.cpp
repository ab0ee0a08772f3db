#include "script/unicode_case.h"

#include <dlfcn.h>
#include <unicode/ucasemap.h>
#include <unicode/uvernum.h>

#include <cstdint>
#include <limits>

#include "core/text.h"

// The library's entry points carry its version in their exported names
// (ucasemap_open_72); its headers rename every call to that form, and these
// turn the renamed identifier into the text to look up.
#define QV7_CASE_SYMBOL_TEXT(name) QV7_CASE_SYMBOL_STRING(name)
#define QV7_CASE_SYMBOL_STRING(name) #name

namespace qv7::script {
namespace {

using OpenFn = UCaseMap* (*)(const char*, uint32_t, UErrorCode*);
using MapFn = int32_t (*)(const UCaseMap*, char*, int32_t, const char*, int32_t, UErrorCode*);

// The case-mapping library, opened on the first mapping rather than linked:
// loading and relocating it was the largest single cost of starting a
// program, and most runs never change the case of non-ASCII text. It stays
// loaded, with the root locale's mapping (the language-neutral default
// rules) open, until the process ends.
struct CaseLibrary {
  UCaseMap* map = nullptr;
  MapFn upper = nullptr;
  MapFn lower = nullptr;
};

const CaseLibrary& case_library() {
  static const CaseLibrary library = [] {
    CaseLibrary found;
    void* handle = dlopen("libicuuc.so." U_ICU_VERSION_SHORT, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return found;
    const auto open = reinterpret_cast<OpenFn>(dlsym(handle, QV7_CASE_SYMBOL_TEXT(ucasemap_open)));
    const auto upper =
        reinterpret_cast<MapFn>(dlsym(handle, QV7_CASE_SYMBOL_TEXT(ucasemap_utf8ToUpper)));
    const auto lower =
        reinterpret_cast<MapFn>(dlsym(handle, QV7_CASE_SYMBOL_TEXT(ucasemap_utf8ToLower)));
    if (open == nullptr || upper == nullptr || lower == nullptr) return found;
    UErrorCode status = U_ZERO_ERROR;
    UCaseMap* map = open("", U_FOLD_CASE_DEFAULT, &status);
    if (U_FAILURE(status) || map == nullptr) return found;
    return CaseLibrary{map, upper, lower};
  }();
  return library;
}

// Maps the text with `fn`, growing the output once when it does not fit.
// Should the library be unavailable or refuse the text, ASCII case stands in,
// so the result is always usable.
std::string map_case(std::string_view text, MapFn CaseLibrary::*which,
                     std::string (*fallback)(std::string_view)) {
  // The library counts in int32_t, and a mapping may triple the length.
  constexpr auto kMaxBytes = static_cast<std::size_t>(std::numeric_limits<int32_t>::max() / 4);
  const CaseLibrary& library = case_library();
  UCaseMap* map = library.map;
  if (map == nullptr || text.size() > kMaxBytes) return fallback(text);
  const MapFn fn = library.*which;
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
  return map_case(text, &CaseLibrary::upper, ascii_upper_text);
}

std::string unicode_lower(std::string_view text) {
  return map_case(text, &CaseLibrary::lower, ascii_lower_text);
}

}  // namespace qv7::script
