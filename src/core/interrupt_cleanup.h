#pragma once
// What a SIGINT, SIGTERM or SIGHUP does to the programs: a temporary file
// with a name (core/output_file.h) is removed before the process ends, so
// that Ctrl-C never leaves one in a user's folder; the process then ends
// by the signal as it would have without the handler (exit status 128 + N
// to a shell).
//
// A program may instead take the signal as a request to stop
// (InterruptsEndTheRun): while one lives, the signal only notes itself and
// the program polls interrupt_signal() and ends its run in order, writing
// its outputs whole.

#include <filesystem>

namespace qv7::core {

// Installs the handlers. Each program's main calls it first, before any
// thread starts and before a library (the window system's, say) installs
// handlers of its own.
void install_interrupt_cleanup();

// A named temporary file, removed by the handler should a signal end the
// process while the name is held. The name is held from the constructor to
// release() or the destructor; a file renamed away meanwhile is simply not
// found. Names beyond the handler's fixed room are not held, and a name
// longer than it keeps is not held either.
class ScratchName {
 public:
  explicit ScratchName(const std::filesystem::path& path);
  ~ScratchName() { release(); }
  ScratchName(const ScratchName&) = delete;
  ScratchName& operator=(const ScratchName&) = delete;
  void release();

 private:
  int slot_ = -1;
};

// While one lives, SIGINT, SIGTERM and SIGHUP end the run through
// interrupt_signal() instead of the process.
class InterruptsEndTheRun {
 public:
  InterruptsEndTheRun();
  ~InterruptsEndTheRun();
  InterruptsEndTheRun(const InterruptsEndTheRun&) = delete;
  InterruptsEndTheRun& operator=(const InterruptsEndTheRun&) = delete;
};

// The signal taken while an InterruptsEndTheRun lived, or 0.
int interrupt_signal();

}  // namespace qv7::core
