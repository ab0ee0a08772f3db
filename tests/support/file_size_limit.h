#pragma once
// ScopedFileSizeLimit: while one lives, no file this process writes may
// grow past the given size; a write beyond it fails with EFBIG ("File too
// large"). That is a write failure a test can cause on any file system and
// even as root, whom permissions do not stop. The SIGXFSZ the kernel sends
// along is ignored meanwhile. Keep the scope to the write under test: the
// limit holds for the test program's own output files too.

#include <signal.h>
#include <sys/resource.h>

#include <gtest/gtest.h>

namespace qv7::testing {

class ScopedFileSizeLimit {
 public:
  explicit ScopedFileSizeLimit(rlim_t bytes) {
    // Ignored, the signal a write past the limit raises leaves an error.
    saved_handler_ = ::signal(SIGXFSZ, SIG_IGN);
    if (::getrlimit(RLIMIT_FSIZE, &saved_) != 0) ADD_FAILURE() << "getrlimit failed";
    const struct rlimit limited {bytes, saved_.rlim_max};
    if (::setrlimit(RLIMIT_FSIZE, &limited) != 0) ADD_FAILURE() << "setrlimit failed";
  }
  ~ScopedFileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    ::signal(SIGXFSZ, saved_handler_);
  }
  ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
  ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;

 private:
  struct rlimit saved_ {};
  sighandler_t saved_handler_ = SIG_DFL;
};

}  // namespace qv7::testing
