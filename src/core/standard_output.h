#pragma once
// A program's report on its standard output is only as good as its writes:
// on a full disk or a closed descriptor a redirected report is cut short,
// and an exit code of 0 would call it complete. Each program's main holds
// a StandardOutputCheck around its work and takes its exit code from it.
//
// Every write to std::cout passes through to the C library's stdout as
// before (its buffering, stdbuf's line buffering included, stays what it
// was); the check only notes the system's reason for the first write that
// fails, which the C library does not keep once it has dropped the bytes.

#include <memory>
#include <ostream>
#include <streambuf>

namespace qv7::core {

class StandardOutputCheck {
 public:
  StandardOutputCheck();
  ~StandardOutputCheck();
  StandardOutputCheck(const StandardOutputCheck&) = delete;
  StandardOutputCheck& operator=(const StandardOutputCheck&) = delete;

  // Flushes the standard output and returns `code` when everything written
  // to it reached it; otherwise prints "error: standard output: <reason>"
  // on `err` and returns 1.
  int exit_code(int code, std::ostream& err);

 private:
  class WatchedBuffer;
  std::unique_ptr<WatchedBuffer> watched_;
  std::streambuf* original_;  // std::cout's own, given back at the end
};

}  // namespace qv7::core
