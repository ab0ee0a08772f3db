#pragma once
// The live command's window: SDL's video, one resizable window with a
// Vulkan surface, the mouse either captured (relative motion, no pointer)
// or free. Nothing outside tools/view sees SDL; the renderer gets the
// surface through DeviceOptions (the extensions and a maker).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <vulkan/vulkan_core.h>

#include "core/result.h"
#include "core/switch_text.h"

struct SDL_Window;

namespace qv7::view {

class LiveWindow {
 public:
  // Errors name what failed and how to run the command without a display.
  static core::Result<LiveWindow, std::string> open(const std::string& title, core::ImageSize size);
  LiveWindow(LiveWindow&&) noexcept;
  LiveWindow& operator=(LiveWindow&&) noexcept;
  ~LiveWindow();

  // The instance extensions the window's surface needs.
  std::vector<std::string> surface_extensions() const;
  // The window's surface on that instance; null when SDL refuses.
  VkSurfaceKHR make_surface(VkInstance instance) const;

  // Pixels the picture has (may differ from window coordinates on scaled
  // displays); 0 x 0 while minimised.
  core::ImageSize drawable_size() const;
  // Window coordinates, in which mouse positions arrive.
  core::ImageSize window_size() const;
  // Minimised, or taken off the screen (hidden).
  bool minimised() const;
  uint32_t id() const;
  void set_title(const std::string& title);

  // Captured: relative motion, pointer hidden and kept in the window.
  void capture_mouse(bool captured);
  bool mouse_captured() const { return captured_; }

 private:
  explicit LiveWindow(SDL_Window* window) : window_(window) {}
  SDL_Window* window_ = nullptr;
  bool captured_ = false;
};

}  // namespace qv7::view
