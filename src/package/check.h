#pragma once
// A whole-folder check of the package reader: every export of every package
// (or of one named package) decoded, with counts of what decoded exactly,
// what left bytes unread and what failed. Native data is measured through a
// decoder the caller supplies, so this library stays below the asset decoders.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "package/package.h"
#include "package/reader.h"
#include "package/set.h"

namespace qv7::package {

enum class NativeOutcomeKind { Decoded, NoDecoder, Failed };

struct NativeOutcome {
  NativeOutcomeKind kind = NativeOutcomeKind::NoDecoder;
  std::string error;  // the decoder's error text when Failed
};

// Runs the decoder of `layout_class` (compared exactly) on `reader`, which
// stands at the export's native data; on success the reader has moved past
// what the decoder read.
using NativeDecoder = std::function<NativeOutcome(std::string_view layout_class,
                                                  const Package& package, Reader& reader)>;

struct PackageFailure {
  std::string name;   // the file stem
  std::string error;  // the load error's text
};

struct ClassCheck {
  std::optional<std::string> first;  // the first problem met; never replaced
  std::uint64_t exports = 0;
  std::uint64_t bytes = 0;
  std::uint64_t with_leftover = 0;
  std::uint64_t leftover_bytes = 0;
  std::uint64_t errors = 0;
};

struct UndecodedNative {
  std::uint64_t exports = 0;
  std::uint64_t bytes = 0;
};

struct CheckReport {
  std::vector<PackageFailure> failed;
  std::uint64_t packages_read = 0;
  std::uint64_t exports = 0;
  std::uint64_t exact = 0;
  // Keyed "layout (own class)", or "? (own class)" for exports that failed.
  std::map<std::string, ClassCheck> classes;
  std::map<std::string, UndecodedNative> undecoded_native;
  std::uint64_t script_structs = 0;
  std::uint64_t script_bytes = 0;
};

// Walks the set's package files in list order (only the one whose stem equals
// `filter` ignoring ASCII case, when given). Each checked package is dropped
// from the set's cache after its check unless an earlier package's class
// chains had loaded it; packages its own class chains load stay cached for
// the run. With `verbose`, each package name is written to
// `progress` as it is met. Never fails: every failure lands in the report.
CheckReport check_package(PackageSet& set, std::optional<std::string_view> filter,
                          const NativeDecoder& decode_native, bool verbose,
                          std::ostream& progress);

}  // namespace qv7::package
