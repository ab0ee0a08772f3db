#pragma once
// How native decoding of one export went, for reports that only count and
// measure: the decoded records themselves are dropped at once.

#include <functional>
#include <string>
#include <string_view>

#include "package/check.h"
#include "package/package.h"
#include "package/reader.h"

namespace qv7::pkg {

// The outcome and decoder types are the package check's own, shared here.
using package::NativeDecoder;
using package::NativeOutcome;
using package::NativeOutcomeKind;

// The asset loader's `decode_native`, its decoded record dropped.
NativeOutcome decode_native_outcome(std::string_view layout_class, const package::Package& package,
                                    package::Reader& reader);

}  // namespace qv7::pkg
