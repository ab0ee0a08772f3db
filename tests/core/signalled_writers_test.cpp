// Writers ended at random moments. A child process takes the signals as
// the programs do (install_interrupt_cleanup) while a few of its threads
// replace files one after another, as an export writes them, and is sent
// SIGINT, SIGTERM or SIGHUP at a random moment: whatever the moment, no
// temporary file is left, and each file there is whole. A user's file set
// aside for a while (as the save-and-reload check sets aside the user's
// save in its scratch slot) is back home, whole, whatever the moment. Each
// run takes milliseconds, so many moments are tried.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/file_io.h"
#include "core/interrupt_cleanup.h"
#include "support/file_bytes.h"
#include "support/temp_dir.h"

namespace qv7::core {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using std::chrono::microseconds;
using std::chrono::milliseconds;

constexpr int kWriters = 3;
// A writer's contents: one letter repeated, the letter telling the length,
// so that a file cut short or mixed from two writes shows.
constexpr int kLetters = 8;
constexpr std::size_t kBytesPerLetter = 700;
// Signals are sent within this time of the writers' first file, or of the
// signal before.
constexpr int kLatestSignalUs = 20'000;
constexpr Clock::duration kEndAtMost = std::chrono::seconds(30);  // a sanitizer build under load

#ifdef NDEBUG
constexpr int kSignalledRuns = 150;  // of each case; on a fault, one in ten or so leaves a file
#else
constexpr int kSignalledRuns = 40;  // the sanitizer build
#endif

constexpr int kHandled[] = {SIGINT, SIGTERM, SIGHUP};

std::string contents_of_write(int serial) {
  const int letter = serial % kLetters;
  return std::string(kBytesPerLetter * static_cast<std::size_t>(letter + 1), static_cast<char>('a' + letter));
}

std::string file_of_writer(int writer) { return "w" + std::to_string(writer) + ".out"; }

std::string bytes_of(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces the writer's file again and again. A write that fails (the
// folder gone) is simply not counted: what the folder holds is the test.
[[noreturn]] void write_forever(const fs::path& folder, int writer, std::atomic<int>* commits) {
  for (int serial = writer;; ++serial) {
    if (write_file_replacing(folder / file_of_writer(writer), contents_of_write(serial)).ok()) commits->fetch_add(1);
  }
}

// Starts the writers and waits until they have replaced `commits_before`
// files between them (false when they did not within kEndAtMost).
bool start_writers(const fs::path& folder, std::atomic<int>& commits, int commits_before) {
  for (int writer = 0; writer < kWriters; ++writer) std::thread(write_forever, folder, writer, &commits).detach();
  const Clock::time_point give_up = Clock::now() + kEndAtMost;
  while (commits.load() < commits_before) {
    if (Clock::now() >= give_up) return false;
    std::this_thread::sleep_for(microseconds(100));
  }
  return true;
}

// What should not be in the folder: a name that is none of the writers'
// files (a temporary file), or a file that is not a whole write.
std::vector<std::string> faults_in(const fs::path& folder) {
  std::vector<std::string> faults;
  std::vector<std::string> expected;
  for (int writer = 0; writer < kWriters; ++writer) expected.push_back(file_of_writer(writer));
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().string();
    if (std::find(expected.begin(), expected.end(), name) == expected.end()) {
      faults.push_back(name + " left");
      continue;
    }
    const std::string bytes = bytes_of(entry.path());
    const bool whole =
        !bytes.empty() && bytes[0] >= 'a' && bytes[0] < 'a' + kLetters && bytes == contents_of_write(bytes[0] - 'a');
    if (!whole) faults.push_back(name + " not whole (" + std::to_string(bytes.size()) + " bytes)");
  }
  if (error) faults.push_back("the folder cannot be listed: " + error.message());
  return faults;
}

// The child's wait status, or nullopt (and the child killed) when it has
// not ended within `bound`.
std::optional<int> status_within(pid_t child, Clock::duration bound) {
  const Clock::time_point give_up = Clock::now() + bound;
  for (;;) {
    int status = 0;
    if (::waitpid(child, &status, WNOHANG) == child) return status;
    if (Clock::now() >= give_up) break;
    std::this_thread::sleep_for(microseconds(200));
  }
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  return std::nullopt;
}

class SignalledWriters : public ::testing::Test {
 protected:
  testing::TempDir dir_;
  std::mt19937 random_{std::random_device{}()};

  int some_signal() { return kHandled[std::uniform_int_distribution<int>(0, 2)(random_)]; }
  int another_signal(int than) {
    int other = than;
    while (other == than) other = some_signal();
    return other;
  }
  microseconds some_moment() { return microseconds(std::uniform_int_distribution<int>(0, kLatestSignalUs)(random_)); }
};

// A signal at any moment of the writes ends the process by that signal and
// leaves every file whole or as it was, and no temporary file. While a run
// takes the signals (qv7-view live), the first only asks it to stop, the
// writers go on (the run writing its outputs as it ends), and a second one
// ends the process as the first would have. The signals come once the
// writers are at work (the child says so through a pipe), so every run
// leaves files.
TEST_F(SignalledWriters, NoTemporaryFileIsLeftWhateverTheMoment) {
  for (const bool run_takes_signals : {false, true}) {
    SCOPED_TRACE(run_takes_signals ? "a run takes the first signal" : "the signal ends the process");
    for (int run = 0; run < kSignalledRuns; ++run) {
      const fs::path folder = dir_.make_dir(std::to_string(run_takes_signals) + "-" + std::to_string(run));
      const int first = some_signal();
      const int second = another_signal(first);
      const microseconds first_at = some_moment();
      const microseconds second_after = some_moment();
      int ready[2];
      ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
      const pid_t child = ::fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        install_interrupt_cleanup();
        std::optional<InterruptsEndTheRun> taking;
        if (run_takes_signals) taking.emplace();
        std::atomic<int> commits{0};
        if (!start_writers(folder, commits, 1) || ::write(ready[1], "r", 1) != 1) ::_exit(2);
        for (;;) ::pause();
      }
      ::close(ready[1]);
      pollfd wait{ready[0], POLLIN, 0};
      char said = 0;
      const bool writing =
          ::poll(&wait, 1, static_cast<int>(std::chrono::duration_cast<milliseconds>(kEndAtMost).count())) == 1 &&
          ::read(ready[0], &said, 1) == 1;
      ::close(ready[0]);
      if (!writing) ::kill(child, SIGKILL);
      ASSERT_TRUE(writing) << "run " << run << ": the writers did not write";
      std::this_thread::sleep_for(first_at);
      ::kill(child, first);
      if (run_takes_signals) {
        std::this_thread::sleep_for(second_after);
        ::kill(child, second);
      }
      const std::optional<int> status = status_within(child, kEndAtMost);
      ASSERT_TRUE(status) << "run " << run << " did not end";
      // Two signals pending at once are taken lowest first, so either may
      // be the one that ends the process.
      const bool ended_by_a_signal_sent =
          WIFSIGNALED(*status) && (WTERMSIG(*status) == first || (run_takes_signals && WTERMSIG(*status) == second));
      ASSERT_TRUE(ended_by_a_signal_sent) << "run " << run << ": wait status " << *status;
      const std::vector<std::string> faults = faults_in(folder);
      ASSERT_EQ(faults, std::vector<std::string>{})
          << "run " << run << ", signal " << first << " after " << first_at.count() << " us";
      EXPECT_FALSE(fs::is_empty(folder)) << "run " << run << ": a file written before the signal is gone";
      fs::remove_all(folder);
    }
  }
}

// Once the end of the process is announced (remove_scratch_names_before_exit,
// which a signal's end and an out-of-memory end call), no writer gives a
// file a name any more, and none of the temporary names made before is
// left: the writers caught in the middle of naming one were waited for, and
// their names removed. The folder is watched from the moment the call
// returns; any name made there afterwards shows.
TEST_F(SignalledWriters, NoNameIsMadeOnceTheEndIsAnnounced) {
  constexpr int kRuns = 20;
  constexpr int kCommitsBefore = 6;
  constexpr int kWatchMs = 30;
  for (int run = 0; run < kRuns; ++run) {
    const fs::path folder = dir_.make_dir("out" + std::to_string(run));
    const fs::path verdict = dir_.path() / ("verdict" + std::to_string(run));
    const microseconds extra = microseconds(std::uniform_int_distribution<int>(0, 2000)(random_));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      std::atomic<int> commits{0};
      const bool writing = start_writers(folder, commits, kCommitsBefore);
      std::this_thread::sleep_for(extra);
      remove_scratch_names_before_exit();
      std::string faults;
      const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
      if (watch < 0 || ::inotify_add_watch(watch, folder.c_str(), IN_CREATE | IN_MOVED_TO) < 0) {
        faults += "no watch; ";
      }
      if (!writing) faults += "the writers did not write; ";
      pollfd wait{watch, POLLIN, 0};
      ::poll(&wait, 1, kWatchMs);
      alignas(inotify_event) char events[4096];
      const ssize_t n = ::read(watch, events, sizeof(events));
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(events + at);
        faults += std::string("named after the end: ") + (event->len > 0 ? event->name : "?") + "; ";
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
      for (const std::string& fault : faults_in(folder)) faults += fault + "; ";
      testing::write_file_bytes(verdict, faults);
      ::_exit(0);
    }
    const std::optional<int> status = status_within(child, kEndAtMost);
    ASSERT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "run " << run;
    EXPECT_EQ(bytes_of(verdict), "") << "run " << run;
  }
}

// A user's file in the slot that a check uses as scratch: set aside under
// another name while the check writes and deletes a file of its own there,
// then put back.
constexpr std::string_view kUsersBytes = "the user's own save\n";
constexpr std::string_view kChecksBytes = "the check's save, longer than the user's\n";

struct UsersFile {
  fs::path home;
  fs::path kept;
};

UsersFile users_file_in(const fs::path& folder) {
  const UsersFile file{folder / "Save98.usa", folder / "Save98.usa.kept"};
  testing::write_file_bytes(file.home, kUsersBytes);
  return file;
}

int set_aside(ScratchName& held, const UsersFile& file) {
  return held.set_aside(file.kept, file.home, [&] { return ::rename(file.home.c_str(), file.kept.c_str()); });
}

int put_back(ScratchName& held, const UsersFile& file) {
  return held.put_back([&] { return ::rename(file.kept.c_str(), file.home.c_str()); });
}

// What is wrong in a folder that should hold the user's file at home,
// whole, and nothing else.
std::vector<std::string> faults_beside_users_file(const fs::path& folder) {
  std::vector<std::string> faults;
  bool home_seen = false;
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().string();
    if (name != "Save98.usa") {
      faults.push_back(name + " left");
    } else if (const std::string bytes = bytes_of(entry.path()); bytes != kUsersBytes) {
      faults.push_back("Save98.usa holds other bytes: " + bytes);
    }
    home_seen = home_seen || name == "Save98.usa";
  }
  if (error) faults.push_back("the folder cannot be listed: " + error.message());
  if (!home_seen) faults.push_back("Save98.usa is gone");
  return faults;
}

// Ends the child as the programs end abnormally: by the signal, sent to
// the process so the signal thread takes it, or, for 0, as memory running
// out does (the removal, then _exit).
[[noreturn]] void end_child(int signal_number) {
  if (signal_number == 0) {
    remove_scratch_names_before_exit();
    ::_exit(0);
  }
  ::kill(::getpid(), signal_number);
  for (;;) ::pause();
}

bool ended_as(const std::optional<int>& status, int signal_number) {
  if (!status) return false;
  if (signal_number == 0) return WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
  return WIFSIGNALED(*status) && WTERMSIG(*status) == signal_number;
}

std::string name_of_end(int signal_number) {
  return signal_number == 0 ? "the removal and _exit" : std::string(interrupt_signal_name(signal_number));
}

// An end while the user's file is set aside renames it back home, over
// whatever is there by then: nothing, another file renamed there, or a
// temporary file held under that very name, which the end removes before
// it puts the user's file back rather than after.
TEST_F(SignalledWriters, ASetAsideFileIsPutBackWhateverEndsTheProcess) {
  enum class AtHome { kNothing, kAnotherFile, kHeldTemporaryFile };
  for (const int ending : {SIGINT, SIGTERM, SIGHUP, 0}) {
    for (const AtHome at_home : {AtHome::kNothing, AtHome::kAnotherFile, AtHome::kHeldTemporaryFile}) {
      SCOPED_TRACE(name_of_end(ending) + ", at home " + std::to_string(static_cast<int>(at_home)));
      const fs::path folder =
          dir_.make_dir("aside" + std::to_string(ending) + "-" + std::to_string(static_cast<int>(at_home)));
      const UsersFile file = users_file_in(folder);
      const pid_t child = ::fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        if (ending != 0) install_interrupt_cleanup();
        ScratchName kept;
        ScratchName temporary;
        if (set_aside(kept, file) != 0) ::_exit(2);
        if (at_home == AtHome::kAnotherFile && !write_file_replacing(file.home, kChecksBytes).ok()) ::_exit(3);
        if (at_home == AtHome::kHeldTemporaryFile &&
            temporary.make(file.home, [&] {
              return ::open(file.home.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            }) < 0) {
          ::_exit(4);
        }
        end_child(ending);
      }
      const std::optional<int> status = status_within(child, kEndAtMost);
      ASSERT_TRUE(ended_as(status, ending)) << "wait status " << status.value_or(-1);
      EXPECT_EQ(faults_beside_users_file(folder), std::vector<std::string>{});
    }
  }
}

// The check's round, again and again: the user's file set aside, the
// check's save written in its place and deleted (a naming section too, so
// that no deletion comes after the end has put the user's file back), the
// user's file put back.
[[noreturn]] void check_rounds_forever(const UsersFile& file, std::atomic<int>* rounds) {
  for (;;) {
    ScratchName kept;
    if (set_aside(kept, file) != 0) continue;
    (void)write_file_replacing(file.home, kChecksBytes);
    {
      const NamingSection naming;
      ::unlink(file.home.c_str());
    }
    (void)put_back(kept, file);
    rounds->fetch_add(1);
  }
}

// An end at a random moment of the rounds (most of a round is the save's
// write and sync, while the user's file is set aside) leaves the user's
// file at home, whole, and nothing else, whether a signal ends the process
// or the out-of-memory end's removal does.
TEST_F(SignalledWriters, ASetAsideFileIsBackWhateverTheMoment) {
#ifdef NDEBUG
  constexpr int kRuns = 100;  // of each end; without the set-aside name held, most runs lose the file
#else
  constexpr int kRuns = 25;
#endif
  constexpr int kLatestEndUs = 5'000;
  for (const bool by_signal : {true, false}) {
    SCOPED_TRACE(by_signal ? "a signal" : "the removal and _exit");
    for (int run = 0; run < kRuns; ++run) {
      const fs::path folder = dir_.make_dir("rounds" + std::to_string(by_signal) + "-" + std::to_string(run));
      const UsersFile file = users_file_in(folder);
      const int ending = by_signal ? some_signal() : 0;
      const microseconds at = microseconds(std::uniform_int_distribution<int>(0, kLatestEndUs)(random_));
      const pid_t child = ::fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        if (by_signal) install_interrupt_cleanup();
        std::atomic<int> rounds{0};
        std::thread(check_rounds_forever, file, &rounds).detach();
        const Clock::time_point give_up = Clock::now() + kEndAtMost;
        while (rounds.load() == 0) {
          if (Clock::now() >= give_up) ::_exit(2);
          std::this_thread::sleep_for(microseconds(100));
        }
        std::this_thread::sleep_for(at);
        end_child(ending);
      }
      const std::optional<int> status = status_within(child, kEndAtMost);
      ASSERT_TRUE(ended_as(status, ending)) << "run " << run << ": wait status " << status.value_or(-1);
      const std::vector<std::string> faults = faults_beside_users_file(folder);
      ASSERT_EQ(faults, std::vector<std::string>{})
          << "run " << run << ", " << name_of_end(ending) << " " << at.count() << " us after the first round";
      fs::remove_all(folder);
    }
  }
}

}  // namespace
}  // namespace qv7::core
