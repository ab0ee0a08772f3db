#pragma once
// The presentable target beside the offscreen one: a swapchain on the
// surface of a presentable device (DeviceOptions::make_surface). A frame is
// drawn into the Gpu's kept offscreen target exactly as an offscreen render
// draws it, then copied onto the acquired swapchain image and presented, so
// a window shows the very pixels an offscreen render reads back. When the
// target has the image's format (presentable_gpu_new) the copy moves bytes;
// otherwise it is a blit that reorders the channels.
//
// Presentation is FIFO (every driver has it, and it paces the loop at the
// display's rate without tearing). Two frames may be in flight; the
// swapchain is made again at the window's new size when the driver says it
// is out of date or the caller asks for another size. A surface that is
// lost ends presentation without ending the process.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/result.h"
#include "render/gpu.h"

namespace qv7::render {

struct SwapchainState;

// A Gpu on a presentable device (DeviceOptions::make_surface) whose scene
// target has the surface's own byte order, so that a frame reaches the
// window's image by a plain copy. Errors as gpu_context_new's.
core::Result<Gpu, std::string> presentable_gpu_new(const DeviceOptions& options);

class Swapchain {
 public:
  // `width` x `height` is the window's drawable size, used where the
  // surface leaves the extent to the swapchain. Errors: "swapchain: ...".
  static core::Result<Swapchain, std::string> create(const Gpu& gpu, uint32_t width, uint32_t height);
  Swapchain(Swapchain&&) noexcept;
  Swapchain& operator=(Swapchain&&) noexcept;
  ~Swapchain();

  // The images' size; 0 x 0 while the window shows nothing (minimised).
  uint32_t width() const;
  uint32_t height() const;
  // Made again for the window's drawable size (waits for the GPU first).
  void recreate(uint32_t width, uint32_t height);
  // How often the swapchain has been made, the first time included.
  uint32_t generation() const;
  // The surface is gone (its window was destroyed): nothing is presented
  // again, present() only runs the commands and says false, and recreate()
  // does nothing.
  bool lost() const;

  // Submits the frame's recorded commands (they draw into `color`, the
  // kept target of this swapchain's size), then copies `color` onto an
  // acquired image and presents it. With `read_back`, the presented image
  // is also copied into a buffer for presented_image(). False when the
  // swapchain was out of date: the commands ran but nothing was shown, and
  // the caller should recreate it.
  bool present(std::vector<CommandBuffer> commands, const TexturePtr& color, bool read_back);

  // The last image presented with `read_back`, as tight RGBA rows, top row
  // first (the swapchain's byte order undone); waits for the GPU. When the
  // surface was lost at that presentation, the image it would have shown.
  struct PresentedImage {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rgba;
  };
  std::optional<PresentedImage> presented_image();

 private:
  explicit Swapchain(std::unique_ptr<SwapchainState> state);
  std::unique_ptr<SwapchainState> state_;
};

}  // namespace qv7::render
