#pragma once
// The package tool's exit codes: 0 done, 1 an error, 2 a usage error.

namespace qv7::pkg {

inline constexpr int kExitOk = 0;
inline constexpr int kExitError = 1;
inline constexpr int kExitUsage = 2;

}  // namespace qv7::pkg
