#include "core/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <optional>
#include <string>
#include <utility>

#include "core/interrupt_cleanup.h"
#include "core/keyed_hash.h"
#include "core/output_target.h"
#include "core/siphash.h"

namespace qv7::core {
namespace {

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

FileError file_error(const std::filesystem::path& path, int error) {
  return FileError{path, std::error_code(error, std::generic_category())};
}

// An unnamed file is given its name through /proc, which lets a process
// link a file it holds open without the privilege that AT_EMPTY_PATH asks.
// Without /proc the temporary file is named from the start.
constexpr const char* kOwnDescriptors = "/proc/self/fd";

bool can_name_unnamed_files() {
  static const bool can = ::access(kOwnDescriptors, X_OK) == 0;
  return can;
}

std::string descriptor_path(int fd) { return std::string(kOwnDescriptors) + "/" + std::to_string(fd); }

// The unnamed file, or none where its folder's file system has no such
// files (the error of that open says nothing about the folder then).
std::optional<int> open_unnamed(const std::filesystem::path& folder, int& error) {
  if (!can_name_unnamed_files()) return std::nullopt;
  const int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, kNewFileMode);
  if (fd >= 0) return fd;
  error = errno;
  // A file system without unnamed files says EOPNOTSUPP; a kernel that does
  // not know the flag takes the folder for a plain O_DIRECTORY open.
  if (error == EOPNOTSUPP || error == EISDIR || error == EINVAL) return std::nullopt;
  return -1;
}

// Gives a new file a temporary name beside `target` with `name_it(name)`
// (an open with O_EXCL or a link: -1 and errno when the name was not made)
// and holds it. A name that some file has already (a user's, a crashed
// run's) says EEXIST and is passed over for the next. Returns what name_it
// returned, with errno on failure; `made` is the name on success.
template <typename NameIt>
int make_scratch_name(const std::filesystem::path& target, ScratchName& held, std::filesystem::path& made,
                      NameIt name_it) {
  for (int attempt = 1;; ++attempt) {
    std::filesystem::path scratch = scratch_path_beside(target);
    const int result = held.make(scratch, [&] { return name_it(scratch.c_str()); });
    if (result >= 0) {
      made = std::move(scratch);
      return result;
    }
    if (errno != EEXIST || attempt == kScratchNameTries) return -1;
  }
}

}  // namespace

Result<OutputFile, FileError> OutputFile::open(const std::filesystem::path& path) {
  auto writable = writable_output_target(path);
  if (!writable.ok()) return Err{file_error(path, writable.error())};
  const OutputTarget& target = writable.value();
  if (target.kind == OutputKind::kDevice || target.kind == OutputKind::kFifo) {
    // As a shell's redirection opens them: a FIFO waits here for its
    // reader.
    int fd = -1;
    do {
      fd = ::open(target.path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return Err{file_error(path, errno)};
    return OutputFile(path, target, fd, Mode::kStraight);
  }
  int error = 0;
  if (const std::optional<int> unnamed = open_unnamed(output_folder_of(target.path), error)) {
    if (*unnamed < 0) return Err{file_error(path, error)};
    return OutputFile(path, target, *unnamed, Mode::kUnnamed);
  }
  // O_EXCL makes the name ours alone.
  auto held = std::make_unique<ScratchName>();
  std::filesystem::path scratch;
  const int fd = make_scratch_name(target.path, *held, scratch, [](const char* name) {
    return ::open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kNewFileMode);
  });
  if (fd < 0) return Err{file_error(path, errno)};
  OutputFile file(path, target, fd, Mode::kNamed);
  file.scratch_ = std::move(scratch);
  file.held_ = std::move(held);
  return file;
}

OutputFile::OutputFile(std::filesystem::path path, const OutputTarget& target, int fd, Mode mode)
    : path_(std::move(path)),
      target_(target.path),
      fd_(fd),
      mode_(mode),
      replaces_(target.kind == OutputKind::kRegular),
      old_mode_(target.mode),
      old_uid_(target.uid),
      old_gid_(target.gid) {}

OutputFile::OutputFile(OutputFile&& other) noexcept
    : path_(std::move(other.path_)),
      target_(std::move(other.target_)),
      scratch_(std::move(other.scratch_)),
      held_(std::move(other.held_)),
      fd_(std::exchange(other.fd_, -1)),
      mode_(other.mode_),
      replaces_(other.replaces_),
      old_mode_(other.old_mode_),
      old_uid_(other.old_uid_),
      old_gid_(other.old_gid_) {
  other.scratch_.clear();
}

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
  if (this == &other) return *this;
  discard();
  path_ = std::move(other.path_);
  target_ = std::move(other.target_);
  scratch_ = std::exchange(other.scratch_, {});
  held_ = std::move(other.held_);
  fd_ = std::exchange(other.fd_, -1);
  mode_ = other.mode_;
  replaces_ = other.replaces_;
  old_mode_ = other.old_mode_;
  old_uid_ = other.old_uid_;
  old_gid_ = other.old_gid_;
  return *this;
}

OutputFile::~OutputFile() { discard(); }

void OutputFile::discard() {
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
  if (!scratch_.empty()) ::unlink(scratch_.c_str());
  scratch_.clear();
  held_.reset();
}

Result<void, FileError> OutputFile::fail(int error) {
  discard();
  return Err{file_error(path_, error)};
}

Result<void, FileError> OutputFile::write(std::string_view bytes) {
  if (fd_ < 0) return Err{file_error(path_, EBADF)};
  return write_all(bytes, std::nullopt);
}

Result<void, FileError> OutputFile::write_at(std::uint64_t offset, std::string_view bytes) {
  if (fd_ < 0 || !rewritable()) return Err{file_error(path_, ESPIPE)};
  return write_all(bytes, offset);
}

// Appends, or writes at `offset` without moving the end, until every byte
// is written.
Result<void, FileError> OutputFile::write_all(std::string_view bytes, std::optional<std::uint64_t> offset) {
  std::size_t written = 0;
  while (written < bytes.size()) {
    const char* from = bytes.data() + written;
    const std::size_t left = bytes.size() - written;
    const ssize_t n = offset ? ::pwrite(fd_, from, left, static_cast<off_t>(*offset + written))
                             : ::write(fd_, from, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(errno);
    }
    written += static_cast<std::size_t>(n);
  }
  return {};
}

// The owner first: a change of owner clears the set-id bits that the mode
// then gives back. A process may not give a file away to another user; it
// keeps the group then where it may, and the file is the process's own.
Result<void, FileError> OutputFile::keep_old_mode_and_owner() {
  if (!replaces_) return {};
  if (old_uid_ != ::geteuid() || old_gid_ != ::getegid()) {
    if (::fchown(fd_, old_uid_, old_gid_) != 0) (void)::fchown(fd_, static_cast<uid_t>(-1), old_gid_);
  }
  if (::fchmod(fd_, static_cast<mode_t>(old_mode_ & 07777)) != 0) return fail(errno);
  return {};
}

// Gives the unnamed file a temporary name of its own beside the target.
Result<void, FileError> OutputFile::link_unnamed_file() {
  const std::string descriptor = descriptor_path(fd_);
  held_ = std::make_unique<ScratchName>();
  const int linked = make_scratch_name(target_, *held_, scratch_, [&](const char* name) {
    return ::linkat(AT_FDCWD, descriptor.c_str(), AT_FDCWD, name, AT_SYMLINK_FOLLOW);
  });
  if (linked < 0) return fail(errno);
  return {};
}

Result<void, FileError> OutputFile::commit() {
  if (fd_ < 0) return Err{file_error(path_, EBADF)};
  if (mode_ == Mode::kStraight) {
    // What a device or FIFO was given is gone to it; only the close can
    // still tell of a failure.
    if (::close(std::exchange(fd_, -1)) != 0) return fail(errno);
    return {};
  }
  if (::fsync(fd_) != 0) return fail(errno);
  QV7_TRY_VOID(keep_old_mode_and_owner());
  if (mode_ == Mode::kUnnamed) QV7_TRY_VOID(link_unnamed_file());
  if (::close(std::exchange(fd_, -1)) != 0) return fail(errno);
  // A signal on its way to end the process ends it (and removes the
  // temporary name) before the file takes the path's name; one that comes
  // later finds either the temporary name held or the file renamed.
  wait_if_a_signal_ends_the_process();
  int error = 0;
  {
    const NamingSection naming;
    if (::rename(scratch_.c_str(), target_.c_str()) == 0) {
      held_->release();
    } else {
      error = errno;
    }
  }
  if (error != 0) return fail(error);
  scratch_.clear();
  held_.reset();
  return {};
}

}  // namespace qv7::core
