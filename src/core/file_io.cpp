#include "core/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "core/regular_file.h"
#include "core/text.h"

namespace qv7::core {
namespace {

std::error_code last_error() { return {errno, std::generic_category()}; }

// Whether something, a dangling link included, already has this name.
bool name_taken(const std::filesystem::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

// Closes a descriptor on every path out of a function.
struct FdGuard {
  int fd = -1;
  ~FdGuard() {
    if (fd >= 0) ::close(fd);
  }
};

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
  std::filesystem::path temp = path;
  temp += ".tmp";
  return write_file_replacing(path, temp, contents);
}

Result<void, FileError> write_file_replacing(const std::filesystem::path& path,
                                             const std::filesystem::path& temp,
                                             std::string_view contents) {
  // A failure names the caller's file: the temporary one is only ours. The
  // one exception is a temporary name already taken by something that
  // refuses to be written (a folder, a read-only file): that is what the
  // user has to clear away.
  const auto fail = [&]() -> Result<void, FileError> {
    const std::error_code code = last_error();
    ::unlink(temp.c_str());
    return Err{FileError{path, code}};
  };
  {
    FdGuard file{::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666)};
    if (file.fd < 0) {
      const std::error_code code = last_error();
      return Err{FileError{name_taken(temp) ? temp : path, code}};
    }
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
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) return fail();
  return {};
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
