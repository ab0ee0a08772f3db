#include "sound/openal_settings.h"

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>

#include <unistd.h>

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

// The settings file of this process, from its start until the first device
// has read it (or the process ends).
class SettingsFile {
 public:
  SettingsFile() {
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::temp_directory_path(error);
    if (error) return;
    // mkstemp makes the file itself, new and private, so nothing another user
    // put in the shared temporary folder (a link under a guessed name) can
    // make the player write elsewhere or read someone else's settings.
    std::string path = (folder / "qv7-openal-XXXXXX").string();
    const int fd = ::mkstemp(path.data());
    if (fd < 0) return;
    const bool written = ::write(fd, kPinnedOpenalConfig.data(), kPinnedOpenalConfig.size()) ==
                         static_cast<ssize_t>(kPinnedOpenalConfig.size());
    ::close(fd);
    path_ = path;
    if (written) ::setenv(kOpenalConfigVariable, path_.c_str(), 1);
  }
  ~SettingsFile() { remove(); }
  SettingsFile(const SettingsFile&) = delete;
  SettingsFile& operator=(const SettingsFile&) = delete;

  void remove() {
    if (path_.empty()) return;
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
    path_.clear();
  }

 private:
  std::filesystem::path path_;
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
