#pragma once
// What a SIGINT, SIGTERM or SIGHUP does to the programs: a temporary file
// with a name (core/output_file.h) is removed before the process ends, so
// that Ctrl-C never leaves one in a user's folder, and a user's file moved
// aside for a while (ScratchName::set_aside) is put back; the process ends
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

// How long an abnormal end waits for the writers in a naming section at
// that moment (NamingSection, below): a section lasts microseconds, and
// only a file system that does not answer keeps one longer.
inline constexpr int kSecondsForNaming = 1;

// Blocks SIGINT, SIGTERM and SIGHUP (those not ignored) in the calling
// thread, as the programs' start-up step does before any other code runs
// (core/interrupts_at_start.h).
void block_interrupts_at_start(int, char**, char**);

// Starts the signal thread. Each program's main calls it first, before
// it starts a thread of its own or opens a device. A second call does
// nothing.
void install_interrupt_cleanup();

// Every moment a writer gives a file a name on disk (a link, an open that
// makes the file, a rename) is a naming section, and so is the holding of
// a new temporary name (ScratchName) right after its making. An abnormal
// end of the process (a signal's, or running out of memory) first says the
// process is ending and then waits for the sections in progress to leave
// before it removes the held names (remove_scratch_names_before_exit);
// a section entered once the end is said names nothing and waits for the
// end. So whenever the end comes, every temporary name on disk is held by
// the time the names are removed, and none is made afterwards.
//
// Entering a section and saying the end are one atomic count and one flag,
// each written and then the other read, in one total order: either the
// writer sees the end coming, or the ending side sees the writer and waits
// for it. A section must be short and must neither allocate nor take a
// lock: a writer's syscall and its ScratchName, nothing more.
class NamingSection {
 public:
  // Does not return once the process is ending: the thread waits for the
  // end, which comes without it.
  NamingSection();
  ~NamingSection();
  NamingSection(const NamingSection&) = delete;
  NamingSection& operator=(const NamingSection&) = delete;
};

// A temporary file's name, removed should the process end abnormally while
// it is held. make() gives the file the name and holds it in one naming
// section; the name is held until release() or the destructor, once the
// file is renamed away or removed. Names beyond the fixed room are not
// held, and a name (or home) longer than it keeps is not held either.
//
// A user's file moved out of the way for a while (set_aside) is held
// with its home instead: an abnormal end renames it back there rather
// than removing it, after the temporary names are removed, so that it
// wins over whatever a writer left under its home meanwhile.
class ScratchName {
 public:
  ScratchName() = default;
  ~ScratchName() { release(); }
  ScratchName(const ScratchName&) = delete;
  ScratchName& operator=(const ScratchName&) = delete;

  // Calls `name_it()` (a link or an open with O_CREAT | O_EXCL, giving -1
  // and errno when no file got the name) and holds `path` when it
  // succeeded. Returns what name_it returned, errno kept.
  template <typename NameIt>
  int make(const std::filesystem::path& path, NameIt name_it) {
    const NamingSection naming;
    const int made = name_it();
    if (made >= 0) hold(path);
    return made;
  }

  // Calls `move_it()` (the rename of `home` to `path`, giving -1 and
  // errno when the file was not moved) and holds `path` with its home
  // when it succeeded. Returns what move_it returned, errno kept.
  template <typename MoveIt>
  int set_aside(const std::filesystem::path& path, const std::filesystem::path& home, MoveIt move_it) {
    const NamingSection naming;
    const int moved = move_it();
    if (moved >= 0) hold(path, home);
    return moved;
  }

  // Calls `move_back()` (the rename of the set-aside file to its home, -1
  // and errno when it failed) and releases the name, in one naming
  // section: an abnormal end either finds the name held and puts the file
  // back itself, or finds it released and the file home. Released even
  // when the rename failed, since the caller then tells the user where
  // the file stays. Returns what move_back returned, errno kept.
  template <typename MoveBack>
  int put_back(MoveBack move_back) {
    const NamingSection naming;
    const int moved = move_back();
    release();
    return moved;
  }

  void release();

 private:
  void hold(const std::filesystem::path& path, const std::filesystem::path& home = {});
  int slot_ = -1;
};

// The one removal of the held temporary names before the process ends
// abnormally, for the signal thread and for any other end that does not
// run the program's own clean-up (an out-of-memory handler, say). It says
// the process is ending (no naming section starts from then on), waits up
// to kSecondsForNaming for the sections in progress, removes every
// file whose name is held and then renames every set-aside file back to
// its home. The caller then ends the process: a writer
// coming to name a file waits for that end for ever. Safe from any thread,
// a signal handler included: it takes no lock, allocates nothing and calls
// only async-signal-safe functions; two ends at once both remove, and the
// second finds nothing. Never called from within a naming section (it
// would wait the whole bound for itself).
void remove_scratch_names_before_exit();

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

}  // namespace qv7::core
