#include "sound/openal_settings.h"

#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>

#include <unistd.h>

#include <filesystem>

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

std::mutex pin_mutex;
bool pinned = false;
std::optional<std::string> saved_config_variable;
std::filesystem::path pinned_config_path;

}  // namespace

PinnedOpenalSettings::PinnedOpenalSettings() {
  pin_mutex.lock();
  if (pinned) return;
  pinned = true;
  first_ = true;
  if (const char* before = std::getenv(kOpenalConfigVariable)) saved_config_variable = before;
  std::error_code error;
  const std::filesystem::path folder = std::filesystem::temp_directory_path(error);
  if (error) return;
  // mkstemp makes the file itself, new and private, so nothing another user
  // put in the shared temporary folder (a link under a guessed name) can
  // make the player write elsewhere or read someone else's settings.
  std::string path = (folder / "qv7-openal-XXXXXX").string();
  const int fd = ::mkstemp(path.data());
  if (fd < 0) return;
  const bool written =
      ::write(fd, kPinnedOpenalConfig.data(), kPinnedOpenalConfig.size()) ==
      static_cast<ssize_t>(kPinnedOpenalConfig.size());
  ::close(fd);
  pinned_config_path = path;
  if (!written) return;
  ::setenv(kOpenalConfigVariable, pinned_config_path.c_str(), 1);
}

PinnedOpenalSettings::~PinnedOpenalSettings() {
  if (first_) {
    if (saved_config_variable) {
      ::setenv(kOpenalConfigVariable, saved_config_variable->c_str(), 1);
    } else {
      ::unsetenv(kOpenalConfigVariable);
    }
    std::error_code ignored;
    if (!pinned_config_path.empty()) std::filesystem::remove(pinned_config_path, ignored);
  }
  pin_mutex.unlock();
}

}  // namespace qv7::sound
