#pragma once
// What a SIGINT, SIGTERM or SIGHUP does to the programs: a temporary file
// with a name (core/output_file.h) is removed before the process ends, so
// that Ctrl-C never leaves one in a user's folder; the process then ends
// by the signal as it would have without the cleanup (exit status 128 + N
// to a shell).
//
// A program may instead take the signal as a request to stop
// (InterruptsEndTheRun): while one lives, the first signal only notes
// itself and the program polls interrupt_signal() and ends its run in
// order, writing its outputs whole. A run that has not ended
// kSecondsToStop after that signal (its thread stuck in a wait that never
// returns, a driver's say) is ended by the signal all the same, its
// temporary files removed, with one line on the error stream:
//   error: the run did not stop within 5 s of SIGINT; the signal ends the process
// A second signal while it stops ends the process at once.
//
// The signals reach one thread only. A program blocks them as it starts
// (core/interrupts_at_start.h, before any library starts a thread, so
// every thread of the GPU driver, the window system or the sound library
// inherits the mask), and install_interrupt_cleanup() starts the one
// thread that takes them (sigwaitinfo), named "qv7-signals". So no wait of
// a library's thread is ever interrupted by them, and the stop is taken
// even while every other thread is stuck. Consequences:
// - A signal a thread sends itself (raise()) stays blocked on that thread;
//   send one to the process (kill(getpid(), ...)) instead.
// - A child process made with fork() gets the signals unblocked and their
//   default actions (a pthread_atfork handler), as the program had them
//   at start; the programs start none themselves.
// - A signal ignored at start (nohup, a background job of a script) stays
//   ignored, and is not taken.
// - Without the start-up step (a test program that calls
//   install_interrupt_cleanup() itself), only the calling thread and the
//   threads it starts afterwards have them blocked; a thread that has them
//   unblocked passes any it gets on to the signal thread.

#include <filesystem>
#include <string_view>

namespace qv7::core {

// The seconds a run asked to stop has to end before the signal ends the
// process (docs/qv7-view.md).
inline constexpr int kSecondsToStop = 5;

// Blocks SIGINT, SIGTERM and SIGHUP (those not ignored) in the calling
// thread, as the programs' start-up step does before any other code runs
// (core/interrupts_at_start.h).
void block_interrupts_at_start(int, char**, char**);

// Starts the signal thread. Each program's main calls it first, before
// it starts a thread of its own or opens a device. A second call does
// nothing.
void install_interrupt_cleanup();

// A named temporary file, removed by the signal thread should a signal end
// the process while the name is held. The name is held from the
// constructor to release() or the destructor; a file renamed away
// meanwhile is simply not found. Names beyond the fixed room are not held,
// and a name longer than it keeps is not held either.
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
// interrupt_signal() instead of the process, and the run has
// kSecondsToStop to end (the last one's destructor) after the first.
class InterruptsEndTheRun {
 public:
  InterruptsEndTheRun();
  ~InterruptsEndTheRun();
  InterruptsEndTheRun(const InterruptsEndTheRun&) = delete;
  InterruptsEndTheRun& operator=(const InterruptsEndTheRun&) = delete;
};

// The signal taken while an InterruptsEndTheRun lived, or 0. It is noted
// by the signal thread, so it shows a moment after the signal is sent.
int interrupt_signal();

// The name of a signal that ends a run or the process: "SIGINT",
// "SIGTERM" or "SIGHUP" ("a signal" for any other number).
std::string_view interrupt_signal_name(int signal_number);

// For a writer about to give a finished file its name (core/output_file.h):
// while a signal that ends the process is on its way (the signal thread
// ending it, or a signal come that it has not taken yet and that will end
// it), waits for that end, up to a second. So a signal sent while a file
// is written leaves no file, as when the signal stopped the writing thread
// itself, although the thread that takes it is another.
void wait_if_a_signal_ends_the_process();

// Removes every held name (ScratchName) at once, for a process about to end
// by another way than a signal (core/out_of_memory.h). Safe from any
// thread: it takes no lock and allocates nothing.
void remove_scratch_names_before_exit();

}  // namespace qv7::core
