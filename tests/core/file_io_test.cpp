#include "core/file_io.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "support/file_bytes.h"
#include "support/temp_dir.h"

namespace qv7::core {
namespace {

constexpr std::uint64_t kNoLimit = UINT64_MAX;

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

// A failed write names the file the caller asked for, not the temporary
// file beside it, unless that temporary name is what is in the way.
TEST(WriteFileReplacing, FailuresNameTheTargetUnlessTheTemporaryNameIsTaken) {
  const std::filesystem::path dir = std::filesystem::path(QV7_BINARY_DIR) / "tmp" / "write_file_replacing";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir / "taken.txt.tmp");
  std::filesystem::create_directories(dir / "folder.txt");
  const struct {
    std::filesystem::path target;
    std::string expected;
  } cases[] = {
      {dir / "missing" / "out.txt", (dir / "missing" / "out.txt").string() + ": No such file or directory"},
      {dir / "folder.txt", (dir / "folder.txt").string() + ": Is a directory"},
      {dir / "taken.txt", (dir / "taken.txt.tmp").string() + ": Is a directory"},
  };
  for (const auto& c : cases) {
    auto written = write_file_replacing(c.target, "bytes");
    ASSERT_FALSE(written.ok()) << c.target;
    EXPECT_EQ(written.error().text(), c.expected);
  }
  // Nothing of the failed writes is left behind.
  EXPECT_FALSE(std::filesystem::exists(dir / "folder.txt.tmp"));
  EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
}

}  // namespace
}  // namespace qv7::core
