#include "sound/openal_settings.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>

namespace qv7::sound {
namespace {

constexpr const char* kOpenalConfigVariable = "ALSOFT_CONF";
constexpr std::string_view kPinnedOpenalConfig =
    "[general]\n"
    "dither = false\n"
    "output-limiter = false\n"
    "hrtf = false\n"
    "resampler = linear\n"
    "stereo-mode = speakers\n"
    "volume-adjust = 0\n";

bool write_pinned_config(int fd) {
  return ::write(fd, kPinnedOpenalConfig.data(), kPinnedOpenalConfig.size()) ==
         static_cast<ssize_t>(kPinnedOpenalConfig.size());
}

// The settings of this process, from its start to its end.
class SettingsFile {
 public:
  SettingsFile() {
    if (open_in_memory()) return;
    open_in_temp_folder();
  }
  ~SettingsFile() { remove(); }
  SettingsFile(const SettingsFile&) = delete;
  SettingsFile& operator=(const SettingsFile&) = delete;

  // Once a device has read the settings, a file in the temporary folder
  // goes; the settings in memory stay until the process ends.
  void remove() {
    if (temp_path_.empty()) return;
    std::error_code ignored;
    std::filesystem::remove(temp_path_, ignored);
    temp_path_.clear();
  }

 private:
  // A memory file has no name in any folder, so nothing of it outlives the
  // process, however it ends (a kill included). The library opens it by
  // the name this process has for it; the descriptor stays open for the
  // life of the process, since the variable goes on naming its number
  // (closed on exec: a program started from here pins its own).
  bool open_in_memory() {
    const int fd = ::memfd_create("qv7-openal", MFD_CLOEXEC);
    if (fd < 0) return false;
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    // Without /proc the name leads nowhere.
    const int opened = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (opened >= 0) ::close(opened);
    if (opened < 0 || !write_pinned_config(fd)) {
      ::close(fd);
      return false;
    }
    ::setenv(kOpenalConfigVariable, path.c_str(), 1);
    return true;
  }

  // Where no memory file can be made or named: a file in the temporary
  // folder, removed once a device has read it or as the process ends (a
  // process killed before either leaves it behind).
  void open_in_temp_folder() {
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::temp_directory_path(error);
    if (error) return;
    // mkstemp makes the file itself, new and private, so nothing another user
    // put in the shared temporary folder (a link under a guessed name) can
    // make the player write elsewhere or read someone else's settings.
    std::string path = (folder / "qv7-openal-XXXXXX").string();
    const int fd = ::mkstemp(path.data());
    if (fd < 0) return;
    const bool written = write_pinned_config(fd);
    ::close(fd);
    temp_path_ = path;
    if (written) ::setenv(kOpenalConfigVariable, temp_path_.c_str(), 1);
  }

  std::filesystem::path temp_path_;
};

std::mutex pin_mutex;
// Made during static initialisation, before main and before any thread.
SettingsFile settings_file;

}  // namespace

PinnedOpenalSettings::PinnedOpenalSettings() { pin_mutex.lock(); }

PinnedOpenalSettings::~PinnedOpenalSettings() {
  settings_file.remove();
  pin_mutex.unlock();
}

}  // namespace qv7::sound
