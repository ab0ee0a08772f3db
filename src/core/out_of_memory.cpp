#include "core/out_of_memory.h"

#include <stdio.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <exception>
#include <new>
#include <string_view>

#include "core/interrupt_cleanup.h"
#include "core/raw_error_line.h"

namespace qv7::core {
namespace {

constexpr std::string_view kOutOfMemoryText = "error: out of memory";
constexpr int kOutOfMemoryExitCode = 1;

std::atomic<bool> g_end_installed{false};
std::terminate_handler g_terminate_before = nullptr;  // set once, before ours takes over
std::atomic<bool> g_out_of_memory_ending{false};

// Whether the exception that ends the program is a std::bad_alloc (or made
// from one). Rethrowing the exception being handled takes no memory; a
// terminate with no exception at all must not rethrow.
bool ending_for_lack_of_memory() {
  if (!std::current_exception()) return false;
  try {
    throw;
  } catch (const std::bad_alloc&) {
    return true;
  } catch (...) {
    return false;
  }
}

// The report written so far is the user's; but another thread may hold the
// stream's lock (one in a write to a pipe that nobody reads, say), and
// waiting for it might never end.
void deliver_standard_output() {
  if (::ftrylockfile(stdout) != 0) return;
  ::fflush_unlocked(stdout);
  ::funlockfile(stdout);
}

}  // namespace

void end_out_of_memory(std::string_view detail) {
  // Two threads may run out together: the first ends the process, the
  // other waits for that, so that there is one line.
  if (g_out_of_memory_ending.exchange(true)) {
    for (;;) ::pause();
  }
  remove_scratch_names_before_exit();
  deliver_standard_output();
  if (detail.empty()) {
    write_raw_error_line({kOutOfMemoryText});
  } else {
    write_raw_error_line({kOutOfMemoryText, ": ", detail});
  }
  ::_exit(kOutOfMemoryExitCode);
}

namespace {

[[noreturn]] void on_terminate() {
  if (ending_for_lack_of_memory()) end_out_of_memory({});
  if (g_terminate_before != nullptr) g_terminate_before();
  std::abort();
}

}  // namespace

void install_out_of_memory_end() {
  if (g_end_installed.exchange(true)) return;
  g_terminate_before = std::get_terminate();
  std::set_terminate(on_terminate);
}

}  // namespace qv7::core
