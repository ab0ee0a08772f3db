/*
 * Turns a Vulkan result into either a plain return or the end of the program, with a message that
 * names the call and the result.
 */
#include "render/vk_check.h"

#include <fmt/format.h>

#include <string>

#include "core/fatal.h"
#include "core/out_of_memory.h"

namespace qv7::render {

std::string_view vk_result_name(VkResult result) {
  switch (result) {
    case VK_SUCCESS:
      return "VK_SUCCESS";
    case VK_NOT_READY:
      return "VK_NOT_READY";
    case VK_TIMEOUT:
      return "VK_TIMEOUT";
    case VK_INCOMPLETE:
      return "VK_INCOMPLETE";
    case VK_ERROR_OUT_OF_HOST_MEMORY:
      return "VK_ERROR_OUT_OF_HOST_MEMORY";
    case VK_ERROR_OUT_OF_DEVICE_MEMORY:
      return "VK_ERROR_OUT_OF_DEVICE_MEMORY";
    case VK_ERROR_INITIALIZATION_FAILED:
      return "VK_ERROR_INITIALIZATION_FAILED";
    case VK_ERROR_DEVICE_LOST:
      return "VK_ERROR_DEVICE_LOST";
    case VK_ERROR_MEMORY_MAP_FAILED:
      return "VK_ERROR_MEMORY_MAP_FAILED";
    case VK_ERROR_LAYER_NOT_PRESENT:
      return "VK_ERROR_LAYER_NOT_PRESENT";
    case VK_ERROR_EXTENSION_NOT_PRESENT:
      return "VK_ERROR_EXTENSION_NOT_PRESENT";
    case VK_ERROR_FEATURE_NOT_PRESENT:
      return "VK_ERROR_FEATURE_NOT_PRESENT";
    case VK_ERROR_INCOMPATIBLE_DRIVER:
      return "VK_ERROR_INCOMPATIBLE_DRIVER";
    case VK_ERROR_TOO_MANY_OBJECTS:
      return "VK_ERROR_TOO_MANY_OBJECTS";
    case VK_ERROR_FORMAT_NOT_SUPPORTED:
      return "VK_ERROR_FORMAT_NOT_SUPPORTED";
    case VK_ERROR_FRAGMENTED_POOL:
      return "VK_ERROR_FRAGMENTED_POOL";
    case VK_ERROR_OUT_OF_POOL_MEMORY:
      return "VK_ERROR_OUT_OF_POOL_MEMORY";
    case VK_ERROR_UNKNOWN:
      return "VK_ERROR_UNKNOWN";
    // Swapchain results such as VK_ERROR_OUT_OF_DATE_KHR land here too; check_vk prints the number
    // beside this text, which still tells them apart.
    default:
      return "unknown VkResult";
  }
}

void check_vk(VkResult result, std::string_view call) {
  // Only VK_SUCCESS passes. VK_NOT_READY, VK_TIMEOUT and VK_INCOMPLETE are not errors to Vulkan
  // but end the program here, so a caller that expects one must deal with it before checking.
  if (result == VK_SUCCESS) return;
  // A lost device in vkQueueSubmit reads "GPU: vkQueueSubmit failed: VK_ERROR_DEVICE_LOST (-4)",
  // given that name as `call`.
  const std::string what = fmt::format("GPU: {} failed: {} ({})", call, vk_result_name(result), static_cast<int>(result));
  // The driver's memory running out is the machine's state, not a broken
  // assumption: the program ends as any other run out of memory does.
  if (result == VK_ERROR_OUT_OF_HOST_MEMORY || result == VK_ERROR_OUT_OF_DEVICE_MEMORY) core::end_out_of_memory(what);
  core::fatal(what);
}

void gpu_misuse(std::string_view message) { core::fatal(fmt::format("GPU: {}", message)); }

}  // namespace qv7::render
