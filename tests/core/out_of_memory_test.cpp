// A program that runs out of memory where nothing catches it ends with one
// line and exit code 1, its report delivered and its named temporary file
// removed, seen from outside a program of the test build that starts as
// the built programs do (out_of_memory_run/). A whole-file read for which
// memory runs out fails as an unreadable file.

#include "core/out_of_memory.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "support/address_space_limit.h"
#include "support/temp_dir.h"

namespace qv7::core {
namespace {

namespace fs = std::filesystem;
using testing::kAddressSanitizer;

// A sanitizer build's start under load, and then some.
constexpr std::chrono::milliseconds kEndsWithin{30'000};

constexpr const char* kOutOfMemoryLine = "error: out of memory\n";

struct Ended {
  std::optional<int> status;
  std::string out;
  std::string err;
};

class OutOfMemoryEnd : public ::testing::Test {
 protected:
  Ended run(const std::string& how, const fs::path& file, rlim_t address_space = 0) const {
    const std::optional<int> status =
        testing::run_with_address_space_limit(OUT_OF_MEMORY_RUN_PROGRAM, {how, file.string()}, dir_.path() / "out",
                                              dir_.path() / "err", address_space, kEndsWithin);
    return {status, dir_.read("out"), dir_.read("err")};
  }

  testing::TempDir dir_;
};

bool exited_with(const std::optional<int>& status, int code) {
  return status && WIFEXITED(*status) && WEXITSTATUS(*status) == code;
}

// Wherever the std::bad_alloc comes from, the process ends the same way:
// the one line, exit code 1, the scratch file gone, and what the standard
// output held delivered, unless a thread holds its lock (the end never
// waits for it).
TEST_F(OutOfMemoryEnd, AnAllocationThatFailsEndsWithOneLine) {
  const struct {
    const char* how;
    bool delivered;
  } cases[] = {
      {"main", true}, {"thread", true}, {"threads", true}, {"noexcept", true}, {"locked", false}, {"allocate", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    // The sanitizer's allocator ends the process itself.
    if (kAddressSanitizer && std::string(c.how) == "allocate") continue;
    const fs::path scratch = dir_.path() / (std::string(c.how) + ".tmp");
    const Ended ended = run(c.how, scratch, kAddressSanitizer ? 0 : testing::kSmallAddressSpace);
    EXPECT_TRUE(exited_with(ended.status, 1)) << (ended.status ? *ended.status : -1);
    EXPECT_EQ(ended.err, kOutOfMemoryLine);
    EXPECT_EQ(ended.out, c.delivered ? "report\n" : "");
    EXPECT_FALSE(fs::exists(scratch));
  }
}

// Any other end through std::terminate is the C++ library's, as before.
TEST_F(OutOfMemoryEnd, AnyOtherTerminateStillAborts) {
  const struct {
    const char* how;
    const char* says;
  } cases[] = {
      {"other", "terminate called after throwing an instance of 'std::runtime_error'"},
      {"none", "terminate called without an active exception"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    const Ended ended = run(c.how, dir_.path() / (std::string(c.how) + ".tmp"));
    ASSERT_TRUE(ended.status);
    EXPECT_TRUE(WIFSIGNALED(*ended.status) && WTERMSIG(*ended.status) == SIGABRT) << *ended.status;
    EXPECT_NE(ended.err.find(c.says), std::string::npos) << ended.err;
    EXPECT_EQ(ended.err.find(kOutOfMemoryLine), std::string::npos) << ended.err;
  }
}

// A file larger than the memory left is refused with the system's reason,
// and the bytes read before it stay as they were; the program goes on.
TEST_F(OutOfMemoryEnd, AWholeFileReadThatMemoryCannotHoldFails) {
  if (kAddressSanitizer) GTEST_SKIP() << "the sanitizer's allocator ends the process on a failed allocation";
  const fs::path sparse = dir_.write("sparse.bin", "sixteen bytes...and more");
  fs::resize_file(sparse, std::uint64_t{3} << 30);
  const Ended ended = run("read", sparse, testing::kSmallAddressSpace);
  EXPECT_TRUE(exited_with(ended.status, 0));
  const std::string line = sparse.string() + ": Cannot allocate memory\n";
  EXPECT_EQ(ended.out, line + "held 16\n" + line);
  EXPECT_EQ(ended.err, "");
}

}  // namespace
}  // namespace qv7::core
