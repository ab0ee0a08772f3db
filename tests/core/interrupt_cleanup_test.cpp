// The signals as the built programs take them, seen from outside a
// program of the test build that starts as they do (interrupt_run/): the
// signals blocked in every thread but the one that takes them, a run
// stuck in a wait that never returns ended by the signal within
// kSecondsToStop, a second signal ending it at once, a signal that comes
// as it starts ending it too. The writers' own signal tests
// (output_file_test.cpp, signalled_writers_test.cpp) run the cleanup in
// this process's children, without the start-up step.

#include "core/interrupt_cleanup.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.h"
#include "support/thread_signals.h"

namespace qv7::core {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr Clock::duration kStartAtMost = seconds(30);  // a sanitizer build's start under load
constexpr Clock::duration kAtOnce = seconds(1);        // "at once", for a process to be seen ending

// One start of interrupt_run: its output comes through a pipe, its errors
// go to a file.
class InterruptRun {
 public:
  InterruptRun(const testing::TempDir& dir, const std::string& how, const std::string& name,
               bool ignore_hangup = false)
      : dir_(dir), scratch_(dir.path() / (name + ".tmp")), errors_(dir.path() / (name + ".err")) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      const int err = ::open(errors_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (err < 0 || ::dup2(ends[1], STDOUT_FILENO) < 0 || ::dup2(err, STDERR_FILENO) < 0) ::_exit(126);
      if (ignore_hangup) ::signal(SIGHUP, SIG_IGN);
      ::execl(INTERRUPT_RUN_PROGRAM, INTERRUPT_RUN_PROGRAM, how.c_str(), scratch_.c_str(), nullptr);
      ::_exit(127);
    }
    ::close(ends[1]);
    out_ = ends[0];
  }
  ~InterruptRun() {
    if (pid_ > 0 && !status_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) ::close(out_);
  }
  InterruptRun(const InterruptRun&) = delete;
  InterruptRun& operator=(const InterruptRun&) = delete;

  pid_t pid() const { return pid_; }
  const fs::path& scratch() const { return scratch_; }
  std::string errors() const { return dir_.read(errors_.filename()); }
  const std::string& output() const { return output_; }

  // Reads its output until "ready" (or its end).
  bool ready() {
    const Clock::time_point give_up = Clock::now() + kStartAtMost;
    while (output_.find("ready\n") == std::string::npos) {
      if (!read_some(give_up)) return false;
    }
    return true;
  }

  void send(int signal_number) {
    sent_at_ = Clock::now();
    ::kill(pid_, signal_number);
  }

  // Its wait status once it ended, within `at_most` of now; nullopt while
  // it runs on.
  std::optional<int> end_within(Clock::duration at_most) {
    const Clock::time_point give_up = Clock::now() + at_most;
    while (!status_) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        status_ = status;
        ended_at_ = Clock::now();
        while (read_some(Clock::now() + kAtOnce)) {
        }
        break;
      }
      if (Clock::now() >= give_up) break;
      std::this_thread::sleep_for(milliseconds(2));
    }
    return status_;
  }

  // From the signal sent last to the end.
  Clock::duration took() const { return ended_at_ - sent_at_; }

 private:
  bool read_some(Clock::time_point give_up) {
    const auto left = std::chrono::duration_cast<milliseconds>(give_up - Clock::now()).count();
    pollfd wait{out_, POLLIN, 0};
    if (left <= 0 || ::poll(&wait, 1, static_cast<int>(left)) <= 0) return false;
    char chunk[256];
    const ssize_t n = ::read(out_, chunk, sizeof(chunk));
    if (n <= 0) return false;
    output_.append(chunk, static_cast<std::size_t>(n));
    return true;
  }

  const testing::TempDir& dir_;
  fs::path scratch_;
  fs::path errors_;
  pid_t pid_ = -1;
  int out_ = -1;
  std::string output_;
  std::optional<int> status_;
  Clock::time_point sent_at_;
  Clock::time_point ended_at_;
};

bool ended_by(const std::optional<int>& status, int signal_number) {
  return status && WIFSIGNALED(*status) && WTERMSIG(*status) == signal_number;
}

double in_seconds(Clock::duration duration) { return std::chrono::duration<double>(duration).count(); }

class InterruptCleanupTest : public ::testing::Test {
 protected:
  testing::TempDir dir_;
};

// Every thread, the one a library started before main included, has the
// signals blocked, but for the one that takes them. The early thread's
// wait is never interrupted.
TEST_F(InterruptCleanupTest, OnlyTheSignalThreadTakesTheSignals) {
  InterruptRun run(dir_, "idle", "idle");
  ASSERT_TRUE(run.ready()) << run.errors();
  std::vector<testing::ThreadSignals> threads = testing::thread_signals(run.pid());
  std::vector<std::string> names;
  for (const testing::ThreadSignals& thread : threads) names.push_back(thread.name);
  EXPECT_EQ(std::count(names.begin(), names.end(), "qv7-signals"), 1) << ::testing::PrintToString(names);
  EXPECT_EQ(std::count(names.begin(), names.end(), "library-thread"), 1) << ::testing::PrintToString(names);
  EXPECT_EQ(testing::threads_open_to_interrupts(threads), std::vector<std::string>{});
  run.send(SIGINT);
  EXPECT_TRUE(ended_by(run.end_within(kAtOnce), SIGINT));
  EXPECT_EQ(run.errors(), "");
}

// With no run taking the signals, each ends the process at once, however
// stuck its main thread is, and removes the scratch file it named.
TEST_F(InterruptCleanupTest, ASignalEndsAStuckProgramAtOnceWithoutARun) {
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal_number);
    InterruptRun run(dir_, "idle", "idle" + std::to_string(signal_number));
    ASSERT_TRUE(run.ready()) << run.errors();
    ASSERT_TRUE(fs::exists(run.scratch()));
    run.send(signal_number);
    EXPECT_TRUE(ended_by(run.end_within(kAtOnce), signal_number));
    EXPECT_FALSE(fs::exists(run.scratch()));
    EXPECT_EQ(run.errors(), "");
  }
}

// A run asked to stop whose thread waits for its driver forever is ended
// by the signal kSecondsToStop after it, its scratch file removed and one
// line said; a run that stops in time ends the deadline with it, and the
// program lives on past it. The cases run side by side, so the test takes
// the bound and a little.
TEST_F(InterruptCleanupTest, ARunThatDoesNotStopIsEndedByTheSignalWithinTheBound) {
  struct Case {
    int signal_number;
    const char* name;
  };
  const std::vector<Case> cases = {{SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}};
  std::vector<std::unique_ptr<InterruptRun>> stuck;
  for (const Case& c : cases) stuck.push_back(std::make_unique<InterruptRun>(dir_, "stuck", c.name));
  InterruptRun stops(dir_, "stops", "stops");
  for (const auto& run : stuck) ASSERT_TRUE(run->ready()) << run->errors();
  ASSERT_TRUE(stops.ready()) << stops.errors();
  for (size_t i = 0; i < cases.size(); ++i) stuck[i]->send(cases[i].signal_number);
  stops.send(SIGINT);

  const Clock::duration bound = seconds(kSecondsToStop);
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    InterruptRun& run = *stuck[i];
    const std::optional<int> status = run.end_within(bound + seconds(3));
    ASSERT_TRUE(status) << "still running " << kSecondsToStop << " s and more after " << cases[i].name;
    EXPECT_TRUE(ended_by(status, cases[i].signal_number)) << "wait status " << *status;
    EXPECT_GE(run.took(), bound - milliseconds(50));
    EXPECT_LE(run.took(), bound + milliseconds(1500)) << in_seconds(run.took()) << " s";
    EXPECT_EQ(run.errors(), "error: the run did not stop within " + std::to_string(kSecondsToStop) + " s of " +
                                cases[i].name + "; the signal ends the process\n");
    EXPECT_EQ(run.output(), "ready\n");
    EXPECT_FALSE(fs::exists(run.scratch()));
  }
  const std::optional<int> status = stops.end_within(seconds(3));
  ASSERT_TRUE(status) << "the run that stopped did not end";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "wait status " << *status;
  EXPECT_GE(stops.took(), bound + milliseconds(500));
  EXPECT_EQ(stops.output(), "ready\nstopped by " + std::to_string(SIGINT) + "\n");
  EXPECT_EQ(stops.errors(), "");
}

// A second signal while a stuck run stops ends the process at once, by the
// second one, its scratch file removed.
TEST_F(InterruptCleanupTest, ASecondSignalEndsAStuckRunAtOnce) {
  InterruptRun run(dir_, "stuck", "stuck");
  ASSERT_TRUE(run.ready()) << run.errors();
  run.send(SIGINT);
  std::this_thread::sleep_for(milliseconds(100));
  EXPECT_TRUE(fs::exists(run.scratch()));
  run.send(SIGTERM);
  EXPECT_TRUE(ended_by(run.end_within(kAtOnce), SIGTERM));
  EXPECT_LT(run.took(), kAtOnce);
  EXPECT_FALSE(fs::exists(run.scratch()));
  EXPECT_EQ(run.errors(), "");
}

// A signal that comes while the program starts, before the signal thread
// is there to take it, waits blocked and then ends the process, although
// install gives the signals their handlers only after starting the thread.
// Each run takes a few milliseconds; a thread that took the signal before
// the handlers were set would leave about one run in twenty running.
TEST_F(InterruptCleanupTest, ASignalAsTheProgramStartsEndsIt) {
#ifdef NDEBUG
  constexpr int kRuns = 200;
#else
  constexpr int kRuns = 60;  // the sanitizer build starts slower
#endif
  for (int i = 0; i < kRuns; ++i) {
    InterruptRun run(dir_, "early", "early");
    const std::optional<int> status = run.end_within(kStartAtMost);
    ASSERT_TRUE(status) << "run " << i << " did not end";
    ASSERT_TRUE(ended_by(status, SIGTERM)) << "run " << i << ": wait status " << *status;
  }
}

// A signal the program was started with ignored (nohup) stays ignored.
TEST_F(InterruptCleanupTest, ASignalIgnoredAtStartStaysIgnored) {
  InterruptRun run(dir_, "idle", "nohup", /*ignore_hangup=*/true);
  ASSERT_TRUE(run.ready()) << run.errors();
  run.send(SIGHUP);
  EXPECT_FALSE(run.end_within(milliseconds(200)));
  run.send(SIGTERM);
  EXPECT_TRUE(ended_by(run.end_within(kAtOnce), SIGTERM));
}

// A child the program forks gets the signals unblocked and their default
// actions, so a program it starts takes them as usual.
TEST_F(InterruptCleanupTest, AForkedChildGetsTheSignalsBack) {
  InterruptRun run(dir_, "fork", "fork");
  const std::optional<int> status = run.end_within(kStartAtMost);
  ASSERT_TRUE(status);
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "wait status " << *status;
  EXPECT_EQ(run.output(), "SIGINT unblocked default\nSIGTERM unblocked default\nSIGHUP unblocked default\n");
}

}  // namespace
}  // namespace qv7::core
