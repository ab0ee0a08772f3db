#include "core/file_io.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "support/file_bytes.h"

namespace qv7::core {
namespace {

class ReadFileBytes : public ::testing::Test {
 protected:
  std::filesystem::path dir_ = std::filesystem::path(QV7_BINARY_DIR) / "tmp" / "read_file_bytes";
  void SetUp() override { std::filesystem::create_directories(dir_); }
};

// Sizes about the read's chunk, so that a file's end falls just before, on
// and after a chunk's end.
TEST_F(ReadFileBytes, ReadsEveryByteOfFilesOfAnySize) {
  constexpr std::size_t kChunk = 64 * 1024;
  for (std::size_t size : {std::size_t{0}, std::size_t{1}, kChunk - 1, kChunk, kChunk + 1,
                           3 * kChunk + 7}) {
    std::vector<std::uint8_t> written(size);
    for (std::size_t i = 0; i < size; ++i) written[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
    const std::filesystem::path path = dir_ / "bytes.bin";
    testing::write_file_bytes(path, written);
    auto read = read_file_bytes(path);
    ASSERT_TRUE(read.ok()) << read.error().text();
    EXPECT_EQ(read.value(), written) << size;
  }
}

// A file that tells no size in advance is still read to its end.
TEST_F(ReadFileBytes, ReadsFilesThatTellNoSize) {
  const std::filesystem::path status = "/proc/self/status";
  if (!std::filesystem::exists(status)) GTEST_SKIP() << "no " << status;
  auto read = read_file_bytes(status);
  ASSERT_TRUE(read.ok()) << read.error().text();
  const std::string text(read.value().begin(), read.value().end());
  EXPECT_EQ(text.rfind("Name:", 0), 0u) << text;
  EXPECT_NE(text.find("\nPid:"), std::string::npos) << text;
}

TEST_F(ReadFileBytes, FailuresNameThePath) {
  auto missing = read_file_bytes(dir_ / "missing.bin");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().text(), (dir_ / "missing.bin").string() + ": No such file or directory");
  auto folder = read_file_bytes(dir_);
  ASSERT_FALSE(folder.ok());
  EXPECT_EQ(folder.error().text(), dir_.string() + ": Is a directory");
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
