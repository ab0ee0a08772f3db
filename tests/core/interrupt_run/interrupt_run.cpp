// interrupt_run <how> [<scratch file>]: a program of the test build that
// takes the signals as the built programs do, for the signal tests
// (tests/core/interrupt_cleanup_test.cpp). It starts as they do, the
// signals blocked before any library's code runs
// (core/interrupts_at_start.h), and has a thread started before main, as
// a GPU driver's or a sound library's is. It makes the scratch file, holds
// its name, prints "ready" and then:
//   stuck  takes the signals as a run (InterruptsEndTheRun) and waits in a
//          condition nobody signals, as a driver's wait that never returns
//   stops  takes the signals as a run, ends the run as soon as one is
//          taken, removes the file and lives kSecondsToStop and a half
//          more, then ends with 0
//   idle   waits as stuck does, no run taking the signals
//   fork   (no file) forks a child that prints, for each signal, whether
//          it is blocked and whether its action is the default one
//   early  (no file) sends itself SIGTERM before it installs the cleanup,
//          as a signal that comes while the program starts, then waits as
//          idle does
// The early thread waits in poll() and prints "library thread: its wait
// was interrupted" should a signal ever interrupt that wait.

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "core/interrupts_at_start.h"

namespace {

void say(int fd, std::string_view text) {
  if (::write(fd, text.data(), text.size()) < 0) ::_exit(4);
}

// A library's thread, started during static initialisation (after the
// start-up step, before main). It has its name before main starts, so
// that a test that reads the threads once "ready" is said always finds it.
const bool library_thread_started = [] {
  static std::atomic<bool> named{false};
  std::thread([] {
    ::pthread_setname_np(::pthread_self(), "library-thread");
    named.store(true);
    for (;;) {
      if (::poll(nullptr, 0, -1) < 0 && errno == EINTR) {
        say(STDERR_FILENO, "library thread: its wait was interrupted\n");
      }
    }
  }).detach();
  while (!named.load()) std::this_thread::yield();
  return true;
}();

[[noreturn]] void wait_forever() {
  std::mutex mutex;
  std::condition_variable never;
  std::unique_lock lock(mutex);
  for (;;) never.wait(lock);
}

int report_child_signals() {
  const pid_t child = ::fork();
  if (child == 0) {
    sigset_t mask;
    ::pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    std::string line;
    for (const auto& [number, name] : {std::pair{SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}}) {
      struct sigaction action {};
      ::sigaction(number, nullptr, &action);
      line += std::string(name) + (sigismember(&mask, number) ? " blocked" : " unblocked") +
              (action.sa_handler == SIG_DFL ? " default" : " handled") + "\n";
    }
    say(STDOUT_FILENO, line);
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 5;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view how = argc > 1 ? argv[1] : "";
  if (how == "early") ::kill(::getpid(), SIGTERM);
  qv7::core::install_interrupt_cleanup();
  if (!library_thread_started) return 3;
  if (how == "fork") return report_child_signals();
  if (how == "early") wait_forever();
  if (argc != 3) return 2;
  const char* scratch = argv[2];
  qv7::core::ScratchName held;
  const int fd = held.make(scratch, [&] { return ::open(scratch, O_WRONLY | O_CREAT | O_EXCL, 0644); });
  if (fd < 0) return 2;
  say(fd, "partial");
  ::close(fd);
  if (how == "idle") {
    say(STDOUT_FILENO, "ready\n");
    wait_forever();
  }
  {
    const qv7::core::InterruptsEndTheRun run;
    say(STDOUT_FILENO, "ready\n");
    if (how == "stuck") wait_forever();
    if (how != "stops") return 2;
    while (qv7::core::interrupt_signal() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  say(STDOUT_FILENO, "stopped by " + std::to_string(qv7::core::interrupt_signal()) + "\n");
  held.release();
  ::unlink(scratch);
  std::this_thread::sleep_for(std::chrono::seconds(qv7::core::kSecondsToStop) + std::chrono::milliseconds(500));
  return 0;
}
