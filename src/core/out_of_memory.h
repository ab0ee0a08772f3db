#pragma once
// What the programs do when an allocation fails and nothing handles it: a
// std::bad_alloc that no code catches (in any thread, or one that leaves a
// noexcept function) ends the process through std::terminate, which would
// abort with the C++ library's "terminate called after throwing ..." and a
// core file. Instead, the process ends as after any other error:
//   error: out of memory
// on the error stream and exit code 1. What the standard output holds is
// delivered first (unless another thread is in the middle of a write to
// it), and the named temporary files (core/interrupt_cleanup.h) are
// removed; the unnamed ones vanish with the process, so no half-written
// file is left.
//
// An exception that nothing catches unwinds no stack, so the names are
// still held when the end comes. The end itself allocates nothing and runs
// no destructor or exit handler: it writes straight to the descriptor and
// leaves with _exit. A terminate for any other reason (another exception,
// or none) goes on to the handler that was in place before, which aborts
// as it always did.

#include <string_view>

namespace qv7::core {

// Takes over std::terminate as above. Each program's main calls it right
// after install_interrupt_cleanup(). A second call does nothing.
void install_out_of_memory_end();

// The same end for memory that runs out where the failure is a result, not
// an exception (the GPU driver's allocations): "error: out of memory: " and
// `detail` (cut short past a few hundred bytes), exit code 1. Needs no
// install.
[[noreturn]] void end_out_of_memory(std::string_view detail);

}  // namespace qv7::core
