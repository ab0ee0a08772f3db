#include "core/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <new>
#include <string>

namespace qv7::core {
namespace {

// How much more room a read is given when the size the file told has run
// out (a file that tells no size, or one that grew).
constexpr std::uint64_t kReadChunkBytes = 64 * 1024;

std::error_code errno_code() { return {errno, std::generic_category()}; }

class RegularFileCategory final : public std::error_category {
 public:
  const char* name() const noexcept override { return "qv7 file"; }
  std::string message(int) const override { return "not a regular file"; }
};

}  // namespace

std::error_code not_regular_file_error() {
  static const RegularFileCategory category;
  return {1, category};
}

Result<RegularFile, FileError> RegularFile::open(const std::filesystem::path& path) {
  // Non-blocking, so that opening a FIFO returns at once instead of waiting
  // for a writer; fstat then turns it away. On a regular file the flag
  // changes nothing.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return Err{FileError{path, errno_code()}};
  struct stat info {};
  std::error_code refused;
  if (::fstat(fd, &info) != 0) {
    refused = errno_code();
  } else if (S_ISDIR(info.st_mode)) {
    refused = std::make_error_code(std::errc::is_a_directory);
  } else if (!S_ISREG(info.st_mode)) {
    refused = not_regular_file_error();
  }
  if (refused) {
    ::close(fd);
    return Err{FileError{path, refused}};
  }
  return RegularFile(path, fd, static_cast<std::uint64_t>(std::max<off_t>(info.st_size, 0)));
}

RegularFile::RegularFile(RegularFile&& other) noexcept
    : path_(std::move(other.path_)), fd_(other.fd_), size_(other.size_) {
  other.fd_ = -1;
}

RegularFile& RegularFile::operator=(RegularFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    path_ = std::move(other.path_);
    fd_ = other.fd_;
    size_ = other.size_;
    other.fd_ = -1;
  }
  return *this;
}

RegularFile::~RegularFile() {
  if (fd_ >= 0) ::close(fd_);
}

Result<bool, FileError> RegularFile::fill(std::vector<std::uint8_t>& bytes, std::uint64_t limit) {
  const std::size_t held = bytes.size();
  std::size_t have = held;
  try {
    // Room for the size the file told, one byte over so that the read which
    // finds the end needs no room of its own; past that, a chunk at a time.
    const std::uint64_t told = size_ < limit ? size_ + 1 : limit;
    if (told > bytes.capacity()) bytes.reserve(static_cast<std::size_t>(told));
    while (have < limit) {
      if (have == bytes.size()) {
        const std::uint64_t room = bytes.capacity() > have ? bytes.capacity() - have : kReadChunkBytes;
        bytes.resize(have + static_cast<std::size_t>(std::min<std::uint64_t>(room, limit - have)));
      }
      const ssize_t got = ::read(fd_, bytes.data() + have, bytes.size() - have);
      if (got < 0) {
        if (errno == EINTR) continue;
        const std::error_code code = errno_code();
        bytes.resize(have);
        return Err{FileError{path_, code}};
      }
      if (got == 0) {
        bytes.resize(have);
        return true;
      }
      have += static_cast<std::size_t>(got);
    }
    bytes.resize(have);
    return false;
  } catch (const std::bad_alloc&) {
    // A file larger than the memory left cannot be read whole: it fails as
    // an unreadable file does, with the system's reason, and none of it is
    // kept.
    bytes.resize(held);
    return Err{FileError{path_, std::make_error_code(std::errc::not_enough_memory)}};
  }
}

Result<void, FileError> RegularFile::read_until(std::vector<std::uint8_t>& bytes, std::uint64_t count) {
  QV7_TRY_VOID(fill(bytes, count));
  return {};
}

Result<void, FileError> RegularFile::read_rest(std::vector<std::uint8_t>& bytes, std::uint64_t max_bytes) {
  const Err<FileError> too_large{FileError{path_, std::make_error_code(std::errc::file_too_large)}};
  if (size_ > max_bytes || bytes.size() > max_bytes) return too_large;
  // One byte past the limit tells a file that grew past it from one that
  // ends right there.
  const std::uint64_t limit =
      max_bytes < std::numeric_limits<std::uint64_t>::max() ? max_bytes + 1 : max_bytes;
  QV7_TRY(const bool ended, fill(bytes, limit));
  if (!ended && bytes.size() > max_bytes) return too_large;
  return {};
}

}  // namespace qv7::core
