#include "core/output_target.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace qv7::core {
namespace {

// The system's own bound on links followed in one lookup.
constexpr int kMaxLinksFollowed = 40;

OutputKind kind_of(mode_t mode) {
  if (S_ISREG(mode)) return OutputKind::kRegular;
  if (S_ISDIR(mode)) return OutputKind::kFolder;
  if (S_ISCHR(mode) || S_ISBLK(mode)) return OutputKind::kDevice;
  if (S_ISFIFO(mode)) return OutputKind::kFifo;
  return OutputKind::kOther;
}

// The text a link holds, read whole whatever its length.
Result<std::string, int> read_link(const std::filesystem::path& link, std::size_t told_size) {
  std::string text(told_size + 1, '\0');
  while (true) {
    const ssize_t n = ::readlink(link.c_str(), text.data(), text.size());
    if (n < 0) return Err{errno};
    if (static_cast<std::size_t>(n) < text.size()) {
      text.resize(static_cast<std::size_t>(n));
      return text;
    }
    text.resize(text.size() * 2);
  }
}

}  // namespace

Result<OutputTarget, int> resolve_output_target(const std::filesystem::path& path) {
  std::filesystem::path at = path;
  for (int followed = 0; followed <= kMaxLinksFollowed; ++followed) {
    struct stat info {};
    if (::lstat(at.c_str(), &info) != 0) {
      if (errno == ENOENT) return OutputTarget{at, OutputKind::kMissing};
      return Err{errno};
    }
    if (S_ISLNK(info.st_mode)) {
      QV7_TRY(const std::string text, read_link(at, static_cast<std::size_t>(info.st_size)));
      // A relative link is read from the folder it stands in. The joined
      // path is left as it is, not tidied: "a/b/../c" means what the system
      // makes of it when b is a link itself.
      const std::filesystem::path next(text);
      at = next.is_absolute() ? next : at.parent_path() / next;
      continue;
    }
    return OutputTarget{at,         kind_of(info.st_mode), info.st_mode, info.st_uid,
                        info.st_gid, info.st_dev,          info.st_ino};
  }
  return Err{ELOOP};
}

Result<OutputTarget, int> writable_output_target(const std::filesystem::path& path) {
  const std::string& text = path.native();
  // An empty path opens nothing; one ending in '/' can only be a folder.
  if (text.empty()) return Err{ENOENT};
  if (text.back() == '/') return Err{EISDIR};
  QV7_TRY(OutputTarget target, resolve_output_target(path));
  if (target.kind == OutputKind::kFolder) return Err{EISDIR};
  if (target.kind == OutputKind::kOther) return Err{ENXIO};
  return target;
}

std::filesystem::path output_folder_of(const std::filesystem::path& target) {
  const std::filesystem::path parent = target.parent_path();
  return parent.empty() ? std::filesystem::path(".") : parent;
}

}  // namespace qv7::core
