#include "view/live_window.h"

#include <SDL.h>
#include <SDL_vulkan.h>

#include <algorithm>
#include <cstdlib>
#include <utility>

#include <fmt/format.h>

namespace qv7::view {
namespace {

constexpr std::string_view kHowToRunHeadless =
    "run it on a desktop, or under a virtual display such as xvfb-run -s '-screen 0 1280x720x24' qv7-view live ...";

bool set_in_environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] != '\0';
}

}  // namespace

core::Result<LiveWindow, std::string> LiveWindow::open(const std::string& title, core::ImageSize size) {
  if (!set_in_environment("DISPLAY") && !set_in_environment("WAYLAND_DISPLAY")) {
    return core::Err(fmt::format("live needs a display, and neither DISPLAY nor WAYLAND_DISPLAY is set: {}",
                                 kHowToRunHeadless));
  }
  // The window's close ends the run through SDL_QUIT. A signal is not made
  // one: the program's own handlers take Ctrl+C and SIGTERM
  // (core/interrupt_cleanup.h), so the run can say it was interrupted.
  // (SDL would install its handlers only over the default ones; the hint
  // keeps it so whatever was installed first.)
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    return core::Err(fmt::format("live could not open the display ({}): {}", SDL_GetError(), kHowToRunHeadless));
  }
  SDL_Window* window =
      SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, static_cast<int>(size.width),
                       static_cast<int>(size.height), SDL_WINDOW_VULKAN | SDL_WINDOW_RESIZABLE);
  if (window == nullptr) {
    std::string error = fmt::format("live could not open a Vulkan window ({}): {}", SDL_GetError(), kHowToRunHeadless);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return core::Err(std::move(error));
  }
  return LiveWindow(window);
}

LiveWindow::LiveWindow(LiveWindow&& other) noexcept
    : window_(std::exchange(other.window_, nullptr)), captured_(other.captured_) {}

LiveWindow& LiveWindow::operator=(LiveWindow&& other) noexcept {
  std::swap(window_, other.window_);
  std::swap(captured_, other.captured_);
  return *this;
}

LiveWindow::~LiveWindow() {
  if (window_ == nullptr) return;
  SDL_SetRelativeMouseMode(SDL_FALSE);
  SDL_DestroyWindow(window_);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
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
