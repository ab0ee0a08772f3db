// Instance, adapter choice, device and queue: opening the GPU, the upload
// command buffer, submissions and their completion.

#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "render/gpu_internals.h"
#include "render/vk_check.h"

namespace qv7::render {
namespace {

// Brings up Vulkan, picks an adapter and sends all work through one queue. open_device fills a
// DeviceInternals step by step and hands it to a Device early, so that the destructor cleans up
// after a later failure. Queue writes gather in one upload command buffer, which submit_all puts
// ahead of the recorded buffers. Each submission carries a fence, a serial and what it uses, and
// waits in d.pending, oldest first, until its fence has signalled and it is retired. No lock
// guards this state, so calls on one device must not overlap.
constexpr const char* kValidationLayer = "VK_LAYER_KHRONOS_validation";
constexpr uint32_t kRequiredApiVersion = VK_API_VERSION_1_3;

VKAPI_ATTR VkBool32 VKAPI_CALL on_debug_message(VkDebugUtilsMessageSeverityFlagBitsEXT,
                                                VkDebugUtilsMessageTypeFlagsEXT,
                                                const VkDebugUtilsMessengerCallbackDataEXT* data,
                                                void* user) {
  auto* sink = static_cast<ValidationSink*>(user);
  // The sink may have no callback set, in which case messages are dropped.
  if (sink != nullptr && sink->on_message && data != nullptr && data->pMessage != nullptr) {
    sink->on_message(data->pMessage);
  }
  // VK_FALSE lets the Vulkan call that raised the message carry on; VK_TRUE would ask for it to be
  // aborted.
  return VK_FALSE;
}

// open_device uses this twice, for the messenger chained to instance creation and for the lasting
// one. The sink must outlive both, so DeviceInternals holds it, and that goes only after ~Device
// has destroyed the instance.
VkDebugUtilsMessengerCreateInfoEXT messenger_info(ValidationSink* sink) {
  return VkDebugUtilsMessengerCreateInfoEXT{
      .sType = VK_STRUCTURE_TYPE_DEBUG_UTILS_MESSENGER_CREATE_INFO_EXT,
      .messageSeverity = VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT |
                         VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT,
      .messageType = VK_DEBUG_UTILS_MESSAGE_TYPE_GENERAL_BIT_EXT |
                     VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT |
                     VK_DEBUG_UTILS_MESSAGE_TYPE_PERFORMANCE_BIT_EXT,
      .pfnUserCallback = on_debug_message,
      .pUserData = sink,
  };
}

// The first call gets the count and the second fills the list. Any result but success counts as
// not installed, even VK_INCOMPLETE, which appears when the list has grown between the calls.
bool validation_layer_installed() {
  uint32_t count = 0;
  if (vkEnumerateInstanceLayerProperties(&count, nullptr) != VK_SUCCESS) return false;
  std::vector<VkLayerProperties> layers(count);
  if (vkEnumerateInstanceLayerProperties(&count, layers.data()) != VK_SUCCESS) return false;
  return std::any_of(layers.begin(), layers.end(), [](const VkLayerProperties& layer) {
    return std::strcmp(layer.layerName, kValidationLayer) == 0;
  });
}

// Mesa's device-selection layer reorders adapters (we rank them ourselves)
// and, without a desktop session, prints complaints about XDG_RUNTIME_DIR
// into the program's output. Leave it on only when the user asked it for a
// particular device. The loader reads the variable when an instance is
// made, by which time the window system or an earlier device may have
// threads that read the environment, and changing it under them is
// undefined behaviour: so it is set as the process starts, before main,
// while it has a single thread.
[[maybe_unused]] const bool device_selection_layer_quieted = [] {
  // The final 0 tells setenv not to overwrite, so a NODEVICE_SELECT that is already in the
  // environment keeps its value.
  if (std::getenv("MESA_VK_DEVICE_SELECT") == nullptr) setenv("NODEVICE_SELECT", "1", 0);
  return true;
}();

// What usable_candidate found out about an adapter and open_device needs after the choice, so that
// nothing is queried twice.
struct Candidate {
  VkPhysicalDevice physical = VK_NULL_HANDLE;
  AdapterInfo info;
  uint32_t queue_family = 0;
  bool robust_buffer_access = false;
};

bool has_device_extension(VkPhysicalDevice physical, const char* name) {
  uint32_t count = 0;
  // A failed query counts as a missing extension and rules the adapter out instead of stopping the
  // search.
  if (vkEnumerateDeviceExtensionProperties(physical, nullptr, &count, nullptr) != VK_SUCCESS) return false;
  std::vector<VkExtensionProperties> extensions(count);
  if (vkEnumerateDeviceExtensionProperties(physical, nullptr, &count, extensions.data()) != VK_SUCCESS) {
    return false;
  }
  return std::any_of(extensions.begin(), extensions.end(), [name](const VkExtensionProperties& extension) {
    return std::strcmp(extension.extensionName, name) == 0;
  });
}

bool family_presents(VkPhysicalDevice physical, uint32_t family, VkSurfaceKHR surface) {
  // Without a surface nothing has to be presented, so any family will do.
  if (surface == VK_NULL_HANDLE) return true;
  VkBool32 supported = VK_FALSE;
  if (vkGetPhysicalDeviceSurfaceSupportKHR(physical, family, surface, &supported) != VK_SUCCESS) return false;
  return supported == VK_TRUE;
}

// An adapter is usable when it speaks Vulkan 1.3 (dynamic rendering and
// synchronization2 are part of it) and has a graphics queue; with a
// surface, that queue must also present to it, through VK_KHR_swapchain.
std::optional<Candidate> usable_candidate(VkPhysicalDevice physical, VkSurfaceKHR surface) {
  VkPhysicalDeviceProperties properties{};
  vkGetPhysicalDeviceProperties(physical, &properties);
  // Older adapters leave before the query below, whose chained structure belongs to Vulkan 1.3.
  if (properties.apiVersion < kRequiredApiVersion) return std::nullopt;

  VkPhysicalDeviceVulkan13Features features13{
      .sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_FEATURES};
  VkPhysicalDeviceFeatures2 features{.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2,
                                     .pNext = &features13};
  // Fills both structures through pNext: features13 for the checks that follow, and features for
  // robustBufferAccess, which is wanted but not required.
  vkGetPhysicalDeviceFeatures2(physical, &features);
  if (!features13.dynamicRendering || !features13.synchronization2) return std::nullopt;
  if (properties.limits.maxImageDimension2D < kMaxTextureSide) return std::nullopt;
  // Other code checks offsets and sizes against the renderer's constants and not the adapter's
  // limits, so the adapter has to meet those constants. If the constant is 256, an adapter that
  // needs 64 is fine, since every multiple of 256 is also a multiple of 64.
  if (properties.limits.minUniformBufferOffsetAlignment > kUniformOffsetAlignment ||
      properties.limits.maxUniformBufferRange < kMaxUniformBindingSize) {
    return std::nullopt;
  }

  uint32_t family_count = 0;
  vkGetPhysicalDeviceQueueFamilyProperties(physical, &family_count, nullptr);
  std::vector<VkQueueFamilyProperties> families(family_count);
  vkGetPhysicalDeviceQueueFamilyProperties(physical, &family_count, families.data());
  if (surface != VK_NULL_HANDLE && !has_device_extension(physical, VK_KHR_SWAPCHAIN_EXTENSION_NAME)) {
    return std::nullopt;
  }
  // Takes the first family that has a queue, does graphics and can present. That one family serves
  // drawing, copies and presenting alike, so resources never have to change owner between
  // families.
  for (uint32_t i = 0; i < family_count; ++i) {
    if ((families[i].queueFlags & VK_QUEUE_GRAPHICS_BIT) == 0 || families[i].queueCount == 0 ||
        !family_presents(physical, i, surface)) {
      continue;
    }
    Candidate candidate{
        .physical = physical,
        .info = {.name = properties.deviceName, .type = properties.deviceType},
        .queue_family = i,
        .robust_buffer_access = features.features.robustBufferAccess == VK_TRUE,
    };
    return candidate;
  }
  return std::nullopt;
}

// Frees the Vulkan objects that belong to this submission alone. The caller must have seen the
// fence signal, or the GPU might still be using them. The keep_alive list is left to the
// submission's own destructor.
void retire(DeviceInternals& d, PendingSubmission& submission) {
  vkDestroyFence(d.device, submission.fence, nullptr);
  if (!submission.commands.empty()) {
    vkFreeCommandBuffers(d.device, d.command_pool,
                         static_cast<uint32_t>(submission.commands.size()),
                         submission.commands.data());
  }
  for (const StagingBuffer& staging : submission.staging) {
    vkDestroyBuffer(d.device, staging.buffer, nullptr);
    vkFreeMemory(d.device, staging.memory, nullptr);
  }
}

// Retires finished submissions from the front; with `block`, waits for all.
void retire_submissions(DeviceInternals& d, bool block) {
  while (!d.pending.empty()) {
    PendingSubmission& front = d.pending.front();
    VkResult status = block ? vkWaitForFences(d.device, 1, &front.fence, VK_TRUE,
                                              std::numeric_limits<uint64_t>::max())
                            : vkGetFenceStatus(d.device, front.fence);
    // Only the vkGetFenceStatus path gives this result. The loop stops at the first unfinished
    // submission, even if a later one were done, so submissions leave strictly in order of serial.
    if (status == VK_NOT_READY) return;
    check_vk(status, block ? "vkWaitForFences" : "vkGetFenceStatus");
    PendingSubmission done = std::move(front);
    d.pending.pop_front();
    retire(d, done);
    // The resources it kept alive go last, once the deque no longer holds
    // them: their destructors may release further Vulkan objects.
  }
}

// Sends the pending uploads and the given buffers as one submission. Returns its serial for
// wait_for_submission, or 0 if there was nothing to send.
uint64_t submit_all(DeviceInternals& d, std::vector<CommandBuffer> buffers,
                    VkSemaphore wait = VK_NULL_HANDLE, VkSemaphore signal = VK_NULL_HANDLE) {
  // Only polls and does not wait; it frees what finished submissions held before another one is
  // added.
  retire_submissions(d, false);
  PendingSubmission submission;
  if (d.upload != VK_NULL_HANDLE) {
    // Whatever the uploads wrote is visible to every later command.
    VkMemoryBarrier2 barrier{
        .sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER_2,
        .srcStageMask = VK_PIPELINE_STAGE_2_ALL_TRANSFER_BIT,
        .srcAccessMask = VK_ACCESS_2_TRANSFER_WRITE_BIT,
        .dstStageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT,
        .dstAccessMask = VK_ACCESS_2_MEMORY_READ_BIT | VK_ACCESS_2_MEMORY_WRITE_BIT,
    };
    VkDependencyInfo dependency{.sType = VK_STRUCTURE_TYPE_DEPENDENCY_INFO,
                                .memoryBarrierCount = 1,
                                .pMemoryBarriers = &barrier};
    vkCmdPipelineBarrier2(d.upload, &dependency);
    check_vk(vkEndCommandBuffer(d.upload), "vkEndCommandBuffer");
    // The uploads go first, so all queue writes made before this submission take effect ahead of
    // every draw in it, even a draw that was recorded before the write.
    submission.commands.push_back(d.upload);
    // From here the submission owns the staging buffers, and retire frees them once the GPU has
    // read them.
    submission.staging = std::move(d.upload_staging);
    submission.keep_alive = std::move(d.upload_keep_alive);
    // A null handle makes upload_commands begin a new buffer at the next queue write. The
    // containers are cleared as well, because a moved-from one is not certain to be empty.
    d.upload = VK_NULL_HANDLE;
    d.upload_staging.clear();
    d.upload_keep_alive.clear();
    d.upload_written.clear();
  }
  for (CommandBuffer& buffer : buffers) {
    Recording* recording = buffer.recording.get();
    // The recording is null when the CommandBuffer was moved from.
    if (recording == nullptr || recording->submitted) gpu_misuse("command buffer submitted twice");
    // Barriers were recorded on the assumption that earlier recordings had run, so in another
    // order they would start from the wrong image layouts.
    if (recording->sequence != d.next_submit_sequence) {
      gpu_misuse("command buffers must be submitted in the order they were recorded");
    }
    ++d.next_submit_sequence;
    submission.commands.push_back(recording->commands);
    for (auto& kept : recording->keep_alive) submission.keep_alive.push_back(std::move(kept));
    recording->keep_alive.clear();
    // The submission now has the command buffer and retire frees it; the flag below lets the
    // CommandBuffer's destructor pass.
    recording->commands = VK_NULL_HANDLE;
    recording->submitted = true;
  }
  if (submission.commands.empty()) {
    // With nothing submitted, the semaphores would be neither waited on nor signalled, and whoever
    // counts on the signal would hang.
    if (wait != VK_NULL_HANDLE || signal != VK_NULL_HANDLE) gpu_misuse("a semaphore on an empty submission");
    // Real serials start at 1 because the counter is raised before use, so waiting for 0 finds
    // nothing to wait for.
    return 0;
  }

  VkFenceCreateInfo fence_info{.sType = VK_STRUCTURE_TYPE_FENCE_CREATE_INFO};
  check_vk(vkCreateFence(d.device, &fence_info, nullptr, &submission.fence), "vkCreateFence");
  // A swapchain image is only written by transfers (the copy onto it), so
  // the drawing before them need not wait for the image to be acquired.
  const VkPipelineStageFlags wait_stage = VK_PIPELINE_STAGE_TRANSFER_BIT;
  // Where a semaphore is null its count is 0, and Vulkan then ignores the pointer beside it.
  VkSubmitInfo submit{
      .sType = VK_STRUCTURE_TYPE_SUBMIT_INFO,
      .waitSemaphoreCount = wait != VK_NULL_HANDLE ? 1u : 0u,
      .pWaitSemaphores = &wait,
      .pWaitDstStageMask = &wait_stage,
      .commandBufferCount = static_cast<uint32_t>(submission.commands.size()),
      .pCommandBuffers = submission.commands.data(),
      .signalSemaphoreCount = signal != VK_NULL_HANDLE ? 1u : 0u,
      .pSignalSemaphores = &signal,
  };
  VkResult result = vkQueueSubmit(d.queue, 1, &submit, submission.fence);
  if (result != VK_SUCCESS) {
    // The queue did not take the fence and it is not in d.pending, where retire would destroy it,
    // so it goes here.
    vkDestroyFence(d.device, submission.fence, nullptr);
    check_vk(result, "vkQueueSubmit");
  }
  submission.serial = ++d.last_serial;
  d.pending.push_back(std::move(submission));
  return d.last_serial;
}

}  // namespace

// Lower is better: an integrated GPU (1) is preferred to a software device (3). Types not named
// here come last.
int adapter_rank(VkPhysicalDeviceType type) {
  switch (type) {
    case VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU:
      return 0;
    case VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU:
      return 1;
    case VK_PHYSICAL_DEVICE_TYPE_VIRTUAL_GPU:
      return 2;
    case VK_PHYSICAL_DEVICE_TYPE_CPU:
      return 3;
    default:
      return 4;
  }
}

// Runs once the device's list and every bind group allocated from the pool have let go of it.
DescriptorPool::~DescriptorPool() { vkDestroyDescriptorPool(device_, pool_, nullptr); }

Device::Device(std::unique_ptr<DeviceInternals> internals) : internals_(std::move(internals)) {}

// The order matters: wait for the GPU, free what was made from the device, then the device itself,
// then the surface and messenger, and the instance last. The handles are tested because
// open_device can give up halfway and leave later ones null.
Device::~Device() {
  DeviceInternals& d = *internals_;
  if (d.device != VK_NULL_HANDLE) {
    vkDeviceWaitIdle(d.device);
    retire_submissions(d, true);
    // Staging buffers of writes that were never submitted belong to no submission, so retire has
    // not freed them.
    for (const StagingBuffer& staging : d.upload_staging) {
      vkDestroyBuffer(d.device, staging.buffer, nullptr);
      vkFreeMemory(d.device, staging.memory, nullptr);
    }
    d.upload_staging.clear();
    d.upload_keep_alive.clear();
    // Bind groups hold the device, so none is left by now, and this drops the last share of each
    // pool while the VkDevice still exists.
    d.descriptor_pools.clear();
    // Also frees the command buffers still allocated from the pool, such as an upload that was
    // never submitted.
    if (d.command_pool != VK_NULL_HANDLE) vkDestroyCommandPool(d.device, d.command_pool, nullptr);
    vkDestroyDevice(d.device, nullptr);
  }
  // The surface came from the caller's make_surface, but the Device owns it, and Vulkan requires
  // it to go before the instance.
  if (d.surface != VK_NULL_HANDLE) vkDestroySurfaceKHR(d.instance, d.surface, nullptr);
  if (d.messenger != VK_NULL_HANDLE && d.destroy_messenger != nullptr) {
    d.destroy_messenger(d.instance, d.messenger, nullptr);
  }
  if (d.instance != VK_NULL_HANDLE) vkDestroyInstance(d.instance, nullptr);
}

const AdapterInfo& Device::adapter() const { return internals_->adapter; }
VkDevice Device::handle() const { return internals_->device; }

// Failures that depend on the user's machine come back as an OpenDeviceError, whose stage tells
// whether the adapter, presenting or device creation was the trouble. Other Vulkan errors go to
// check_vk.
std::variant<DevicePtr, OpenDeviceError> open_device(const DeviceOptions& options) {
  using Stage = OpenDeviceError::Stage;
  auto d = std::make_unique<DeviceInternals>();

  // Asked beforehand so that the message can name the layer; vkCreateInstance would only return an
  // error code.
  if (options.validation && !validation_layer_installed()) {
    return OpenDeviceError{Stage::kAdapter,
                           fmt::format("the layer {} is not installed", kValidationLayer)};
  }
  // Made even without validation, because messenger_info is called with its address either way.
  d->validation_sink =
      std::make_unique<ValidationSink>(ValidationSink{options.on_validation_message});

  VkApplicationInfo app{
      .sType = VK_STRUCTURE_TYPE_APPLICATION_INFO,
      .pApplicationName = "qv7",
      .applicationVersion = 1,
      .pEngineName = "qv7",
      .engineVersion = 1,
      .apiVersion = kRequiredApiVersion,
  };
  std::vector<const char*> layers;
  std::vector<const char*> extensions;
  // Adds checks of barriers between commands, which the layer does not run by default.
  VkValidationFeatureEnableEXT enabled_checks[] = {
      VK_VALIDATION_FEATURE_ENABLE_SYNCHRONIZATION_VALIDATION_EXT};
  VkValidationFeaturesEXT validation_features{
      .sType = VK_STRUCTURE_TYPE_VALIDATION_FEATURES_EXT,
      .enabledValidationFeatureCount = 1,
      .pEnabledValidationFeatures = enabled_checks,
  };
  VkDebugUtilsMessengerCreateInfoEXT messenger = messenger_info(d->validation_sink.get());
  VkInstanceCreateInfo instance_info{
      .sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO,
      .pApplicationInfo = &app,
  };
  if (options.validation) {
    layers.push_back(kValidationLayer);
    extensions.push_back(VK_EXT_DEBUG_UTILS_EXTENSION_NAME);
    // Messages about creating and destroying the instance itself arrive
    // through the chained messenger.
    messenger.pNext = &validation_features;
    instance_info.pNext = &messenger;
  }
  // Only pointers are stored, so the strings in options must stay unchanged until vkCreateInstance
  // returns.
  for (const std::string& name : options.surface_extensions) extensions.push_back(name.c_str());
  instance_info.enabledLayerCount = static_cast<uint32_t>(layers.size());
  instance_info.ppEnabledLayerNames = layers.data();
  instance_info.enabledExtensionCount = static_cast<uint32_t>(extensions.size());
  instance_info.ppEnabledExtensionNames = extensions.data();

  VkResult result = vkCreateInstance(&instance_info, nullptr, &d->instance);
  // Kept apart from other failures because this is what the loader returns when it finds no usable
  // driver, which gets a plainer message.
  if (result == VK_ERROR_INCOMPATIBLE_DRIVER) {
    d->instance = VK_NULL_HANDLE;
    return OpenDeviceError{Stage::kAdapter, "no Vulkan driver was found"};
  }
  if (result != VK_SUCCESS) {
    d->instance = VK_NULL_HANDLE;
    return OpenDeviceError{
        Stage::kAdapter,
        fmt::format("the Vulkan instance could not be created ({})", vk_result_name(result))};
  }
  // From here on the Device owns what has been created, whatever happens.
  auto device = std::make_shared<Device>(std::move(d));
  // d is null after the move; di is the same object, now reached through the Device.
  DeviceInternals& di = device->internals();

  if (options.validation) {
    // Functions of this extension have to be looked up by name and may come back null, so the
    // destructor and name_object test the pointers before they call them.
    auto create_messenger = reinterpret_cast<PFN_vkCreateDebugUtilsMessengerEXT>(
        vkGetInstanceProcAddr(di.instance, "vkCreateDebugUtilsMessengerEXT"));
    di.destroy_messenger = reinterpret_cast<PFN_vkDestroyDebugUtilsMessengerEXT>(
        vkGetInstanceProcAddr(di.instance, "vkDestroyDebugUtilsMessengerEXT"));
    di.set_object_name = reinterpret_cast<PFN_vkSetDebugUtilsObjectNameEXT>(
        vkGetInstanceProcAddr(di.instance, "vkSetDebugUtilsObjectNameEXT"));
    // A messenger is made only if it can also be destroyed.
    if (create_messenger != nullptr && di.destroy_messenger != nullptr) {
      VkDebugUtilsMessengerCreateInfoEXT info = messenger_info(di.validation_sink.get());
      check_vk(create_messenger(di.instance, &info, nullptr, &di.messenger),
               "vkCreateDebugUtilsMessengerEXT");
    }
  }

  // The surface comes before the choice of adapter, because whether a queue family can present
  // depends on it.
  if (options.make_surface) {
    di.surface = options.make_surface(di.instance);
    if (di.surface == VK_NULL_HANDLE) {
      return OpenDeviceError{Stage::kPresent, "the window's Vulkan surface could not be made"};
    }
  }

  uint32_t count = 0;
  result = vkEnumeratePhysicalDevices(di.instance, &count, nullptr);
  if (result != VK_SUCCESS && result != VK_INCOMPLETE) {
    return OpenDeviceError{
        Stage::kAdapter, fmt::format("adapters could not be listed ({})", vk_result_name(result))};
  }
  std::vector<VkPhysicalDevice> physicals(count);
  result = vkEnumeratePhysicalDevices(di.instance, &count, physicals.data());
  // VK_INCOMPLETE is accepted: some adapters are missing from the list, but those in it can be
  // used.
  if (result != VK_SUCCESS && result != VK_INCOMPLETE) {
    return OpenDeviceError{
        Stage::kAdapter, fmt::format("adapters could not be listed ({})", vk_result_name(result))};
  }
  // The second call may return fewer adapters than the first counted. If 3 were counted and 2
  // filled in, this drops the null handle at the end.
  physicals.resize(count);
  if (physicals.empty()) return OpenDeviceError{Stage::kAdapter, "no adapters were found"};

  std::optional<Candidate> best;
  for (VkPhysicalDevice physical : physicals) {
    std::optional<Candidate> candidate = usable_candidate(physical, di.surface);
    if (!candidate) continue;
    // Strictly lower, so the first adapter listed wins a tie: for an integrated GPU and then two
    // discrete ones, the first discrete one is kept.
    if (!best || adapter_rank(candidate->info.type) < adapter_rank(best->info.type)) {
      best = std::move(candidate);
    }
  }
  // usable_candidate gives no reason for turning an adapter down, so the stage depends on whether
  // a surface was asked for.
  if (!best && di.surface != VK_NULL_HANDLE) {
    return OpenDeviceError{Stage::kPresent,
                           "no adapter offers Vulkan 1.3 and a graphics queue that can present to the window"};
  }
  if (!best) {
    return OpenDeviceError{
        Stage::kAdapter,
        "no adapter offers Vulkan 1.3, a graphics queue and the renderer's limits"};
  }

  di.physical = best->physical;
  di.adapter = best->info;
  di.queue_family = best->queue_family;
  // Kept for find_memory_type, which then need not ask the driver at every allocation.
  vkGetPhysicalDeviceMemoryProperties(di.physical, &di.memory_properties);

  float priority = 1.0f;
  VkDeviceQueueCreateInfo queue_info{
      .sType = VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO,
      .queueFamilyIndex = di.queue_family,
      .queueCount = 1,
      .pQueuePriorities = &priority,
  };
  // Support alone is not enough: the features that usable_candidate checked must also be enabled
  // here before they may be used.
  VkPhysicalDeviceVulkan13Features features13{
      .sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_FEATURES,
      .synchronization2 = VK_TRUE,
      .dynamicRendering = VK_TRUE,
  };
  // Robust access keeps an out-of-range vertex index in package data from
  // reading outside its buffer.
  VkPhysicalDeviceFeatures2 features{
      .sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2,
      .pNext = &features13,
      .features = {.robustBufferAccess = best->robust_buffer_access ? VK_TRUE : VK_FALSE},
  };
  // Enabled only with a surface, the one case in which usable_candidate made sure that the adapter
  // has it. Otherwise the count of 0 leaves the name unread.
  const char* swapchain_extension = VK_KHR_SWAPCHAIN_EXTENSION_NAME;
  VkDeviceCreateInfo device_info{
      .sType = VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO,
      .pNext = &features,
      .queueCreateInfoCount = 1,
      .pQueueCreateInfos = &queue_info,
      .enabledExtensionCount = di.surface != VK_NULL_HANDLE ? 1u : 0u,
      .ppEnabledExtensionNames = &swapchain_extension,
  };
  result = vkCreateDevice(di.physical, &device_info, nullptr, &di.device);
  if (result != VK_SUCCESS) {
    // A null device makes ~Device skip everything that belongs to it and clean up only the
    // surface, messenger and instance.
    di.device = VK_NULL_HANDLE;
    return OpenDeviceError{Stage::kDevice, fmt::format("the device could not be created ({})",
                                                       vk_result_name(result))};
  }
  vkGetDeviceQueue(di.device, di.queue_family, 0, &di.queue);

  // The transient flag suits buffers that are recorded once and soon freed. They cannot be reset
  // one by one, as the pool lacks the flag for that; retire frees them instead.
  VkCommandPoolCreateInfo pool_info{
      .sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO,
      .flags = VK_COMMAND_POOL_CREATE_TRANSIENT_BIT,
      .queueFamilyIndex = di.queue_family,
  };
  check_vk(vkCreateCommandPool(di.device, &pool_info, nullptr, &di.command_pool),
           "vkCreateCommandPool");
  return device;
}

void name_object(DeviceInternals& d, VkObjectType type, uint64_t handle, std::string_view label) {
  if (d.set_object_name == nullptr || label.empty()) return;
  // A string_view need not end in a null character, which pObjectName requires, so the label is
  // copied.
  std::string name(label);
  VkDebugUtilsObjectNameInfoEXT info{
      .sType = VK_STRUCTURE_TYPE_DEBUG_UTILS_OBJECT_NAME_INFO_EXT,
      .objectType = type,
      .objectHandle = handle,
      .pObjectName = name.c_str(),
  };
  check_vk(d.set_object_name(d.device, &info), "vkSetDebugUtilsObjectNameEXT");
}

uint32_t find_memory_type(const DeviceInternals& d, uint32_t type_bits,
                          VkMemoryPropertyFlags required, VkMemoryPropertyFlags preferred) {
  const VkPhysicalDeviceMemoryProperties& props = d.memory_properties;
  // The first round looks for a type with the preferred properties as well, the second is content
  // with the required ones, so a preference never causes a failure.
  for (VkMemoryPropertyFlags wanted : {required | preferred, required}) {
    for (uint32_t i = 0; i < props.memoryTypeCount; ++i) {
      // Bit i of type_bits says whether the resource may use memory type i: 0b0110 skips type 0
      // and tries 1 and 2.
      if ((type_bits & (1u << i)) == 0) continue;
      if ((props.memoryTypes[i].propertyFlags & wanted) == wanted) return i;
    }
  }
  gpu_misuse(fmt::format("no memory type has the properties {:#x}", required));
}

DeviceMemory allocate_memory(DeviceInternals& d, VkMemoryRequirements requirements,
                             VkMemoryPropertyFlags required, VkMemoryPropertyFlags preferred) {
  VkMemoryAllocateInfo info{
      .sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO,
      .allocationSize = requirements.size,
      .memoryTypeIndex = find_memory_type(d, requirements.memoryTypeBits, required, preferred),
  };
  DeviceMemory allocated;
  check_vk(vkAllocateMemory(d.device, &info, nullptr, &allocated.memory), "vkAllocateMemory");
  // Reports what the chosen type really offers, since the caller cannot know whether its
  // preference was met.
  allocated.properties = d.memory_properties.memoryTypes[info.memoryTypeIndex].propertyFlags;
  return allocated;
}

// Copies the bytes at once, so the caller may reuse them on return. They must not be empty,
// because Vulkan has no buffers of size 0; write_buffer returns early in that case.
StagingBuffer make_staging_buffer(DeviceInternals& d, std::span<const std::byte> bytes) {
  StagingBuffer staging;
  VkBufferCreateInfo info{
      .sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO,
      .size = bytes.size(),
      .usage = VK_BUFFER_USAGE_TRANSFER_SRC_BIT,
      .sharingMode = VK_SHARING_MODE_EXCLUSIVE,
  };
  check_vk(vkCreateBuffer(d.device, &info, nullptr, &staging.buffer), "vkCreateBuffer");
  VkMemoryRequirements requirements;
  vkGetBufferMemoryRequirements(d.device, staging.buffer, &requirements);
  // Coherent memory needs no flush after the memcpy.
  staging.memory =
      allocate_memory(d, requirements,
                      VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT, 0)
          .memory;
  check_vk(vkBindBufferMemory(d.device, staging.buffer, staging.memory, 0), "vkBindBufferMemory");
  void* mapped = nullptr;
  check_vk(vkMapMemory(d.device, staging.memory, 0, VK_WHOLE_SIZE, 0, &mapped), "vkMapMemory");
  std::memcpy(mapped, bytes.data(), bytes.size());
  vkUnmapMemory(d.device, staging.memory);
  // The list owns the buffer and its memory; the returned value only repeats the handles and must
  // not be freed by the caller.
  d.upload_staging.push_back(staging);
  return staging;
}

// The buffer comes back already recording. finish ends those of encoders and submit_all ends the
// upload buffer; each is submitted once and then freed by retire.
VkCommandBuffer allocate_command_buffer(DeviceInternals& d) {
  VkCommandBufferAllocateInfo info{
      .sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO,
      .commandPool = d.command_pool,
      .level = VK_COMMAND_BUFFER_LEVEL_PRIMARY,
      .commandBufferCount = 1,
  };
  VkCommandBuffer commands = VK_NULL_HANDLE;
  check_vk(vkAllocateCommandBuffers(d.device, &info, &commands), "vkAllocateCommandBuffers");
  VkCommandBufferBeginInfo begin{
      .sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO,
      .flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT,
  };
  check_vk(vkBeginCommandBuffer(commands, &begin), "vkBeginCommandBuffer");
  return commands;
}

namespace {

// Transfer writes recorded after this wait for `stages` and their `writes`.
void wait_before_transfer_writes(VkCommandBuffer commands, VkPipelineStageFlags2 stages, VkAccessFlags2 writes) {
  // Only writes are named as source access: reads that have to finish first need just the wait on
  // their stage.
  VkMemoryBarrier2 barrier{
      .sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER_2,
      .srcStageMask = stages,
      .srcAccessMask = writes,
      .dstStageMask = VK_PIPELINE_STAGE_2_ALL_TRANSFER_BIT,
      .dstAccessMask = VK_ACCESS_2_TRANSFER_WRITE_BIT,
  };
  VkDependencyInfo dependency{.sType = VK_STRUCTURE_TYPE_DEPENDENCY_INFO,
                              .memoryBarrierCount = 1,
                              .pMemoryBarriers = &barrier};
  vkCmdPipelineBarrier2(commands, &dependency);
}

}  // namespace

VkCommandBuffer upload_commands(DeviceInternals& d) {
  // All queue writes up to the next submission share one command buffer.
  if (d.upload != VK_NULL_HANDLE) return d.upload;
  d.upload = allocate_command_buffer(d);
  // Earlier submissions may still read what the uploads overwrite.
  wait_before_transfer_writes(d.upload, VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT, VK_ACCESS_2_MEMORY_WRITE_BIT);
  return d.upload;
}

// Copies the data into a staging buffer and records a transfer from there. The GPU sees nothing of
// it until the next submission, or until wait_idle sends it.
void Queue::write_buffer(const BufferPtr& buffer, uint64_t offset,
                         std::span<const std::byte> data) const {
  if (data.empty()) return;
  if ((buffer->usage & buffer_usage::kCopyDst) == 0) {
    gpu_misuse("queue write into a buffer without copy-destination usage");
  }
  // Testing the offset first keeps the subtraction from wrapping, and nothing is added that could
  // overflow. At offset 252 of a 256-byte buffer, 4 bytes fit and 8 are refused.
  if (offset > buffer->size || data.size() > buffer->size - offset) {
    gpu_misuse(fmt::format("queue write of {} bytes at offset {} past the end of a {}-byte buffer",
                           data.size(), offset, buffer->size));
  }
  if (offset % 4 != 0 || data.size() % 4 != 0) {
    gpu_misuse("queue writes must start and end on multiples of 4 bytes");
  }
  DeviceInternals& d = device_->internals();
  ++d.activity.queue_writes;
  d.activity.queue_write_bytes += data.size();
  StagingBuffer staging = make_staging_buffer(d, data);
  VkCommandBuffer commands = upload_commands(d);
  // insert reports false when the buffer is already in the set. Without a barrier the two copies
  // could run in either order and the older data might win. The first write to a buffer is covered
  // by the barrier from upload_commands.
  if (!d.upload_written.insert(buffer->buffer).second) {
    // The same buffer was written earlier in these uploads.
    wait_before_transfer_writes(commands, VK_PIPELINE_STAGE_2_ALL_TRANSFER_BIT, VK_ACCESS_2_TRANSFER_WRITE_BIT);
  }
  VkBufferCopy region{.srcOffset = 0, .dstOffset = offset, .size = data.size()};
  vkCmdCopyBuffer(commands, staging.buffer, buffer->buffer, 1, &region);
  d.upload_keep_alive.push_back(buffer);
}

void Queue::submit(std::vector<CommandBuffer> buffers) const {
  (void)submit_all(device_->internals(), std::move(buffers));
}

// The wait semaphore holds back only the transfer stage, and the signal comes when the whole
// submission is done. Either may be null.
uint64_t submit_with_semaphores(DeviceInternals& d, std::vector<CommandBuffer> buffers,
                                VkSemaphore wait, VkSemaphore signal) {
  return submit_all(d, std::move(buffers), wait, signal);
}

// Blocks until the submission with this serial and all before it are done, and retires them. With
// 4, 5 and 6 pending, a serial of 5 retires 4 and 5 and leaves 6. A serial that was already
// retired returns at once.
void wait_for_submission(DeviceInternals& d, uint64_t serial) {
  while (!d.pending.empty() && d.pending.front().serial <= serial) {
    PendingSubmission& front = d.pending.front();
    check_vk(vkWaitForFences(d.device, 1, &front.fence, VK_TRUE, std::numeric_limits<uint64_t>::max()),
             "vkWaitForFences");
    PendingSubmission done = std::move(front);
    d.pending.pop_front();
    retire(d, done);
  }
}

const GpuActivity& device_activity(const DevicePtr& device) {
  return device->internals().activity;
}

void wait_idle(const DevicePtr& device) {
  DeviceInternals& d = device->internals();
  // Queue writes that still wait for a submission are sent on their own first. Command buffers
  // that are finished but not submitted are not covered.
  if (d.upload != VK_NULL_HANDLE) (void)submit_all(d, {});
  retire_submissions(d, true);
}

size_t unsubmitted_uploads(const DevicePtr& device) { return device->internals().upload_staging.size(); }

std::span<const std::byte> mapped_bytes(const BufferPtr& buffer) {
  if (buffer->mapped == nullptr) gpu_misuse("mapping a buffer without map-read usage");
  const DeviceInternals& d = buffer->device->internals();
  // Any pending work is refused, whether or not it touches this buffer. Submissions leave
  // d.pending only when they are retired, so call wait_idle or wait_for_submission first, even if
  // the GPU is already done.
  if (!d.pending.empty() || d.upload != VK_NULL_HANDLE) {
    gpu_misuse("a buffer was mapped before the GPU work writing it had finished");
  }
  // In memory that is not coherent the CPU could still see old cached bytes, so its view is
  // refreshed first.
  if (!buffer->mapped_coherent) {
    VkMappedMemoryRange range{.sType = VK_STRUCTURE_TYPE_MAPPED_MEMORY_RANGE,
                              .memory = buffer->memory,
                              .offset = 0,
                              .size = VK_WHOLE_SIZE};
    check_vk(vkInvalidateMappedMemoryRanges(buffer->device->handle(), 1, &range),
             "vkInvalidateMappedMemoryRanges");
  }
  // The span points straight into the buffer's mapping and owns nothing, so the caller must hold
  // on to the buffer while reading.
  return {buffer->mapped, static_cast<size_t>(buffer->size)};
}

}  // namespace qv7::render
