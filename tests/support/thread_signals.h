#pragma once
// The signal masks of another process's threads, as /proc shows them: for
// the tests that the programs' threads all block the signals they handle,
// but for the one thread that takes them ("qv7-signals",
// core/interrupt_cleanup.h; while it waits for them the system shows them
// unblocked there).

#include <signal.h>
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

namespace qv7::testing {

struct ThreadSignals {
  std::string name;
  std::uint64_t blocked = 0;  // bit N - 1 for signal N
  bool blocks(int signal_number) const { return ((blocked >> (signal_number - 1)) & 1U) != 0; }
};

// Every thread of the process that can still be read.
inline std::vector<ThreadSignals> thread_signals(pid_t pid) {
  std::vector<ThreadSignals> threads;
  std::error_code error;
  const std::filesystem::path tasks = std::filesystem::path("/proc") / std::to_string(pid) / "task";
  for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
    ThreadSignals thread;
    std::ifstream comm(task.path() / "comm");
    std::ifstream status(task.path() / "status");
    if (!std::getline(comm, thread.name) || !status) continue;
    bool found = false;
    for (std::string line; std::getline(status, line);) {
      if (line.rfind("SigBlk:", 0) != 0) continue;
      thread.blocked = std::stoull(line.substr(7), nullptr, 16);
      found = true;
    }
    if (found) threads.push_back(thread);
  }
  return threads;
}

// The names of the threads of the process, but the signal thread, that
// leave SIGINT, SIGTERM or SIGHUP unblocked.
inline std::vector<std::string> threads_open_to_interrupts(const std::vector<ThreadSignals>& threads) {
  std::vector<std::string> open;
  for (const ThreadSignals& thread : threads) {
    if (thread.name == "qv7-signals") continue;
    for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
      if (thread.blocks(signal_number)) continue;
      open.push_back(thread.name);
      break;
    }
  }
  return open;
}

}  // namespace qv7::testing
