/*
 * Reduces a native decode to one of three outcomes, keeping only the error text.
 */
#include "pkg/native_outcome.h"

#include "assets/loader.h"

namespace qv7::pkg {

NativeOutcome decode_native_outcome(std::string_view layout_class, const package::Package& package,
                                    package::Reader& reader) {
  auto decoded = assets::decode_native(layout_class, package, reader);
  if (!decoded.ok()) return {NativeOutcomeKind::Failed, decoded.error().text()};
  // Reached only after success: an empty value means no decoder took the class.
  if (!decoded.value()) return {NativeOutcomeKind::NoDecoder, {}};
  return {NativeOutcomeKind::Decoded, {}};
}

}  // namespace qv7::pkg
