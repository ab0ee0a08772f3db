#pragma once
// Files that are not regular files, made inside a test's own folder, for
// the outputs that must write to them as they are instead of replacing
// them: a character device like the system's null or full device (made with
// mknod, which needs the privilege to make devices: the test skips
// without it), a FIFO with a reader that keeps what comes through it, and
// a socket.

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

namespace qv7::testing {

// A character device node with the given numbers, or false where this
// process may not make one (or may not open the one it made).
inline bool make_character_device(const std::filesystem::path& path, unsigned major, unsigned minor) {
  if (::mknod(path.c_str(), S_IFCHR | 0666, ::makedev(major, minor)) != 0) return false;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) {
    ::unlink(path.c_str());
    return false;
  }
  ::close(fd);
  return true;
}

// Like the system's null device: takes every write.
inline bool make_null_device(const std::filesystem::path& path) { return make_character_device(path, 1, 3); }
// Like the system's full device: every write fails with ENOSPC.
inline bool make_full_device(const std::filesystem::path& path) { return make_character_device(path, 1, 7); }

// A FIFO and a reader on a thread of its own that reads it to its end
// (every writer closed). bytes() waits for that end.
class FifoReader {
 public:
  explicit FifoReader(const std::filesystem::path& path) : path_(path) {
    made_ = ::mkfifo(path.c_str(), 0600) == 0;
    if (made_) reader_ = std::thread([this] { read_all_then_say_so(); });
  }
  ~FifoReader() { finish(); }
  FifoReader(const FifoReader&) = delete;
  FifoReader& operator=(const FifoReader&) = delete;

  bool made() const { return made_; }
  const std::string& bytes() {
    finish();
    return bytes_;
  }

 private:
  void read_all() {
    const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    char buffer[65536];
    while (true) {
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n <= 0) break;
      bytes_.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
  }
  void read_all_then_say_so() {
    read_all();
    done_.store(true);
  }
  void finish() {
    if (!reader_.joinable()) return;
    // A reader whose writer never came is let go by an open of our own.
    while (!done_.load()) {
      const int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd >= 0) ::close(fd);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    reader_.join();
  }

  std::filesystem::path path_;
  bool made_ = false;
  std::string bytes_;
  std::atomic<bool> done_{false};
  std::thread reader_;
};

// A listening socket's name in the folder; the descriptor is closed, the
// name stays. False where the path is too long for a socket's name.
inline bool make_socket(const std::filesystem::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string& text = path.native();
  if (text.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return bound;
}

// Whether process `pid` holds a file of `folder` open: an unnamed
// temporary file shows in /proc as "<folder>/#<inode> (deleted)", which is
// how a test sees that a write has begun.
inline bool holds_a_file_in(int pid, const std::filesystem::path& folder) {
  std::error_code ec;
  const std::string prefix = folder.string() + "/";
  for (std::filesystem::directory_iterator it(std::filesystem::path("/proc") / std::to_string(pid) / "fd", ec), end;
       !ec && it != end; it.increment(ec)) {
    std::error_code link_ec;
    const std::filesystem::path target = std::filesystem::read_symlink(it->path(), link_ec);
    if (!link_ec && target.string().starts_with(prefix)) return true;
  }
  return false;
}

}  // namespace qv7::testing
