#pragma once
// run_with_address_space_limit: runs a program with a limit on its address
// space (RLIMIT_AS), so that an allocation of a few gibibytes fails at once
// in it, as on a machine with little memory, instead of taking the test
// machine's memory. The limit is set in the child before the program
// starts; should it not take, the program is not started at all, so a test
// never reads a file of gigabytes into memory unlimited.
//
// Under AddressSanitizer no such test can run: the sanitizer maps terabytes
// of shadow memory as it starts, and its allocator ends the process itself
// on an allocation that fails rather than throwing std::bad_alloc
// (kAddressSanitizer, below, tells such a build).

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace qv7::testing {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kAddressSanitizer = true;
#else
inline constexpr bool kAddressSanitizer = false;
#endif
#else
inline constexpr bool kAddressSanitizer = false;
#endif

// What the runs of these tests allow: far more than the programs take to
// start (under 100 MiB), far less than the files they are given.
inline constexpr rlim_t kSmallAddressSpace = rlim_t{1} << 30;

// The exit codes of a child that did not get as far as the program.
inline constexpr int kChildNotLimited = 125;
inline constexpr int kChildNotStarted = 127;

// Runs `program` with `args` (the test's environment), its standard output
// and error written to the files `out` and `err`, with at most
// `address_space` bytes of address space (0: no limit), and waits up to
// `at_most` for its end. Its wait status, or nullopt when it did not end in
// time (it is killed then) or could not be started.
inline std::optional<int> run_with_address_space_limit(const std::string& program,
                                                       const std::vector<std::string>& args,
                                                       const std::filesystem::path& out,
                                                       const std::filesystem::path& err, rlim_t address_space,
                                                       std::chrono::milliseconds at_most) {
  // Everything the child needs is made before the fork: between fork and
  // exec a child of a threaded process may only call the system.
  std::vector<std::string> words{program};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const std::string out_path = out.string();
  const std::string err_path = err.string();
  const pid_t pid = ::fork();
  if (pid < 0) return std::nullopt;
  if (pid == 0) {
    const int out_fd = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err_fd = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out_fd < 0 || err_fd < 0 || ::dup2(out_fd, STDOUT_FILENO) < 0 || ::dup2(err_fd, STDERR_FILENO) < 0) {
      ::_exit(kChildNotStarted);
    }
    if (address_space != 0) {
      const struct rlimit limit {address_space, address_space};
      if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(kChildNotLimited);
    }
    ::execv(argv[0], argv.data());
    ::_exit(kChildNotStarted);
  }
  const auto give_up = std::chrono::steady_clock::now() + at_most;
  for (;;) {
    int status = 0;
    const pid_t ended = ::waitpid(pid, &status, WNOHANG);
    if (ended == pid) return status;
    if (ended < 0 && errno != EINTR) return std::nullopt;
    if (std::chrono::steady_clock::now() >= give_up) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
      return std::nullopt;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

}  // namespace qv7::testing
