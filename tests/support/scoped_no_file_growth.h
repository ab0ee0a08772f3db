#pragma once
// ScopedNoFileGrowth: while it lives, no file of the process may grow, so
// every write to a file fails with EFBIG ("File too large"), for root as
// for anyone, and the old limit and SIGXFSZ handling come back afterwards.
// Keep it around the one call under test: the test's own captured streams
// are files too.

#include <signal.h>
#include <sys/resource.h>

#include <gtest/gtest.h>

namespace qv7::testing {

class ScopedNoFileGrowth {
 public:
  ScopedNoFileGrowth() {
    // Ignored, the signal a write past the limit raises leaves an error.
    old_handler_ = ::signal(SIGXFSZ, SIG_IGN);
    if (::getrlimit(RLIMIT_FSIZE, &old_) != 0) ADD_FAILURE() << "getrlimit failed";
    const rlimit none{0, old_.rlim_max};
    if (::setrlimit(RLIMIT_FSIZE, &none) != 0) ADD_FAILURE() << "setrlimit failed";
  }
  ~ScopedNoFileGrowth() {
    ::setrlimit(RLIMIT_FSIZE, &old_);
    ::signal(SIGXFSZ, old_handler_);
  }
  ScopedNoFileGrowth(const ScopedNoFileGrowth&) = delete;
  ScopedNoFileGrowth& operator=(const ScopedNoFileGrowth&) = delete;

 private:
  rlimit old_{};
  sighandler_t old_handler_ = SIG_DFL;
};

}  // namespace qv7::testing
