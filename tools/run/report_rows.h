#pragma once
// The runner's reports sort their rows with the shared helpers
// (core/count_rows.h) and count error lines by the world's kinds.

#include "core/count_rows.h"
#include "world/lib/error_report.h"

namespace qv7::run {

using core::rows_by_count;
using core::sort_descending_stable;
using world::error_kind;

}  // namespace qv7::run
