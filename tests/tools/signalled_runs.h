#pragma once
// Runs of a built program sent SIGINT, SIGTERM or SIGHUP at a random moment
// of their run, for the tests of what such an end leaves: the moments are
// spread over the length of an unsignalled run, timed first.

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace qv7::testing {

using ProgramEnv = std::vector<std::pair<std::string, std::string>>;

// One command of a built program, its streams sent to files in `streams`
// (made if missing), with the variables of `env` set for it.
struct SignalledCommand {
  std::string program;
  std::vector<std::string> args;
  std::filesystem::path streams;
  ProgramEnv env;
};

// The wait status of a run of the command sent `signal_number` `after`
// its start (none when 0); -1 when it could not be started or waited for.
int status_of_signalled_run(const SignalledCommand& command, int signal_number, std::chrono::microseconds after);

// The middle length of `runs` unsignalled runs, each of which must exit
// with 0: nullopt, and a failure of the calling test, after one that does
// not.
std::optional<std::chrono::steady_clock::duration> middle_run_length(const SignalledCommand& command, int runs);

// Whether the wait status is the end by `signal_number` or a run that had
// ended well before the signal came.
bool ended_by_it_or_finished(int status, int signal_number);

// A random one of the three signals, and a random moment within a run's
// length.
class RandomSignals {
 public:
  int some_signal();
  std::chrono::microseconds some_moment(std::chrono::steady_clock::duration length);

 private:
  std::mt19937 random_{std::random_device{}()};
};

// Each file of the folder (not below it) by name, with its bytes.
using FolderBytes = std::map<std::string, std::string>;
FolderBytes bytes_in(const std::filesystem::path& folder);

}  // namespace qv7::testing
