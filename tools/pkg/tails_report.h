#pragma once
// qv7-pkg tails: how completely the native decoders consume the objects of
// one layout class across every package of a game folder, as a histogram of
// the bytes left over with examples of each count.

#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "pkg/native_outcome.h"
#include "pkg/table_reports.h"

namespace qv7::pkg {

inline constexpr std::size_t kDefaultTailsLimit = 20;

// The example limit from the command line: an unsigned decimal number with an
// optional "+"; anything else gives kDefaultTailsLimit.
std::size_t parse_tails_limit(const std::optional<std::string>& text);

CommandResult cmd_tails(const std::string& game_folder, std::string_view layout_class,
                        std::size_t limit, std::ostream& out,
                        const NativeDecoder& decode_native = decode_native_outcome);

}  // namespace qv7::pkg
