#pragma once
// The live command's window: SDL's video, one resizable window with a
// Vulkan surface, the mouse either captured (relative motion, no pointer)
// or free. Nothing outside tools/view sees SDL; the renderer gets the
// surface through DeviceOptions (the extensions and a maker).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <vulkan/vulkan_core.h>

#include "core/result.h"
#include "core/switch_text.h"
#include "view/x11_watch.h"

struct SDL_Window;
struct SDL_SysWMmsg;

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

  // Another program destroyed the window (x11_watch.h).
  bool destroyed() const;
  // The connection to the display broke, as far as is known.
  bool display_lost() const;
  // Asks the display (a round trip), and says whether it still answers.
  bool display_answers();
  // The window system's first error that left the window as it was, once,
  // as a warning line's text.
  std::optional<std::string> take_window_system_warning();
  // An event SDL passed on from the window system (SDL_SYSWMEVENT).
  void see_system_event(const SDL_SysWMmsg* message);

 private:
  LiveWindow(SDL_Window* window, std::unique_ptr<X11Watch> watch);
  SDL_Window* window_ = nullptr;
  std::unique_ptr<X11Watch> watch_;  // none when the window is not on X11
  bool captured_ = false;
};

}  // namespace qv7::view
