#include "core/interrupt_cleanup.h"

#include <pthread.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "core/raw_error_line.h"

namespace qv7::core {
namespace {

constexpr int kHandledSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr const char* kSignalThreadName = "qv7-signals";

// Room for the names held at once: a run writes one or two outputs at a
// time, a texture export one file after another.
constexpr int kNameSlots = 32;
constexpr std::size_t kMaxNameBytes = 4096;

// A slot is written only within a naming section (ScratchName::make and
// set_aside) and when it is released, and the names are read only once
// the sections have left, so a read meets no write but when a section
// outlived kSecondsForNaming. Even then a name is used only while the
// slot is taken and its sequence is even and does not move during the
// copy: a name being written (odd) or rewritten under the copy is passed
// over, and a released slot keeps no name nor home, so a slot taken again
// never shows the one before.
// Nothing the ending side does takes a lock that another thread might hold
// forever (the allocator's, a stream's): it touches lock-free atomics and
// memory of static storage, and calls the system directly.
struct NameSlot {
  std::atomic<bool> taken{false};
  std::atomic<std::uint32_t> sequence{0};
  char name[kMaxNameBytes];
  char home[kMaxNameBytes];  // empty but for a set-aside file
};

NameSlot g_slots[kNameSlots];
std::atomic<int> g_runs_taking_signals{0};
// Moves as the first run starts taking the signals and as the last one
// stops: odd while a run takes them. A stop the signal thread waits for is
// over once it moves.
std::atomic<std::uint32_t> g_run_epoch{0};
std::atomic<int> g_signal_taken{0};
// Said first by an abnormal end (remove_scratch_names_before_exit): no
// naming section starts from then on.
std::atomic<bool> g_ending{false};
// The writers in a naming section, or coming into one. Entering counts
// first and then reads g_ending, an end sets g_ending and then reads the
// count, both sequentially consistent: one of the two sees the other.
std::atomic<int> g_writers_naming{0};

static_assert(std::atomic<bool>::is_always_lock_free);
static_assert(std::atomic<std::uint32_t>::is_always_lock_free);
static_assert(std::atomic<int>::is_always_lock_free);

// Written while the process has one thread (the start-up step) or before
// the signal thread starts (install), read only afterwards.
bool g_blocked = false;
sigset_t g_blocked_by_us;  // the handled signals this process blocked
sigset_t g_taken;          // the ones the signal thread takes
pthread_t g_signal_thread;
std::atomic<bool> g_installed{false};
std::atomic<bool> g_taking{false};  // the signal thread runs
// Set once install has given the signals their handler (pass_on), which it
// does after starting the signal thread, since the handler names that
// thread. The thread takes no signal before: one that came as the program
// started would otherwise end the process while install still sets its
// handler, over the default action that the end gives back, and the end's
// own signal would then come back to it through the handler for ever.
std::atomic<bool> g_handlers_set{false};

bool ignored(int signal_number) {
  struct sigaction action {};
  return ::sigaction(signal_number, nullptr, &action) == 0 && action.sa_handler == SIG_IGN;
}

// Blocks the handled signals that are not ignored in the calling thread,
// noting those that were not blocked already (a fork's child gets them
// back).
void block_handled_signals() {
  if (g_blocked) return;
  g_blocked = true;
  sigset_t before;
  ::pthread_sigmask(SIG_BLOCK, nullptr, &before);
  sigemptyset(&g_blocked_by_us);
  for (const int signal_number : kHandledSignals) {
    if (ignored(signal_number) || sigismember(&before, signal_number)) continue;
    sigaddset(&g_blocked_by_us, signal_number);
  }
  ::pthread_sigmask(SIG_BLOCK, &g_blocked_by_us, nullptr);
}

// The signal's action as the process began with it, before ours.
void restore_default_action(int signal_number) {
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  ::sigaction(signal_number, &fallback, nullptr);
}

// Copies the slot's name and home as one write left them; false when the
// slot is free, being written or rewritten under the copy, or keeps no
// name.
bool copy_held(const NameSlot& slot, char (&name)[kMaxNameBytes], char (&home)[kMaxNameBytes]) {
  const std::uint32_t before = slot.sequence.load(std::memory_order_acquire);
  if ((before & 1U) != 0 || !slot.taken.load(std::memory_order_acquire)) return false;
  std::memcpy(name, slot.name, kMaxNameBytes);
  std::memcpy(home, slot.home, kMaxNameBytes);
  name[kMaxNameBytes - 1] = '\0';
  home[kMaxNameBytes - 1] = '\0';
  std::atomic_thread_fence(std::memory_order_acquire);
  return slot.sequence.load(std::memory_order_relaxed) == before && name[0] != '\0';
}

// The temporary names go first and the set-aside files home after: a
// temporary file may have been renamed over a set-aside file's home (the
// check's save over the user's slot) or may be about to be, and the
// user's file is the one left there.
void remove_held_names() {
  char name[kMaxNameBytes];
  char home[kMaxNameBytes];
  for (const bool going_home : {false, true}) {
    for (const NameSlot& slot : g_slots) {
      if (!copy_held(slot, name, home) || (home[0] != '\0') != going_home) continue;
      if (going_home) {
        ::rename(name, home);
      } else {
        ::unlink(name);
      }
    }
  }
}

std::int64_t monotonic_ns() {
  timespec now {};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// The pause between two looks at what another thread is about to end
// within microseconds (a naming section, install's handlers).
constexpr long kShortPauseNs = 20'000;

void pause_briefly() {
  const timespec moment{0, kShortPauseNs};
  ::nanosleep(&moment, nullptr);
}

void wait_for_the_writers_naming() {
  const std::int64_t give_up_ns = monotonic_ns() + std::int64_t{kSecondsForNaming} * 1'000'000'000;
  while (g_writers_naming.load() != 0 && monotonic_ns() < give_up_ns) pause_briefly();
}

// Removes the held names and ends the process by the signal, under its
// default action. Called on the signal thread, which blocks every signal:
// sent to itself, the signal waits until this thread unblocks it.
[[noreturn]] void end_process_by(int signal_number) {
  remove_scratch_names_before_exit();
  restore_default_action(signal_number);
  ::pthread_kill(::pthread_self(), signal_number);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal_number);
  ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  ::_exit(128 + signal_number);
}

// The line a run that did not stop in time leaves, written straight to the
// error stream's descriptor (no stream's lock, no allocation).
void say_the_run_did_not_stop(int signal_number) {
  char seconds[16];
  const std::to_chars_result written = std::to_chars(seconds, seconds + sizeof(seconds), kSecondsToStop);
  write_raw_error_line({"error: the run did not stop within ",
                        std::string_view(seconds, static_cast<std::size_t>(written.ptr - seconds)), " s of ",
                        interrupt_signal_name(signal_number), "; the signal ends the process"});
}

// The one thread that takes the signals. A first signal while a run takes
// them is noted for the run, and the run then has kSecondsToStop to end;
// any other ends the process.
void* take_signals(void*) {
  sigset_t all;
  sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, nullptr);  // a write to a closed pipe, say, is no SIGPIPE here
  while (!g_handlers_set.load()) pause_briefly();
  bool stopping = false;
  std::uint32_t stop_epoch = 0;
  int stop_signal = 0;
  std::int64_t deadline_ns = 0;
  for (;;) {
    int signal_number;
    if (stopping) {
      const std::int64_t left_ns = std::max<std::int64_t>(deadline_ns - monotonic_ns(), 0);
      const timespec left{static_cast<time_t>(left_ns / 1'000'000'000), static_cast<long>(left_ns % 1'000'000'000)};
      signal_number = ::sigtimedwait(&g_taken, nullptr, &left);
    } else {
      signal_number = ::sigwaitinfo(&g_taken, nullptr);
    }
    // The run that was asked to stop has ended: the deadline is gone.
    if (stopping && g_run_epoch.load() != stop_epoch) stopping = false;
    if (signal_number < 0) {
      if (stopping && monotonic_ns() >= deadline_ns) {
        say_the_run_did_not_stop(stop_signal);
        end_process_by(stop_signal);
      }
      continue;  // EINTR, or a deadline no longer waited for
    }
    const std::uint32_t epoch = g_run_epoch.load();
    int none = 0;
    if (!stopping && (epoch & 1U) != 0 && g_signal_taken.compare_exchange_strong(none, signal_number) &&
        g_run_epoch.load() == epoch) {
      stopping = true;
      stop_epoch = epoch;
      stop_signal = signal_number;
      deadline_ns = monotonic_ns() + std::int64_t{kSecondsToStop} * 1'000'000'000;
      continue;
    }
    end_process_by(signal_number);
  }
}

// A thread that has a handled signal unblocked (one a library started with
// a mask of its own, or one started before install without the start-up
// step) passes it on to the signal thread.
void pass_on(int signal_number) {
  const int saved_errno = errno;
  ::pthread_kill(g_signal_thread, signal_number);
  errno = saved_errno;
}

// A fork's child has no signal thread: it gets the signals back as the
// program had them, and a program it starts inherits them so.
void give_the_signals_back() {
  g_taking.store(false);
  for (const int signal_number : kHandledSignals) {
    if (sigismember(&g_taken, signal_number)) restore_default_action(signal_number);
  }
  ::pthread_sigmask(SIG_UNBLOCK, &g_blocked_by_us, nullptr);
}

bool a_signal_ends_the_process() {
  if (g_ending.load()) return true;
  sigset_t pending;
  if (::sigpending(&pending) != 0) return false;
  bool any = false;
  for (const int signal_number : kHandledSignals) {
    any = any || (sigismember(&g_taken, signal_number) == 1 && sigismember(&pending, signal_number) == 1);
  }
  if (!any) return false;
  // A signal still to be taken asks a run that takes the signals and has
  // taken none to stop; it ends the process otherwise.
  return (g_run_epoch.load() & 1U) == 0 || g_signal_taken.load() != 0;
}

}  // namespace

void block_interrupts_at_start(int, char**, char**) { block_handled_signals(); }

void install_interrupt_cleanup() {
  if (g_installed.exchange(true)) return;
  block_handled_signals();
  // A signal ignored now (the process was started with it ignored) stays
  // ignored.
  sigemptyset(&g_taken);
  bool any = false;
  for (const int signal_number : kHandledSignals) {
    if (ignored(signal_number)) continue;
    sigaddset(&g_taken, signal_number);
    any = true;
  }
  if (!any) return;
  ::pthread_sigmask(SIG_BLOCK, &g_taken, nullptr);
  pthread_attr_t attributes;
  ::pthread_attr_init(&attributes);
  ::pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  ::pthread_attr_setstacksize(&attributes, std::max<std::size_t>(PTHREAD_STACK_MIN, 64 * 1024));
  const int started = ::pthread_create(&g_signal_thread, &attributes, take_signals, nullptr);
  ::pthread_attr_destroy(&attributes);
  if (started != 0) {
    // No thread to take them: the signals end the process by their default
    // actions, as if nothing had been installed.
    ::pthread_sigmask(SIG_UNBLOCK, &g_blocked_by_us, nullptr);
    return;
  }
  g_taking.store(true);
  ::pthread_setname_np(g_signal_thread, kSignalThreadName);
  ::pthread_atfork(nullptr, nullptr, give_the_signals_back);
  for (const int signal_number : kHandledSignals) {
    if (!sigismember(&g_taken, signal_number)) continue;
    struct sigaction action {};
    action.sa_handler = pass_on;
    sigfillset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(signal_number, &action, nullptr);
  }
  g_handlers_set.store(true);
}

NamingSection::NamingSection() {
  g_writers_naming.fetch_add(1);
  if (!g_ending.load()) return;
  // The end has begun and may have removed the names already: a name made
  // now would stay. The process ends in a moment (the ending side goes on
  // without this thread), and this thread waits for it.
  g_writers_naming.fetch_sub(1);
  for (;;) ::pause();
}

NamingSection::~NamingSection() { g_writers_naming.fetch_sub(1); }

void ScratchName::hold(const std::filesystem::path& path, const std::filesystem::path& home) {
  release();
  const std::string& text = path.native();
  const std::string& home_text = home.native();
  if (text.empty() || text.size() >= kMaxNameBytes || home_text.size() >= kMaxNameBytes) return;
  for (int i = 0; i < kNameSlots; ++i) {
    NameSlot& slot = g_slots[i];
    bool expected = false;
    if (!slot.taken.compare_exchange_strong(expected, true, std::memory_order_acq_rel)) continue;
    slot.sequence.fetch_add(1, std::memory_order_acq_rel);
    std::memcpy(slot.name, text.c_str(), text.size() + 1);
    std::memcpy(slot.home, home_text.c_str(), home_text.size() + 1);
    slot.sequence.fetch_add(1, std::memory_order_release);
    slot_ = i;
    return;
  }
}

void ScratchName::release() {
  if (slot_ < 0) return;
  NameSlot& slot = g_slots[slot_];
  slot.sequence.fetch_add(1, std::memory_order_acq_rel);
  slot.name[0] = '\0';
  slot.home[0] = '\0';
  slot.sequence.fetch_add(1, std::memory_order_release);
  slot.taken.store(false, std::memory_order_release);
  slot_ = -1;
}

void remove_scratch_names_before_exit() {
  g_ending.store(true);
  wait_for_the_writers_naming();
  remove_held_names();
}

InterruptsEndTheRun::InterruptsEndTheRun() {
  // A signal taken by an earlier run of this process is that run's.
  if (g_runs_taking_signals.fetch_add(1) == 0) {
    g_signal_taken.store(0);
    g_run_epoch.fetch_add(1);
  }
}

InterruptsEndTheRun::~InterruptsEndTheRun() {
  if (g_runs_taking_signals.fetch_sub(1) == 1) g_run_epoch.fetch_add(1);
}

int interrupt_signal() { return g_signal_taken.load(); }

std::string_view interrupt_signal_name(int signal_number) {
  switch (signal_number) {
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
    case SIGHUP:
      return "SIGHUP";
    default:
      return "a signal";
  }
}

void wait_if_a_signal_ends_the_process() {
  if (!g_taking.load()) return;
  constexpr int kWaitsOfAMillisecond = 1000;
  for (int i = 0; i < kWaitsOfAMillisecond && a_signal_ends_the_process(); ++i) ::usleep(1000);
}

}  // namespace qv7::core
