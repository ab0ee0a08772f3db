#include "view/live_window.h"

#include <SDL.h>
#include <SDL_vulkan.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

namespace qv7::view {
namespace {

constexpr std::string_view kHowToRunHeadless =
    "run it on a desktop, or under a virtual display such as xvfb-run -s '-screen 0 1280x720x24' qv7-view live ...";

bool set_in_environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] != '\0';
}

// The window systems the environment names a display of, in the order SDL
// itself prefers them. SDL would otherwise go on from a display it cannot
// open to one it only guesses at (Wayland's default socket, which prints
// its own complaint), and last to its offscreen driver, which shows no
// window and has no Vulkan surface.
struct NamedDisplay {
  const char* driver;
  const char* variable;
};
constexpr NamedDisplay kNamedDisplays[] = {{"x11", "DISPLAY"}, {"wayland", "WAYLAND_DISPLAY"}};

// "DISPLAY=:97", "WAYLAND_DISPLAY=wayland-0": each display the environment
// names, as it names it.
std::vector<std::string> named_displays() {
  std::vector<std::string> named;
  for (const NamedDisplay& display : kNamedDisplays) {
    if (set_in_environment(display.variable)) {
      named.push_back(fmt::format("{}={}", display.variable, std::getenv(display.variable)));
    }
  }
  return named;
}

// Opens SDL's video on the first display the environment names that
// opens. A driver the user chose (SDL_VIDEODRIVER) is SDL's to try alone.
core::Result<void, std::string> open_video() {
  if (set_in_environment(SDL_HINT_VIDEODRIVER)) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) return {};
    return core::Err(fmt::format("live could not open the display ({}): {}", SDL_GetError(), kHowToRunHeadless));
  }
  for (const NamedDisplay& display : kNamedDisplays) {
    if (!set_in_environment(display.variable)) continue;
    SDL_SetHint(SDL_HINT_VIDEODRIVER, display.driver);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) return {};
  }
  SDL_ResetHint(SDL_HINT_VIDEODRIVER);
  const std::vector<std::string> tried = named_displays();
  const bool several = tried.size() > 1;
  return core::Err(fmt::format("live needs a display, and {}{} {} be opened: {}", several ? "neither " : "",
                               fmt::join(tried, " nor "), several ? "can" : "cannot", kHowToRunHeadless));
}

}  // namespace

core::Result<LiveWindow, std::string> LiveWindow::open(const std::string& title, core::ImageSize size) {
  if (!set_in_environment("DISPLAY") && !set_in_environment("WAYLAND_DISPLAY")) {
    return core::Err(fmt::format("live needs a display, and neither DISPLAY nor WAYLAND_DISPLAY is set: {}",
                                 kHowToRunHeadless));
  }
  // The window's close ends the run through SDL_QUIT. A signal is not made
  // one: the program's own signal thread takes Ctrl+C and SIGTERM
  // (core/interrupt_cleanup.h), so the run can say it was interrupted.
  // (SDL would install its handlers only over the default ones, which the
  // built programs no longer have, and no thread there has the signals
  // unblocked to run them; the hint keeps a test that runs the command in
  // its own process free of them too.)
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  std::unique_ptr<X11Watch> watch;
  if (set_in_environment("DISPLAY")) watch = X11Watch::before_video();
  QV7_TRY_VOID(open_video());
  SDL_Window* window =
      SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, static_cast<int>(size.width),
                       static_cast<int>(size.height), SDL_WINDOW_VULKAN | SDL_WINDOW_RESIZABLE);
  if (window == nullptr) {
    std::string error = fmt::format("live could not open a Vulkan window ({}): {}", SDL_GetError(), kHowToRunHeadless);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return core::Err(std::move(error));
  }
  if (watch) watch->watch(window);
  return LiveWindow(window, std::move(watch));
}

LiveWindow::LiveWindow(SDL_Window* window, std::unique_ptr<X11Watch> watch)
    : window_(window), watch_(std::move(watch)) {}

LiveWindow::LiveWindow(LiveWindow&& other) noexcept
    : window_(std::exchange(other.window_, nullptr)), watch_(std::move(other.watch_)), captured_(other.captured_) {}

LiveWindow& LiveWindow::operator=(LiveWindow&& other) noexcept {
  std::swap(window_, other.window_);
  std::swap(watch_, other.watch_);
  std::swap(captured_, other.captured_);
  return *this;
}

LiveWindow::~LiveWindow() {
  if (window_ == nullptr) return;
  if (!display_answers()) {
    // Taking a window down on a dead connection crashes inside the X input
    // library, and there is nothing left to take down on the server: the
    // window, SDL's video and the watch's handlers stay as they are until
    // the process ends, which it does once the run's report is out.
    (void)watch_.release();
    return;
  }
  SDL_SetRelativeMouseMode(SDL_FALSE);
  SDL_DestroyWindow(window_);
  SDL_EventState(SDL_SYSWMEVENT, SDL_IGNORE);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  // The watch outlives SDL's video: destroying a window that another
  // program destroyed first fails, and the error may come in only as SDL
  // closes its connections.
  watch_.reset();
}

bool LiveWindow::destroyed() const { return watch_ && watch_->window_destroyed(); }

bool LiveWindow::display_lost() const { return watch_ && watch_->display_lost(); }

bool LiveWindow::display_answers() { return !watch_ || watch_->display_answers(); }

std::optional<std::string> LiveWindow::take_window_system_warning() {
  return watch_ ? watch_->take_other_error() : std::nullopt;
}

void LiveWindow::see_system_event(const SDL_SysWMmsg* message) {
  if (watch_ && message != nullptr) watch_->see_event(*message);
}

std::vector<std::string> LiveWindow::surface_extensions() const {
  unsigned count = 0;
  if (!SDL_Vulkan_GetInstanceExtensions(window_, &count, nullptr)) return {};
  std::vector<const char*> names(count);
  if (!SDL_Vulkan_GetInstanceExtensions(window_, &count, names.data())) return {};
  return std::vector<std::string>(names.begin(), names.begin() + count);
}

VkSurfaceKHR LiveWindow::make_surface(VkInstance instance) const {
  VkSurfaceKHR surface = VK_NULL_HANDLE;
  if (!SDL_Vulkan_CreateSurface(window_, instance, &surface)) return VK_NULL_HANDLE;
  return surface;
}

core::ImageSize LiveWindow::drawable_size() const {
  if (minimised()) return {0, 0};
  int width = 0;
  int height = 0;
  SDL_Vulkan_GetDrawableSize(window_, &width, &height);
  return {static_cast<uint32_t>(std::max(width, 0)), static_cast<uint32_t>(std::max(height, 0))};
}

core::ImageSize LiveWindow::window_size() const {
  int width = 0;
  int height = 0;
  SDL_GetWindowSize(window_, &width, &height);
  return {static_cast<uint32_t>(std::max(width, 0)), static_cast<uint32_t>(std::max(height, 0))};
}

bool LiveWindow::minimised() const {
  // A window taken off the screen without a window manager to iconify it
  // is hidden rather than minimised; it shows nothing either way.
  return (SDL_GetWindowFlags(window_) & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN)) != 0;
}

uint32_t LiveWindow::id() const { return SDL_GetWindowID(window_); }

void LiveWindow::set_title(const std::string& title) { SDL_SetWindowTitle(window_, title.c_str()); }

void LiveWindow::capture_mouse(bool captured) {
  if (captured == captured_) return;
  captured_ = captured;
  SDL_SetRelativeMouseMode(captured ? SDL_TRUE : SDL_FALSE);
  SDL_ShowCursor(captured ? SDL_DISABLE : SDL_ENABLE);
}

}  // namespace qv7::view
