/*
 * Puts finished frames on a window surface by copying a colour texture onto a swapchain image and
 * presenting that image. presentable_gpu_new picks a render target format the surface also offers
 * where it can, and Swapchain::create then settles on a plain copy or a converting blit. Each
 * present waits for its frame slot, acquires an image, submits the caller's commands followed by
 * the copy, and queues the presentation. It does not rebuild an ill-fitting swapchain itself: it
 * returns false, and recreate does the rebuilding. A lost surface is final, and later calls
 * present nothing.
 */
#include "render/swapchain.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <limits>

#include "render/gpu_internals.h"
#include "render/readback.h"
#include "render/vk_check.h"

namespace qv7::render {
namespace {

// Frames take turns on the acquire semaphores by frame number modulo this count: frame 2 uses slot
// 0 again and first waits for the submission of frame 0.
constexpr uint32_t kFramesInFlight = 2;
// Vulkan reports this value as the current extent when the surface takes its size from the
// swapchain.
constexpr uint32_t kUndefinedExtent = std::numeric_limits<uint32_t>::max();

// Names all transfer stages because the frame is read by either a copy or a blit.
const TextureUse kBlitSourceUse{
    .layout = VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
    .stages = VK_PIPELINE_STAGE_2_ALL_TRANSFER_BIT,
    .access = VK_ACCESS_2_TRANSFER_READ_BIT,
};

// The formats a frame from an sRGB target may land in unchanged: both hold
// sRGB-encoded bytes, so only the channel order can differ.
bool swizzles_blue(VkFormat format) { return format == VK_FORMAT_B8G8R8A8_SRGB; }

// The surface's 8-bit sRGB format, the target's own first.
std::optional<VkSurfaceFormatKHR> choose_format(VkPhysicalDevice physical, VkSurfaceKHR surface,
                                                VkFormat target) {
  uint32_t count = 0;
  check_vk(vkGetPhysicalDeviceSurfaceFormatsKHR(physical, surface, &count, nullptr),
           "vkGetPhysicalDeviceSurfaceFormatsKHR");
  std::vector<VkSurfaceFormatKHR> formats(count);
  check_vk(vkGetPhysicalDeviceSurfaceFormatsKHR(physical, surface, &count, formats.data()),
           "vkGetPhysicalDeviceSurfaceFormatsKHR");
  // The wanted formats form the outer loop, so their order beats the surface's own listing. With
  // an RGBA target, a surface that lists BGRA first and RGBA second still yields RGBA.
  for (VkFormat wanted : {target, VK_FORMAT_R8G8B8A8_SRGB, VK_FORMAT_B8G8R8A8_SRGB}) {
    for (const VkSurfaceFormatKHR& format : formats) {
      if (format.format == wanted && format.colorSpace == VK_COLOR_SPACE_SRGB_NONLINEAR_KHR) return format;
    }
  }
  return std::nullopt;
}

void image_barrier(VkCommandBuffer commands, VkImage image, VkImageLayout from, VkImageLayout to,
                   VkPipelineStageFlags2 src_stages, VkAccessFlags2 src_access, VkPipelineStageFlags2 dst_stages,
                   VkAccessFlags2 dst_access) {
  record_image_barrier(commands, image, VK_IMAGE_ASPECT_COLOR_BIT, {from, src_stages, src_access},
                       {to, dst_stages, dst_access});
}

}  // namespace

// The state behind Swapchain. When there is nothing to present to, the handle is null, the image
// list is empty and both sides are 0; present tests the handle.
struct SwapchainState {
  DevicePtr device;
  VkSwapchainKHR swapchain = VK_NULL_HANDLE;
  VkSurfaceFormatKHR format{};
  bool copies = false;  // the target's format is the images': a plain copy
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t generation = 0;
  std::vector<VkImage> images;
  // One per image, signalled by the submission that copies onto it and
  // waited for by its presentation: reused only once the image comes back.
  std::vector<VkSemaphore> copied;
  // One per frame in flight, with the submission that waited for it.
  std::array<VkSemaphore, kFramesInFlight> acquired{};
  std::array<uint64_t, kFramesInFlight> acquired_serial{};
  uint32_t frame = 0;
  bool lost = false;  // the surface is gone
  BufferPtr shot;  // the last read-back presentation, padded rows
  uint32_t shot_width = 0;
  uint32_t shot_height = 0;

  DeviceInternals& internals() const { return device->internals(); }

  VkSemaphore new_semaphore() const {
    VkSemaphoreCreateInfo info{.sType = VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO};
    VkSemaphore semaphore = VK_NULL_HANDLE;
    check_vk(vkCreateSemaphore(internals().device, &info, nullptr, &semaphore), "vkCreateSemaphore");
    return semaphore;
  }

  // The queue must be done with these semaphores, so recreate, lose and the destructor all drain
  // before this runs.
  void drop_image_semaphores() {
    for (VkSemaphore semaphore : copied) vkDestroySemaphore(internals().device, semaphore, nullptr);
    copied.clear();
  }

  // Waits for the queue, presentations included.
  void drain() const {
    wait_idle(device);
    check_vk(vkQueueWaitIdle(internals().queue), "vkQueueWaitIdle");
  }

  // The surface is gone for good (its window destroyed): once the queue
  // is done with it the swapchain is dropped, and nothing is presented
  // again.
  void lose() {
    // Draining comes first, since Vulkan forbids destroying semaphores or a swapchain still in
    // use. The last read-back buffer is kept, so presented_image keeps working after the loss.
    drain();
    lost = true;
    drop_image_semaphores();
    images.clear();
    if (swapchain != VK_NULL_HANDLE) vkDestroySwapchainKHR(internals().device, swapchain, nullptr);
    swapchain = VK_NULL_HANDLE;
    width = 0;
    height = 0;
  }

  // Replaces the swapchain with one that fits the surface as it is now. The queue must be idle on
  // entry if a swapchain exists. It can end without a swapchain, when the surface is lost or has
  // no area, and then leaves both sides at 0.
  void build(uint32_t wanted_width, uint32_t wanted_height) {
    if (lost) return;
    DeviceInternals& d = internals();
    VkSurfaceCapabilitiesKHR caps{};
    const VkResult asked = vkGetPhysicalDeviceSurfaceCapabilitiesKHR(d.physical, d.surface, &caps);
    if (asked == VK_ERROR_SURFACE_LOST_KHR) {
      lose();
      return;
    }
    check_vk(asked, "vkGetPhysicalDeviceSurfaceCapabilitiesKHR");
    VkExtent2D extent = caps.currentExtent;
    // Only here does the caller's wish count, clamped to the surface's limits: a wish of 5000 with
    // a maximum of 4096 gives 4096. Otherwise the surface dictates the size.
    if (extent.width == kUndefinedExtent) {
      extent.width = std::clamp(wanted_width, caps.minImageExtent.width, caps.maxImageExtent.width);
      extent.height = std::clamp(wanted_height, caps.minImageExtent.height, caps.maxImageExtent.height);
    }
    // A presented texture must have exactly the swapchain's size, so the swapchain may not outgrow
    // the largest texture side.
    extent.width = std::min(extent.width, kMaxTextureSide);
    extent.height = std::min(extent.height, kMaxTextureSide);
    // The old handle is moved aside, so the member is already null if this returns early, while
    // the old swapchain can still be handed to its successor.
    VkSwapchainKHR old = swapchain;
    swapchain = VK_NULL_HANDLE;
    drop_image_semaphores();
    images.clear();
    // Counted even if the window turns out to be minimised, as the old images are gone either way.
    ++generation;
    width = 0;
    height = 0;
    if (extent.width == 0 || extent.height == 0) {
      // A minimised window: nothing to present to until it comes back.
      if (old != VK_NULL_HANDLE) vkDestroySwapchainKHR(d.device, old, nullptr);
      return;
    }
    // One image above the minimum leaves a spare while the others are held for display. A maximum
    // of 0 means no limit, so a minimum of 2 gives 3, but 2 if the maximum is 2.
    uint32_t image_count = caps.minImageCount + 1;
    if (caps.maxImageCount != 0) image_count = std::min(image_count, caps.maxImageCount);
    VkSwapchainCreateInfoKHR info{
        .sType = VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR,
        .surface = d.surface,
        .minImageCount = image_count,
        .imageFormat = format.format,
        .imageColorSpace = format.colorSpace,
        .imageExtent = extent,
        .imageArrayLayers = 1,
        .imageUsage = VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT,
        .imageSharingMode = VK_SHARING_MODE_EXCLUSIVE,
        .preTransform = caps.currentTransform,
        .compositeAlpha = VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR,
        .presentMode = VK_PRESENT_MODE_FIFO_KHR,
        .clipped = VK_TRUE,
        .oldSwapchain = old,
    };
    const VkResult created = vkCreateSwapchainKHR(d.device, &info, nullptr, &swapchain);
    // Creation retires the old swapchain even if it fails, yet does not destroy it, so it is
    // released before the result is looked at.
    if (old != VK_NULL_HANDLE) vkDestroySwapchainKHR(d.device, old, nullptr);
    if (created == VK_ERROR_SURFACE_LOST_KHR) {
      // Cleared so that lose does not destroy a handle that creation never delivered.
      swapchain = VK_NULL_HANDLE;
      lose();
      return;
    }
    check_vk(created, "vkCreateSwapchainKHR");
    // The driver may create more images than asked for, so the semaphores follow the real count.
    uint32_t count = 0;
    check_vk(vkGetSwapchainImagesKHR(d.device, swapchain, &count, nullptr), "vkGetSwapchainImagesKHR");
    images.resize(count);
    check_vk(vkGetSwapchainImagesKHR(d.device, swapchain, &count, images.data()), "vkGetSwapchainImagesKHR");
    for (uint32_t i = 0; i < count; ++i) copied.push_back(new_semaphore());
    width = extent.width;
    height = extent.height;
  }

  // Everything made directly through Vulkan is released in the body, while the device is still
  // held. The device is declared as the first member and so is let go last, after the read-back
  // buffer.
  ~SwapchainState() {
    if (!device) return;
    drain();
    DeviceInternals& d = internals();
    drop_image_semaphores();
    for (VkSemaphore semaphore : acquired) {
      if (semaphore != VK_NULL_HANDLE) vkDestroySemaphore(d.device, semaphore, nullptr);
    }
    if (swapchain != VK_NULL_HANDLE) vkDestroySwapchainKHR(d.device, swapchain, nullptr);
  }
};

// Opens the device and chooses the render target format. RGBA is preferred, and BGRA is taken only
// if the surface offers that and not RGBA, so that frames can reach the window by plain copy.
// Without a surface or a suitable format the target stays RGBA.
core::Result<Gpu, std::string> presentable_gpu_new(const DeviceOptions& options) {
  auto opened = open_device(options);
  if (auto* error = std::get_if<OpenDeviceError>(&opened)) return core::Err{open_device_error_text(*error)};
  DevicePtr device = std::get<DevicePtr>(std::move(opened));
  DeviceInternals& d = device->internals();
  TextureFormat target = TextureFormat::kRgba8Srgb;
  if (d.surface != VK_NULL_HANDLE) {
    const std::optional<VkSurfaceFormatKHR> format =
        choose_format(d.physical, d.surface, vk_format(TextureFormat::kRgba8Srgb));
    if (format && format->format == VK_FORMAT_B8G8R8A8_SRGB) target = TextureFormat::kBgra8Srgb;
  }
  return open_gpu_device(std::move(device), target);
}

core::Result<Swapchain, std::string> Swapchain::create(const Gpu& gpu, uint32_t width, uint32_t height) {
  DeviceInternals& d = gpu.device->internals();
  if (d.surface == VK_NULL_HANDLE) return core::Err(std::string("swapchain: the device has no surface"));
  VkSurfaceCapabilitiesKHR caps{};
  check_vk(vkGetPhysicalDeviceSurfaceCapabilitiesKHR(d.physical, d.surface, &caps),
           "vkGetPhysicalDeviceSurfaceCapabilitiesKHR");
  const VkImageUsageFlags needed = VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT;
  // Frames are copied onto the images, and read-back copies from them, so both usages are required
  // up front.
  if ((caps.supportedUsageFlags & needed) != needed) {
    return core::Err(std::string("swapchain: the surface's images cannot be copied to and from"));
  }
  const std::optional<VkSurfaceFormatKHR> format = choose_format(d.physical, d.surface, vk_format(gpu.color_format));
  if (!format) return core::Err(std::string("swapchain: the surface offers no 8-bit sRGB format"));
  const bool copies = format->format == vk_format(gpu.color_format);
  VkFormatProperties properties{};
  vkGetPhysicalDeviceFormatProperties(d.physical, format->format, &properties);
  // Blit support matters only when the formats differ, as equal formats use a plain copy.
  if (!copies && (properties.optimalTilingFeatures & VK_FORMAT_FEATURE_BLIT_DST_BIT) == 0) {
    return core::Err(std::string("swapchain: the surface's format cannot be copied onto"));
  }
  auto state = std::make_unique<SwapchainState>();
  state->device = gpu.device;
  state->format = *format;
  state->copies = copies;
  for (VkSemaphore& semaphore : state->acquired) semaphore = state->new_semaphore();
  // This may leave no images if the window is minimised. Creation still succeeds, and a later
  // recreate can supply them.
  state->build(width, height);
  return Swapchain(std::move(state));
}

// The move operations and destructor are defined where SwapchainState is complete, as unique_ptr
// needs to delete it. A moved-from Swapchain has no state, so its other methods must not be
// called.
Swapchain::Swapchain(std::unique_ptr<SwapchainState> state) : state_(std::move(state)) {}
Swapchain::Swapchain(Swapchain&&) noexcept = default;
Swapchain& Swapchain::operator=(Swapchain&&) noexcept = default;
Swapchain::~Swapchain() = default;

uint32_t Swapchain::width() const { return state_->width; }
uint32_t Swapchain::height() const { return state_->height; }
uint32_t Swapchain::generation() const { return state_->generation; }
bool Swapchain::lost() const { return state_->lost; }

// The drain has to precede the build, which destroys the old semaphores and swapchain at once.
void Swapchain::recreate(uint32_t width, uint32_t height) {
  state_->drain();
  state_->build(width, height);
}

// Returns true only if the frame was presented and the swapchain still fits the surface. The
// caller's commands are submitted even when there is no image to show them on.
bool Swapchain::present(std::vector<CommandBuffer> commands, const TexturePtr& color, bool read_back) {
  SwapchainState& s = *state_;
  DeviceInternals& d = s.internals();
  if (s.swapchain == VK_NULL_HANDLE) {
    (void)submit_with_semaphores(d, std::move(commands), VK_NULL_HANDLE, VK_NULL_HANDLE);
    return false;
  }
  const uint32_t slot = s.frame % kFramesInFlight;
  // The slot's semaphore is free again once the submission that waited for
  // it has run.
  wait_for_submission(d, s.acquired_serial[slot]);
  uint32_t index = 0;
  const VkResult acquired = vkAcquireNextImageKHR(d.device, s.swapchain, std::numeric_limits<uint64_t>::max(),
                                                  s.acquired[slot], VK_NULL_HANDLE, &index);
  // No image was acquired, so the semaphore will not be signalled and the commands must be
  // submitted without waiting for it. The frame counter stays put, and the next call uses the same
  // slot.
  if (acquired == VK_ERROR_OUT_OF_DATE_KHR || acquired == VK_ERROR_SURFACE_LOST_KHR) {
    (void)submit_with_semaphores(d, std::move(commands), VK_NULL_HANDLE, VK_NULL_HANDLE);
    if (acquired == VK_ERROR_SURFACE_LOST_KHR) s.lose();
    return false;
  }
  // Suboptimal is a success: the image is ours and the semaphore gets signalled, so the frame goes
  // ahead and the return value reports the misfit.
  if (acquired != VK_SUBOPTIMAL_KHR) check_vk(acquired, "vkAcquireNextImageKHR");
  if (color->width != s.width || color->height != s.height) {
    gpu_misuse("a frame presented at a size other than the swapchain's");
  }
  const VkImage image = s.images[index];

  CommandEncoder encoder(s.device);
  // The GPU may read the texture after the caller has dropped its own reference.
  encoder.keep_alive(color);
  VkCommandBuffer cb = encoder.vulkan_commands();
  transition_texture(cb, *color, kBlitSourceUse);
  // Starting from the undefined layout discards the old contents, which is fine because the copy
  // covers the whole image.
  image_barrier(cb, image, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                VK_PIPELINE_STAGE_2_ALL_TRANSFER_BIT, VK_ACCESS_2_NONE, VK_PIPELINE_STAGE_2_ALL_TRANSFER_BIT,
                VK_ACCESS_2_TRANSFER_WRITE_BIT);
  const VkImageSubresourceLayers layers{
      .aspectMask = VK_IMAGE_ASPECT_COLOR_BIT, .mipLevel = 0, .baseArrayLayer = 0, .layerCount = 1};
  const VkOffset3D far_corner{static_cast<int32_t>(s.width), static_cast<int32_t>(s.height), 1};
  VkImageBlit region{
      .srcSubresource = layers,
      .srcOffsets = {{0, 0, 0}, far_corner},
      .dstSubresource = layers,
      .dstOffsets = {{0, 0, 0}, far_corner},
  };
  // An image copy moves bytes without converting them, so it would swap red and blue between RGBA
  // and BGRA; those pairs take the blit.
  if (s.copies) {
    const VkImageCopy copy{.srcSubresource = layers,
                           .srcOffset = {0, 0, 0},
                           .dstSubresource = layers,
                           .dstOffset = {0, 0, 0},
                           .extent = {s.width, s.height, 1}};
    vkCmdCopyImage(cb, color->image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                   1, &copy);
  } else {
    // Same size, nearest texel: a copy that only reorders channels (a
    // driver converts through floats, which costs as much as a pass).
    vkCmdBlitImage(cb, color->image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, image,
                   VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region, VK_FILTER_NEAREST);
  }
  // These three track the image's state after its last command, so that the final barrier is right
  // with or without a read-back.
  VkImageLayout layout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
  VkPipelineStageFlags2 last_stage = VK_PIPELINE_STAGE_2_ALL_TRANSFER_BIT;
  VkAccessFlags2 last_access = VK_ACCESS_2_TRANSFER_WRITE_BIT;
  if (read_back) {
    const uint32_t padded_row = padded_row_bytes(s.width);
    if (!s.shot || s.shot_width != s.width || s.shot_height != s.height) {
      s.shot = create_buffer(s.device, {.label = "presented",
                                        .size = uint64_t{padded_row} * s.height,
                                        .usage = buffer_usage::kMapRead | buffer_usage::kCopyDst});
      s.shot_width = s.width;
      s.shot_height = s.height;
    }
    encoder.keep_alive(s.shot);
    // The read-back takes the swapchain image rather than the source texture, and must come before
    // presentation, when the image is handed over. Its bytes are thus in the surface's channel
    // order.
    image_barrier(cb, image, layout, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, last_stage, last_access,
                  VK_PIPELINE_STAGE_2_COPY_BIT, VK_ACCESS_2_TRANSFER_READ_BIT);
    VkBufferImageCopy copy{
        .bufferOffset = 0,
        .bufferRowLength = padded_row / 4,
        .bufferImageHeight = s.height,
        .imageSubresource = layers,
        .imageOffset = {0, 0, 0},
        .imageExtent = {s.width, s.height, 1},
    };
    vkCmdCopyImageToBuffer(cb, image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, s.shot->buffer, 1, &copy);
    record_host_read_barrier(cb, s.shot->buffer);
    layout = VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
    last_stage = VK_PIPELINE_STAGE_2_COPY_BIT;
    // The image was only read since its last barrier, so there are no writes to make available and
    // ordering by stage is enough.
    last_access = VK_ACCESS_2_NONE;
  }
  // Presentation needs no access scope of its own: the semaphore orders it.
  image_barrier(cb, image, layout, VK_IMAGE_LAYOUT_PRESENT_SRC_KHR, last_stage, last_access,
                VK_PIPELINE_STAGE_2_NONE, VK_ACCESS_2_NONE);
  // The copy goes last, after the caller's commands that draw the frame.
  commands.push_back(encoder.finish());
  // Waits for the slot's acquire semaphore and signals the image's own, which presentation waits
  // for. The serial is what the slot's next user waits on.
  s.acquired_serial[slot] = submit_with_semaphores(d, std::move(commands), s.acquired[slot], s.copied[index]);
  ++s.frame;

  VkPresentInfoKHR present{
      .sType = VK_STRUCTURE_TYPE_PRESENT_INFO_KHR,
      .waitSemaphoreCount = 1,
      .pWaitSemaphores = &s.copied[index],
      .swapchainCount = 1,
      .pSwapchains = &s.swapchain,
      .pImageIndices = &index,
  };
  const VkResult presented = vkQueuePresentKHR(d.queue, &present);
  if (presented == VK_ERROR_OUT_OF_DATE_KHR || presented == VK_SUBOPTIMAL_KHR) return false;
  if (presented == VK_ERROR_SURFACE_LOST_KHR) {
    // The frame's commands ran, its read-back included; only the window
    // did not show it.
    s.lose();
    return false;
  }
  check_vk(presented, "vkQueuePresentKHR");
  // A frame acquired as suboptimal was shown, but still reports false, as a suboptimal
  // presentation does above.
  return acquired != VK_SUBOPTIMAL_KHR;
}

// Gives the last frame presented with read_back set, which need not be the latest one shown, or
// nothing if there was none. It waits for the device first, so that the copy into the buffer has
// finished.
std::optional<Swapchain::PresentedImage> Swapchain::presented_image() {
  SwapchainState& s = *state_;
  if (!s.shot) return std::nullopt;
  wait_idle(s.device);
  std::vector<uint8_t> rgba =
      strip_row_padding(mapped_bytes(s.shot), s.shot_width, s.shot_height, padded_row_bytes(s.shot_width));
  if (swizzles_blue(s.format.format)) {
    // Swaps the first and third byte of each texel to get RGBA: 30, 20, 10, 255 becomes 10, 20,
    // 30, 255.
    for (size_t at = 0; at + 3 < rgba.size(); at += 4) std::swap(rgba[at], rgba[at + 2]);
  }
  return PresentedImage{s.shot_width, s.shot_height, std::move(rgba)};
}

}  // namespace qv7::render
