#pragma once
// Every Vulkan call the layer makes is checked; a failure is a broken
// assumption about the device and stops the program with the call's name,
// but for the driver's memory running out, which ends the program with
// "error: out of memory: GPU: <call> failed: ..." and exit code 1
// (core/out_of_memory.h).

#include <vulkan/vulkan_core.h>

#include <string_view>

namespace qv7::render {

// The VkResult's enumerator name, e.g. "VK_ERROR_DEVICE_LOST".
std::string_view vk_result_name(VkResult result);

void check_vk(VkResult result, std::string_view call);

// Stops the program: the renderer was asked for something the layer refuses.
[[noreturn]] void gpu_misuse(std::string_view message);

}  // namespace qv7::render
