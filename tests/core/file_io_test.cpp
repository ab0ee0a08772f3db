#include "core/file_io.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/file_bytes.h"
#include "support/file_size_limit.h"
#include "support/temp_dir.h"

namespace qv7::core {
namespace {

constexpr std::uint64_t kNoLimit = UINT64_MAX;

std::string read_text(const std::filesystem::path& path) {
  auto read = read_file_bytes(path, kNoLimit);
  return read.ok() ? std::string(read->begin(), read->end()) : read.error().text();
}

// The names in a folder, for telling what a write left behind.
std::set<std::string> names_in(const std::filesystem::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

class ReadFileBytes : public ::testing::Test {
 protected:
  testing::TempDir dir_;
};

// Sizes about the read's chunk, so that a file's end falls just before, on
// and after a chunk's end; each read with the file's own size as the limit,
// which it may reach but not pass.
TEST_F(ReadFileBytes, ReadsEveryByteOfFilesUpToTheLimit) {
  constexpr std::size_t kChunk = 64 * 1024;
  const std::filesystem::path path = dir_.path() / "bytes.bin";
  for (std::size_t size : {std::size_t{0}, std::size_t{1}, kChunk - 1, kChunk, kChunk + 1,
                           3 * kChunk + 7}) {
    std::vector<std::uint8_t> written(size);
    for (std::size_t i = 0; i < size; ++i) written[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
    testing::write_file_bytes(path, written);
    auto read = read_file_bytes(path, size);
    ASSERT_TRUE(read.ok()) << read.error().text();
    EXPECT_EQ(read.value(), written) << size;
    if (size == 0) continue;
    auto over = read_file_bytes(path, size - 1);
    ASSERT_FALSE(over.ok()) << size;
    EXPECT_EQ(over.error().text(), path.string() + ": File too large");
  }
}

// A file that tells no size in advance is still read to its end, and no
// further than the limit.
TEST_F(ReadFileBytes, ReadsFilesThatTellNoSize) {
  const std::filesystem::path status = "/proc/self/status";
  if (!std::filesystem::exists(status)) GTEST_SKIP() << "no " << status;
  auto read = read_file_bytes(status, kNoLimit);
  ASSERT_TRUE(read.ok()) << read.error().text();
  const std::string text(read.value().begin(), read.value().end());
  EXPECT_EQ(text.rfind("Name:", 0), 0u) << text;
  EXPECT_NE(text.find("\nPid:"), std::string::npos) << text;
  auto capped = read_file_bytes(status, 8);
  ASSERT_FALSE(capped.ok());
  EXPECT_EQ(capped.error().text(), status.string() + ": File too large");
}

// What is no regular file, or is larger than the limit, is refused before
// a byte is read: a FIFO without a writer would block the open, /dev/zero
// and the sparse file would take every byte of memory.
TEST_F(ReadFileBytes, RefusesWhatIsNoRegularFileOrTooLargeBeforeReading) {
  const std::filesystem::path fifo = dir_.path() / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::filesystem::path sparse = dir_.path() / "sparse.bin";
  testing::write_file_bytes(sparse, std::string_view("x"));
  std::filesystem::resize_file(sparse, std::uint64_t{3} << 30);
  const struct {
    std::filesystem::path path;
    std::uint64_t limit;
    std::string reason;
  } cases[] = {
      {dir_.path() / "missing.bin", kNoLimit, "No such file or directory"},
      {dir_.path(), kNoLimit, "Is a directory"},
      {fifo, kNoLimit, "not a regular file"},
      {"/dev/zero", kNoLimit, "not a regular file"},
      {sparse, std::uint64_t{1} << 30, "File too large"},
  };
  for (const auto& c : cases) {
    if (!std::filesystem::exists(c.path) && c.reason != "No such file or directory") continue;
    auto read = read_file_bytes(c.path, c.limit);
    ASSERT_FALSE(read.ok()) << c.path;
    EXPECT_EQ(read.error().text(), c.path.string() + ": " + c.reason);
  }
}

class WriteFileReplacing : public ::testing::Test {
 protected:
  testing::TempDir dir_;
};

// A failed write names the file the caller asked for, and leaves nothing of
// itself behind.
TEST_F(WriteFileReplacing, FailuresNameTheTargetAndLeaveNoTemporaryFile) {
  const std::filesystem::path& dir = dir_.path();
  std::filesystem::create_directories(dir / "folder.txt");
  std::filesystem::create_directories(dir / "locked");
  std::filesystem::permissions(dir / "locked", std::filesystem::perms::owner_read |
                                                   std::filesystem::perms::owner_exec);
  constexpr rlim_t kNoSizeLimit = 0;
  const struct {
    std::filesystem::path target;
    std::string reason;
    rlim_t size_limit;
  } cases[] = {
      {dir / "missing" / "out.txt", "No such file or directory", kNoSizeLimit},
      // The temporary file is written, and then cannot be renamed.
      {dir / "folder.txt", "Is a directory", kNoSizeLimit},
      // The temporary file is cut short by a failed write.
      {dir / "full.txt", "File too large", 2},
      // Permissions do not stop root.
      {dir / "locked" / "out.txt", ::geteuid() == 0 ? "" : "Permission denied", kNoSizeLimit},
  };
  for (const auto& c : cases) {
    if (c.reason.empty()) continue;
    std::optional<testing::ScopedFileSizeLimit> limit;
    if (c.size_limit != kNoSizeLimit) limit.emplace(c.size_limit);
    auto written = write_file_replacing(c.target, "bytes");
    limit.reset();
    ASSERT_FALSE(written.ok()) << c.target;
    EXPECT_EQ(written.error().text(), c.target.string() + ": " + c.reason);
  }
  EXPECT_EQ(names_in(dir), (std::set<std::string>{"folder.txt", "locked"}));
  EXPECT_TRUE(std::filesystem::is_empty(dir / "folder.txt"));
  EXPECT_TRUE(std::filesystem::is_empty(dir / "locked"));
}

// The temporary name is new: a user's "<out>.tmp" (or even a folder of that
// name) stays as it was, and a target whose name is as long as names go
// still gets a temporary name that fits beside it.
TEST_F(WriteFileReplacing, LeavesEveryOtherFileAloneAndNoTemporaryFile) {
  const std::filesystem::path& dir = dir_.path();
  dir_.write("out.txt.tmp", "the user's own");
  std::filesystem::create_directories(dir / "taken.txt.tmp");
  const std::string longest(255, 'n');
  for (const std::string name : {"out.txt", "taken.txt", longest.c_str()}) {
    ASSERT_TRUE(write_file_replacing(dir / name, "old").ok()) << name;
    auto written = write_file_replacing(dir / name, "new");
    ASSERT_TRUE(written.ok()) << written.error().text();
    EXPECT_EQ(dir_.read(name), "new");
  }
  EXPECT_EQ(dir_.read("out.txt.tmp"), "the user's own");
  EXPECT_EQ(names_in(dir), (std::set<std::string>{"out.txt", "out.txt.tmp", "taken.txt",
                                                  "taken.txt.tmp", longest}));
}

// Two writers of one target never get in each other's way, and a reader
// finds one of the two contents whole at every moment.
TEST_F(WriteFileReplacing, WritersOfOneTargetAtOnceAllSucceed) {
  const std::filesystem::path target = dir_.path() / "race.png";
  const std::string contents[] = {std::string(100, 'a'), std::string(70000, 'b')};
  constexpr int kWrites = 40;
  std::vector<std::string> problems[2];
  const auto writer = [&](int which) {
    for (int i = 0; i < kWrites; ++i) {
      auto written = write_file_replacing(target, contents[which]);
      if (!written.ok()) problems[which].push_back(written.error().text());
      const std::string seen = read_text(target);
      if (seen != contents[0] && seen != contents[1]) problems[which].push_back("read " + seen.substr(0, 40));
    }
  };
  std::thread other(writer, 1);
  writer(0);
  other.join();
  EXPECT_EQ(problems[0], std::vector<std::string>{});
  EXPECT_EQ(problems[1], std::vector<std::string>{});
  EXPECT_EQ(names_in(dir_.path()), std::set<std::string>{"race.png"});
}

// A new file has the mode any new file gets, 0666 less the umask.
TEST_F(WriteFileReplacing, NewFilesTakeTheUmask) {
  const mode_t saved = ::umask(027);
  auto written = write_file_replacing(dir_.path() / "new.txt", "bytes");
  ::umask(saved);
  ASSERT_TRUE(written.ok()) << written.error().text();
  struct stat info {};
  ASSERT_EQ(::stat((dir_.path() / "new.txt").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
}

}  // namespace
}  // namespace qv7::core
