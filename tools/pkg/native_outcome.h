#pragma once
// How native decoding of one export went, for reports that only count and
// measure: the decoded records themselves are dropped at once.

#include <functional>
#include <string>
#include <string_view>

#include "package/package.h"
#include "package/reader.h"

namespace qv7::pkg {

enum class NativeOutcomeKind { Decoded, NoDecoder, Failed };

struct NativeOutcome {
  NativeOutcomeKind kind = NativeOutcomeKind::NoDecoder;
  std::string error;  // the decoder's error text when Failed
};

// Runs the decoder of `layout_class` (compared exactly) on `reader`, which
// stands at the export's native data; on success the reader has moved past
// what the decoder read.
using NativeDecoder = std::function<NativeOutcome(
    std::string_view layout_class, const package::Package& package, package::Reader& reader)>;

// The asset loader's `decode_native`, its decoded record dropped.
NativeOutcome decode_native_outcome(std::string_view layout_class, const package::Package& package,
                                    package::Reader& reader);

}  // namespace qv7::pkg
