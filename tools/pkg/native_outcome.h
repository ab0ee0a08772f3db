#pragma once
// How native decoding of one export went, for reports that only count and
// measure: the decoded records themselves are dropped at once.
//
// The asset library's full dispatch (every native class, with the decoded
// record) is not part of this tree yet; `decode_native_outcome` covers the
// decoders that are, and the mesh and model classes answer "no decoder"
// until the asset loader's dispatch can take its place here.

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

NativeOutcome decode_native_outcome(std::string_view layout_class, const package::Package& package,
                                    package::Reader& reader);

}  // namespace qv7::pkg
