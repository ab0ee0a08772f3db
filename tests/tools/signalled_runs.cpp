/*
 * Starts a program, optionally signals it after a delay, and reduces the run to its wait status.
 * Timing unsignalled runs the same way gives the length from which random signal moments are
 * drawn, and the status check and folder snapshot then judge what the run left.
 */
#include "signalled_runs.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <thread>

#include "tool_harness.h"

namespace qv7::testing {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using std::chrono::microseconds;

int status_of_signalled_run(const SignalledCommand& command, int signal_number, microseconds after) {
  fs::create_directories(command.streams);
  const StartedProgram started = start_program(command.program, command.args, command.streams / "program.out",
                                               command.streams / "program.err", command.env);
  if (started.pid < 0) return -1;
  if (signal_number != 0) {
    // The child has not been waited for yet, so its process number stays its own even if it has
    // already ended.
    std::this_thread::sleep_for(after);
    ::kill(started.pid, signal_number);
  }
  int status = 0;
  // A signal handled by the test process can interrupt the wait; only then is it tried again.
  while (::waitpid(started.pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return status;
}

std::optional<Clock::duration> middle_run_length(const SignalledCommand& command, int runs) {
  std::vector<Clock::duration> lengths;
  for (int run = 0; run < runs; ++run) {
    const Clock::time_point start = Clock::now();
    const int status = status_of_signalled_run(command, 0, {});
    lengths.push_back(Clock::now() - start);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      ADD_FAILURE() << "an unsignalled run ended with wait status " << status << ":\n"
                    << read_text(command.streams / "program.err");
      return std::nullopt;
    }
  }
  // Needs at least one run. Five runs give index 2, the third shortest; four also give index 2,
  // the longer of the middle two.
  std::nth_element(lengths.begin(), lengths.begin() + runs / 2, lengths.end());
  return lengths[static_cast<std::size_t>(runs / 2)];
}

bool ended_by_it_or_finished(int status, int signal_number) {
  return (WIFSIGNALED(status) && WTERMSIG(status) == signal_number) ||
         (WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

int RandomSignals::some_signal() {
  constexpr int kHandled[] = {SIGINT, SIGTERM, SIGHUP};
  return kHandled[std::uniform_int_distribution<int>(0, 2)(random_)];
}

microseconds RandomSignals::some_moment(Clock::duration length) {
  // Both ends are included, so the signal may come at once or after the full length.
  return microseconds(std::uniform_int_distribution<long>(
      0, std::chrono::duration_cast<microseconds>(length).count())(random_));
}

FolderBytes bytes_in(const fs::path& folder) {
  FolderBytes files;
  std::error_code error;
  // With the error code passed, a folder that cannot be opened gives an empty map instead of an
  // exception.
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
    files[entry.path().filename().string()] = read_text(entry.path());
  }
  return files;
}

}  // namespace qv7::testing
