/*
 * Prints a message to stderr, flushes it, then aborts the process without returning.
 */
#include "core/fatal.h"

#include <cstdio>
#include <cstdlib>

namespace qv7::core {

void fatal(std::string_view message) {
  std::fprintf(stderr, "fatal: %.*s\n", static_cast<int>(message.size()), message.data());
  std::fflush(stderr);
  std::abort();
}

}  // namespace qv7::core
