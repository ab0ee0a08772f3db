#pragma once
// The layer's own view of a device: Vulkan handles, the pending upload
// commands, and the submissions whose fences have not been seen signalled.
// Only the layer's sources include this.

#include <deque>
#include <memory>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "render/gpu_layer.h"

namespace qv7::render {

// A host-visible buffer that carries initial contents or a queue write to
// the GPU; freed once the upload's submission has finished.
struct StagingBuffer {
  VkBuffer buffer = VK_NULL_HANDLE;
  VkDeviceMemory memory = VK_NULL_HANDLE;
};

struct PendingSubmission {
  VkFence fence = VK_NULL_HANDLE;
  uint64_t serial = 0;  // counts submissions from 1
  std::vector<VkCommandBuffer> commands;
  std::vector<StagingBuffer> staging;
  std::vector<std::shared_ptr<const void>> keep_alive;
};

// Commands being recorded or finished but not yet submitted.
struct Recording {
  DevicePtr device;
  VkCommandBuffer commands = VK_NULL_HANDLE;
  std::vector<std::shared_ptr<const void>> keep_alive;
  uint64_t sequence = 0;
  bool submitted = false;
};

// Descriptor sets come from pools that grow: when one is full the next one
// is twice as large. A pool lives while any set allocated from it does.
class DescriptorPool {
 public:
  DescriptorPool(VkDevice device, VkDescriptorPool pool) : device_(device), pool_(pool) {}
  ~DescriptorPool();
  DescriptorPool(const DescriptorPool&) = delete;
  DescriptorPool& operator=(const DescriptorPool&) = delete;
  VkDescriptorPool handle() const { return pool_; }

 private:
  VkDevice device_;
  VkDescriptorPool pool_;
};

struct ValidationSink {
  std::function<void(std::string_view)> on_message;
};

struct DeviceInternals {
  VkInstance instance = VK_NULL_HANDLE;
  VkDebugUtilsMessengerEXT messenger = VK_NULL_HANDLE;
  PFN_vkDestroyDebugUtilsMessengerEXT destroy_messenger = nullptr;
  PFN_vkSetDebugUtilsObjectNameEXT set_object_name = nullptr;
  std::unique_ptr<ValidationSink> validation_sink;

  // The window's surface of a presentable device, else null.
  VkSurfaceKHR surface = VK_NULL_HANDLE;

  VkPhysicalDevice physical = VK_NULL_HANDLE;
  AdapterInfo adapter;
  VkPhysicalDeviceMemoryProperties memory_properties{};
  VkDevice device = VK_NULL_HANDLE;
  uint32_t queue_family = 0;
  VkQueue queue = VK_NULL_HANDLE;
  VkCommandPool command_pool = VK_NULL_HANDLE;

  std::vector<std::shared_ptr<DescriptorPool>> descriptor_pools;
  uint32_t next_pool_sets = 0;

  // Uploads recorded since the last submission; they run first in the next.
  VkCommandBuffer upload = VK_NULL_HANDLE;
  std::vector<StagingBuffer> upload_staging;
  std::vector<std::shared_ptr<const void>> upload_keep_alive;
  // Buffers the uploads copy into: a second copy into one of them waits
  // for the first, so that writes land in call order.
  std::unordered_set<VkBuffer> upload_written;

  std::deque<PendingSubmission> pending;
  uint64_t last_serial = 0;

  GpuActivity activity;

  uint64_t next_encoder_sequence = 0;
  uint64_t next_submit_sequence = 0;
  bool encoder_open = false;
};

// Submits like Queue::submit; the submission waits for `wait` (when not
// null) before its transfers and signals `signal` (when not null) once done.
// Gives the submission's serial (0 when there was nothing to submit).
uint64_t submit_with_semaphores(DeviceInternals& d, std::vector<CommandBuffer> buffers,
                                VkSemaphore wait, VkSemaphore signal);

// Blocks until the submission of that serial, and every earlier one, has
// finished, and releases what they held.
void wait_for_submission(DeviceInternals& d, uint64_t serial);

// Gives a Vulkan object a debug name, shown in validation messages.
void name_object(DeviceInternals& d, VkObjectType type, uint64_t handle, std::string_view label);

// First memory type allowed by `type_bits` that has all of `required`,
// preferring one that also has `preferred`.
uint32_t find_memory_type(const DeviceInternals& d, uint32_t type_bits,
                          VkMemoryPropertyFlags required, VkMemoryPropertyFlags preferred);

// Memory of the type find_memory_type chooses, with that type's properties.
struct DeviceMemory {
  VkDeviceMemory memory = VK_NULL_HANDLE;
  VkMemoryPropertyFlags properties = 0;
};
DeviceMemory allocate_memory(DeviceInternals& d, VkMemoryRequirements requirements,
                             VkMemoryPropertyFlags required, VkMemoryPropertyFlags preferred);

// A host-visible staging buffer holding `bytes`, to be freed with the next
// submission's completion.
StagingBuffer make_staging_buffer(DeviceInternals& d, std::span<const std::byte> bytes);

// The command buffer collecting uploads, begun on first use.
VkCommandBuffer upload_commands(DeviceInternals& d);

VkCommandBuffer allocate_command_buffer(DeviceInternals& d);

VkFormat vk_format(TextureFormat format);

// Records a barrier that makes the texture ready for `next` after its
// last recorded use, and remembers `next` as its last use.
void transition_texture(VkCommandBuffer commands, Texture& texture, const TextureUse& next);
// The barrier between two uses of a whole single-level image (a texture or
// a swapchain image), with its layout change.
void record_image_barrier(VkCommandBuffer commands, VkImage image, VkImageAspectFlags aspect,
                          const TextureUse& from, const TextureUse& to);
// Makes what a copy wrote into `buffer` visible to the host's reads.
void record_host_read_barrier(VkCommandBuffer commands, VkBuffer buffer);

}  // namespace qv7::render
