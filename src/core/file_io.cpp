#include "core/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>

#include "core/keyed_hash.h"
#include "core/regular_file.h"
#include "core/siphash.h"
#include "core/text.h"

namespace qv7::core {
namespace {

std::error_code last_error() { return {errno, std::generic_category()}; }

// Closes a descriptor on every path out of a function.
struct FdGuard {
  int fd = -1;
  explicit FdGuard(int descriptor) : fd(descriptor) {}
  FdGuard(FdGuard&& other) noexcept : fd(other.fd) { other.fd = -1; }
  FdGuard(const FdGuard&) = delete;
  FdGuard& operator=(const FdGuard&) = delete;
  ~FdGuard() {
    if (fd >= 0) ::close(fd);
  }
};

// What open() is given for a new file: the umask takes its share, as for
// any file a program makes.
constexpr mode_t kNewFileMode = 0666;

// Temporary names: "<name>.<letters>.tmp". The letters come from a keyed
// hash of the process and a count, so no two writers of one process or of
// two live processes ever pick the same name, and a name cannot be guessed
// in advance to be put in the way; a name that is taken all the same is
// simply passed over.
constexpr std::size_t kMaxFileNameBytes = 255;  // a folder entry's limit (NAME_MAX)
constexpr std::string_view kScratchSuffix = ".tmp";
constexpr std::string_view kScratchAlphabet = "0123456789abcdefghijklmnopqrstuv";
constexpr unsigned kScratchLetterBits = 5;  // 32 letters
constexpr std::size_t kScratchLetters = 8;
constexpr int kScratchNameTries = 100;

std::filesystem::path scratch_path_beside(const std::filesystem::path& path) {
  static std::atomic<std::uint64_t> names_made{0};
  const std::uint64_t serial = names_made.fetch_add(1, std::memory_order_relaxed);
  const HashKeys keys = process_hash_keys();
  SipHasher hasher = sip_hasher_1_3(keys.key0, keys.key1);
  hasher.write_u32_le(static_cast<std::uint32_t>(::getpid()));
  hasher.write_u32_le(static_cast<std::uint32_t>(serial));
  hasher.write_u32_le(static_cast<std::uint32_t>(serial >> 32));
  std::uint64_t bits = hasher.finish();
  // A target whose name is near the limit has it cut short here, so that
  // the temporary name still fits.
  std::string name = path.filename().string();
  name.resize(std::min(name.size(), kMaxFileNameBytes - 1 - kScratchLetters - kScratchSuffix.size()));
  name += '.';
  for (std::size_t i = 0; i < kScratchLetters; ++i) {
    name += kScratchAlphabet[bits % kScratchAlphabet.size()];
    bits >>= kScratchLetterBits;
  }
  name += kScratchSuffix;
  return path.parent_path() / name;
}

// Writes the bytes to the open temporary file, flushes them to disk and
// renames the file over the target. A failure names the caller's file (the
// temporary one is only ours) and removes the temporary file.
Result<void, FileError> write_and_rename(FdGuard file, const std::filesystem::path& temp,
                                         const std::filesystem::path& path, std::string_view contents) {
  const auto fail = [&]() -> Result<void, FileError> {
    const std::error_code code = last_error();
    ::unlink(temp.c_str());
    return Err{FileError{path, code}};
  };
  std::size_t written = 0;
  while (written < contents.size()) {
    const ssize_t n = ::write(file.fd, contents.data() + written, contents.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail();
    }
    written += static_cast<std::size_t>(n);
  }
  if (::fsync(file.fd) != 0) return fail();
  const int fd = file.fd;
  file.fd = -1;
  if (::close(fd) != 0) return fail();
  if (::rename(temp.c_str(), path.c_str()) != 0) return fail();
  return {};
}

}  // namespace

std::string FileError::text() const {
  return utf8_lossy(path.string()) + ": " + code.message();
}

Result<std::vector<std::uint8_t>, FileError> read_file_bytes(const std::filesystem::path& path,
                                                             std::uint64_t max_bytes) {
  QV7_TRY(RegularFile file, RegularFile::open(path));
  std::vector<std::uint8_t> bytes;
  QV7_TRY_VOID(file.read_rest(bytes, max_bytes));
  return bytes;
}

Result<void, FileError> write_file_replacing(const std::filesystem::path& path,
                                             std::string_view contents) {
  std::filesystem::path temp;
  int fd = -1;
  // O_EXCL makes the name ours alone: a name that some file has already
  // (a user's, a crashed run's) is passed over for the next.
  for (int attempt = 1; fd < 0; ++attempt) {
    temp = scratch_path_beside(path);
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kNewFileMode);
    if (fd < 0 && (errno != EEXIST || attempt == kScratchNameTries)) {
      return Err{FileError{path, last_error()}};
    }
  }
  return write_and_rename(FdGuard{fd}, temp, path, contents);
}

std::optional<std::vector<DirEntry>> list_directory(const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::directory_iterator it(folder, ec);
  if (ec) return std::nullopt;
  std::vector<DirEntry> entries;
  for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const std::filesystem::directory_entry& entry = *it;
    std::error_code type_ec;
    const bool is_dir = entry.is_directory(type_ec);
    if (type_ec) continue;
    entries.push_back({entry.path(), utf8_lossy(entry.path().filename().string()), is_dir});
  }
  return entries;
}

}  // namespace qv7::core
