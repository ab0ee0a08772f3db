// Buffers, textures, views and samplers.

#include <fmt/format.h>

#include "render/gpu_internals.h"
#include "render/vk_check.h"

namespace qv7::render {
namespace {

// kMapRead has no Vulkan usage bit, as mapping depends on the memory and not on the buffer. A
// usage of kMapRead alone therefore gives 0, which create_buffer has to handle.
VkBufferUsageFlags vk_buffer_usage(uint32_t usage) {
  VkBufferUsageFlags flags = 0;
  if (usage & buffer_usage::kVertex) flags |= VK_BUFFER_USAGE_VERTEX_BUFFER_BIT;
  if (usage & buffer_usage::kIndex) flags |= VK_BUFFER_USAGE_INDEX_BUFFER_BIT;
  if (usage & buffer_usage::kUniform) flags |= VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT;
  if (usage & buffer_usage::kCopyDst) flags |= VK_BUFFER_USAGE_TRANSFER_DST_BIT;
  if (usage & buffer_usage::kCopySrc) flags |= VK_BUFFER_USAGE_TRANSFER_SRC_BIT;
  return flags;
}

bool is_depth(TextureFormat format) { return format == TextureFormat::kDepth32Float; }

// Barriers and views must name the aspect the image really has, so both take it from the texture's
// format through this function.
VkImageAspectFlags aspect_of(TextureFormat format) {
  return is_depth(format) ? VK_IMAGE_ASPECT_DEPTH_BIT : VK_IMAGE_ASPECT_COLOR_BIT;
}

// One engine flag covers both kinds of render target; the format decides whether it becomes a
// depth or a colour attachment.
VkImageUsageFlags vk_image_usage(uint32_t usage, TextureFormat format) {
  VkImageUsageFlags flags = 0;
  if (usage & texture_usage::kSampled) flags |= VK_IMAGE_USAGE_SAMPLED_BIT;
  if (usage & texture_usage::kCopyDst) flags |= VK_IMAGE_USAGE_TRANSFER_DST_BIT;
  if (usage & texture_usage::kCopySrc) flags |= VK_IMAGE_USAGE_TRANSFER_SRC_BIT;
  if (usage & texture_usage::kRenderAttachment) {
    flags |= is_depth(format) ? VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT
                              : VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
  }
  return flags;
}

// Modes other than kRepeat clamp to the edge, so a new AddressMode needs its own case here.
VkSamplerAddressMode vk_address(AddressMode mode) {
  return mode == AddressMode::kRepeat ? VK_SAMPLER_ADDRESS_MODE_REPEAT
                                      : VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
}

// Both ends are inclusive: 1 and kMaxTextureSide pass, 0 does not.
void check_texture_size(uint32_t width, uint32_t height) {
  if (width < 1 || height < 1 || width > kMaxTextureSide || height > kMaxTextureSide) {
    gpu_misuse(fmt::format("texture size {}x{} outside 1..{} texels a side", width, height,
                           kMaxTextureSide));
  }
}

}  // namespace

// Each format listed here takes four bytes a texel. create_texture_with_data relies on that for
// its size check, so a format of another size needs a change there too.
VkFormat vk_format(TextureFormat format) {
  switch (format) {
    case TextureFormat::kRgba8Srgb:
      return VK_FORMAT_R8G8B8A8_SRGB;
    case TextureFormat::kRgba8Unorm:
      return VK_FORMAT_R8G8B8A8_UNORM;
    case TextureFormat::kDepth32Float:
      return VK_FORMAT_D32_SFLOAT;
    case TextureFormat::kBgra8Srgb:
      return VK_FORMAT_B8G8R8A8_SRGB;
  }
  return VK_FORMAT_UNDEFINED;
}

// Makes the work in "to" wait for the work in "from" and changes the layout in between. "from"
// must describe the image's actual last use, because a wrong old layout may lose its contents. The
// range is one level and one layer, which is the whole of an image made by create_texture.
void record_image_barrier(VkCommandBuffer commands, VkImage image, VkImageAspectFlags aspect,
                          const TextureUse& from, const TextureUse& to) {
  VkImageMemoryBarrier2 barrier{
      .sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER_2,
      .srcStageMask = from.stages,
      .srcAccessMask = from.access,
      .dstStageMask = to.stages,
      .dstAccessMask = to.access,
      .oldLayout = from.layout,
      .newLayout = to.layout,
      .srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED,
      .dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED,
      .image = image,
      .subresourceRange = {.aspectMask = aspect,
                           .baseMipLevel = 0,
                           .levelCount = 1,
                           .baseArrayLayer = 0,
                           .layerCount = 1},
  };
  VkDependencyInfo dependency{.sType = VK_STRUCTURE_TYPE_DEPENDENCY_INFO,
                              .imageMemoryBarrierCount = 1,
                              .pImageMemoryBarriers = &barrier};
  vkCmdPipelineBarrier2(commands, &dependency);
}

// Makes the results of a copy into the buffer available to the CPU; record it after the copy. The
// reader must still wait for the commands to finish on the GPU and, where mapped_coherent is
// false, invalidate the mapped range before reading.
void record_host_read_barrier(VkCommandBuffer commands, VkBuffer buffer) {
  VkBufferMemoryBarrier2 barrier{
      .sType = VK_STRUCTURE_TYPE_BUFFER_MEMORY_BARRIER_2,
      .srcStageMask = VK_PIPELINE_STAGE_2_COPY_BIT,
      .srcAccessMask = VK_ACCESS_2_TRANSFER_WRITE_BIT,
      .dstStageMask = VK_PIPELINE_STAGE_2_HOST_BIT,
      .dstAccessMask = VK_ACCESS_2_HOST_READ_BIT,
      .srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED,
      .dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED,
      .buffer = buffer,
      .offset = 0,
      .size = VK_WHOLE_SIZE,
  };
  VkDependencyInfo dependency{.sType = VK_STRUCTURE_TYPE_DEPENDENCY_INFO,
                              .bufferMemoryBarrierCount = 1,
                              .pBufferMemoryBarriers = &barrier};
  vkCmdPipelineBarrier2(commands, &dependency);
}

// Moves a texture to its next use, taking the old state from texture.last_use so that callers only
// name the new one.
void transition_texture(VkCommandBuffer commands, Texture& texture, const TextureUse& next) {
  record_image_barrier(commands, texture.image, aspect_of(texture.format), texture.last_use, next);
  // This changes when the barrier is recorded, not when it runs. Command buffers that touch the
  // texture must therefore be submitted in the order they were recorded, or the old layout in a
  // barrier won't match the image.
  texture.last_use = next;
}

// Takes over both handles; the destructor releases them. The mapping fields are filled in
// afterwards by create_buffer, for map-read buffers only.
Buffer::Buffer(DevicePtr device_in, VkBuffer buffer_in, VkDeviceMemory memory_in, uint64_t size_in,
               uint32_t usage_in)
    : device(std::move(device_in)),
      buffer(buffer_in),
      memory(memory_in),
      size(size_in),
      usage(usage_in) {}

// The GPU must be done with the buffer by now. Code that records it into commands has to hold a
// pointer until they finish, as create_buffer_init does with upload_keep_alive.
Buffer::~Buffer() {
  VkDevice d = device->handle();
  vkDestroyBuffer(d, buffer, nullptr);
  vkFreeMemory(d, memory, nullptr);  // unmaps a mapped buffer too
}

// Checks the description, makes the buffer, gives it a memory allocation of its own and, for
// map-read buffers, maps it for as long as the buffer lives.
BufferPtr create_buffer(const DevicePtr& device, const BufferDesc& desc) {
  if (desc.size == 0) gpu_misuse(fmt::format("buffer \"{}\" of zero bytes", desc.label));
  if (desc.size > kMaxBufferSize) {
    gpu_misuse(fmt::format("buffer \"{}\" of {} bytes exceeds {} bytes", desc.label, desc.size,
                           kMaxBufferSize));
  }
  if (desc.usage == 0) gpu_misuse(fmt::format("buffer \"{}\" without usage", desc.label));
  const bool map_read = (desc.usage & buffer_usage::kMapRead) != 0;
  // Masks off the two permitted bits and refuses whatever is left: kMapRead | kCopyDst leaves 0
  // and passes, while adding kVertex leaves that bit set.
  if (map_read && (desc.usage & ~(buffer_usage::kMapRead | buffer_usage::kCopyDst)) != 0) {
    gpu_misuse("map-read buffers may only be copy destinations");
  }
  DeviceInternals& d = device->internals();
  VkBufferCreateInfo info{
      .sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO,
      .size = desc.size,
      .usage = vk_buffer_usage(desc.usage),
      .sharingMode = VK_SHARING_MODE_EXCLUSIVE,
  };
  // Vulkan does not accept a buffer without usage. This is reached with kMapRead alone, for
  // example, and being a copy destination is the one other use such a buffer may have.
  if (info.usage == 0) info.usage = VK_BUFFER_USAGE_TRANSFER_DST_BIT;
  VkBuffer buffer = VK_NULL_HANDLE;
  check_vk(vkCreateBuffer(d.device, &info, nullptr, &buffer), "vkCreateBuffer");
  VkMemoryRequirements requirements;
  vkGetBufferMemoryRequirements(d.device, buffer, &requirements);
  // Mapping is impossible without host-visible memory, so that is a requirement for map-read
  // buffers. Cached memory makes CPU reads fast but is only a preference, as is device-local
  // memory for the other buffers.
  VkMemoryPropertyFlags required = map_read
                                       ? VkMemoryPropertyFlags{VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT}
                                       : VkMemoryPropertyFlags{0};
  VkMemoryPropertyFlags preferred =
      map_read ? VK_MEMORY_PROPERTY_HOST_CACHED_BIT : VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
  const DeviceMemory allocated = allocate_memory(d, requirements, required, preferred);
  VkDeviceMemory memory = allocated.memory;
  // The object owns both handles from here on, before the steps that can still fail, so leaving
  // early by an exception releases them through the destructor.
  auto made = std::make_shared<Buffer>(device, buffer, memory, desc.size, desc.usage);
  ++d.activity.buffers;
  check_vk(vkBindBufferMemory(d.device, buffer, memory, 0), "vkBindBufferMemory");
  name_object(d, VK_OBJECT_TYPE_BUFFER, reinterpret_cast<uint64_t>(buffer), desc.label);
  // The whole allocation is mapped once and stays mapped, so readers use made->mapped without
  // mapping again. In other buffers that pointer is not set here.
  if (map_read) {
    void* mapped = nullptr;
    check_vk(vkMapMemory(d.device, memory, 0, VK_WHOLE_SIZE, 0, &mapped), "vkMapMemory");
    made->mapped = static_cast<std::byte*>(mapped);
    // Taken from the properties of the memory actually obtained, since coherence was neither
    // required nor preferred above.
    made->mapped_coherent = (allocated.properties & VK_MEMORY_PROPERTY_HOST_COHERENT_BIT) != 0;
  }
  return made;
}

// Makes a buffer and records the copy that fills it. On return the copy is only recorded: the
// contents are there once the upload commands have run on the GPU. Empty contents are refused by
// create_buffer's check for zero bytes.
BufferPtr create_buffer_init(const DevicePtr& device, std::string_view label, uint32_t usage,
                             std::span<const std::byte> contents) {
  if ((usage & buffer_usage::kMapRead) != 0) gpu_misuse("map-read buffers start empty");
  // kCopyDst is added because the contents arrive through a GPU copy, so callers need not ask for
  // it; it also shows up in the finished buffer's usage.
  BufferPtr buffer = create_buffer(
      device, {.label = label, .size = contents.size(), .usage = usage | buffer_usage::kCopyDst});
  DeviceInternals& d = device->internals();
  StagingBuffer staging = make_staging_buffer(d, contents);
  VkBufferCopy region{.srcOffset = 0, .dstOffset = 0, .size = contents.size()};
  vkCmdCopyBuffer(upload_commands(d), staging.buffer, buffer->buffer, 1, &region);
  // The recorded copy names the buffer by its raw handle, so the caller dropping its pointer
  // before the upload runs must not destroy it.
  d.upload_keep_alive.push_back(buffer);
  // Unlike the texture upload, no barrier is recorded here; the written buffer is noted in this
  // set instead.
  d.upload_written.insert(buffer->buffer);
  return buffer;
}

Texture::Texture(DevicePtr device_in, VkImage image_in, VkDeviceMemory memory_in,
                 TextureFormat format_in, uint32_t width_in, uint32_t height_in, uint32_t usage_in)
    : device(std::move(device_in)),
      image(image_in),
      memory(memory_in),
      format(format_in),
      width(width_in),
      height(height_in),
      usage(usage_in) {}

Texture::~Texture() {
  VkDevice d = device->handle();
  vkDestroyImage(d, image, nullptr);
  vkFreeMemory(d, memory, nullptr);
}

// Makes an optimally tiled 2D image with an allocation of its own. Its contents are undefined
// until something writes them.
TexturePtr create_texture(const DevicePtr& device, const TextureDesc& desc) {
  check_texture_size(desc.width, desc.height);
  if (desc.usage == 0) gpu_misuse(fmt::format("texture \"{}\" without usage", desc.label));
  DeviceInternals& d = device->internals();
  // One level and one layer are assumed by the barrier, the view and the upload copy in this file,
  // so a change to mipLevels or arrayLayers must reach those ranges too.
  VkImageCreateInfo info{
      .sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO,
      .imageType = VK_IMAGE_TYPE_2D,
      .format = vk_format(desc.format),
      .extent = {desc.width, desc.height, 1},
      .mipLevels = 1,
      .arrayLayers = 1,
      .samples = VK_SAMPLE_COUNT_1_BIT,
      .tiling = VK_IMAGE_TILING_OPTIMAL,
      .usage = vk_image_usage(desc.usage, desc.format),
      .sharingMode = VK_SHARING_MODE_EXCLUSIVE,
      .initialLayout = VK_IMAGE_LAYOUT_UNDEFINED,
  };
  VkImage image = VK_NULL_HANDLE;
  check_vk(vkCreateImage(d.device, &info, nullptr, &image), "vkCreateImage");
  VkMemoryRequirements requirements;
  vkGetImageMemoryRequirements(d.device, image, &requirements);
  // Nothing is required of the memory beyond what the image itself demands, as it is never mapped;
  // device-local is a preference.
  VkDeviceMemory memory =
      allocate_memory(d, requirements, 0, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT).memory;
  // Wrapped before the bind for the same reason as in create_buffer: the destructor then covers a
  // failure in the steps that follow.
  auto made = std::make_shared<Texture>(device, image, memory, desc.format, desc.width, desc.height,
                                        desc.usage);
  ++d.activity.textures;
  check_vk(vkBindImageMemory(d.device, image, memory, 0), "vkBindImageMemory");
  name_object(d, VK_OBJECT_TYPE_IMAGE, reinterpret_cast<uint64_t>(image), desc.label);
  return made;
}

// Makes a texture and records its upload: to the copy layout, copy, then to the sampled layout.
// Like create_buffer_init, it returns before the GPU has done any of this.
TexturePtr create_texture_with_data(const DevicePtr& device, const TextureDesc& desc,
                                    std::span<const uint8_t> texels) {
  // create_texture checks the size again, but the byte count below is worked out first and should
  // rest on sizes within range.
  check_texture_size(desc.width, desc.height);
  if (is_depth(desc.format)) gpu_misuse("depth textures are not created with data");
  // Bind groups assume such textures stay in the sampled layout for good.
  if ((desc.usage & texture_usage::kRenderAttachment) != 0) {
    gpu_misuse("textures created with data are not render targets");
  }
  // Four bytes a texel, so 256x128 needs 4 * 256 * 128 = 131072 bytes. Starting from a 64-bit 4
  // keeps the whole product in 64 bits.
  const uint64_t expected = uint64_t{4} * desc.width * desc.height;
  if (texels.size() != expected) {
    gpu_misuse(fmt::format("texture \"{}\" of {}x{} texels given {} bytes instead of {}",
                           desc.label, desc.width, desc.height, texels.size(), expected));
  }
  // The copy flag goes into a local copy of the description, as the upload needs it whether or not
  // the caller asked.
  TextureDesc with_copy = desc;
  with_copy.usage |= texture_usage::kCopyDst;
  TexturePtr texture = create_texture(device, with_copy);

  DeviceInternals& d = device->internals();
  StagingBuffer staging = make_staging_buffer(d, std::as_bytes(texels));
  VkCommandBuffer commands = upload_commands(d);
  // The copy below expects the image in this layout, so the barrier has to be recorded first, in
  // the same command buffer.
  transition_texture(commands, *texture,
                     {.layout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                      .stages = VK_PIPELINE_STAGE_2_COPY_BIT,
                      .access = VK_ACCESS_2_TRANSFER_WRITE_BIT});
  VkBufferImageCopy region{
      .bufferOffset = 0,
      .bufferRowLength = 0,  // tightly packed
      .bufferImageHeight = 0,
      .imageSubresource = {.aspectMask = VK_IMAGE_ASPECT_COLOR_BIT,
                           .mipLevel = 0,
                           .baseArrayLayer = 0,
                           .layerCount = 1},
      .imageOffset = {0, 0, 0},
      .imageExtent = {desc.width, desc.height, 1},
  };
  vkCmdCopyBufferToImage(commands, staging.buffer, texture->image,
                         VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region);
  // last_use now holds the copy write, so this barrier makes both shader stages wait for the copy
  // to finish. It leaves the texture in the layout it keeps from then on.
  transition_texture(
      commands, *texture,
      {.layout = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL,
       .stages = VK_PIPELINE_STAGE_2_VERTEX_SHADER_BIT | VK_PIPELINE_STAGE_2_FRAGMENT_SHADER_BIT,
       .access = VK_ACCESS_2_SHADER_SAMPLED_READ_BIT});
  // As with buffers, the recorded commands hold only the raw image handle, so this keeps the
  // texture alive for them.
  d.upload_keep_alive.push_back(texture);
  return texture;
}

TextureView::TextureView(TexturePtr texture_in, VkImageView view_in)
    : texture(std::move(texture_in)), view(view_in) {}

// The destructor body runs before the members are destroyed, so the view goes while the texture it
// holds, and through it the device, still exist.
TextureView::~TextureView() { vkDestroyImageView(texture->device->handle(), view, nullptr); }

// The view covers the whole image in the texture's own format. It shares ownership of the texture,
// so holding the view alone keeps the image alive.
TextureViewPtr create_view(const TexturePtr& texture) {
  VkImageViewCreateInfo info{
      .sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO,
      .image = texture->image,
      .viewType = VK_IMAGE_VIEW_TYPE_2D,
      .format = vk_format(texture->format),
      .subresourceRange = {.aspectMask = aspect_of(texture->format),
                           .baseMipLevel = 0,
                           .levelCount = 1,
                           .baseArrayLayer = 0,
                           .layerCount = 1},
  };
  VkImageView view = VK_NULL_HANDLE;
  check_vk(vkCreateImageView(texture->device->handle(), &info, nullptr, &view),
           "vkCreateImageView");
  return std::make_shared<TextureView>(texture, view);
}

Sampler::Sampler(DevicePtr device_in, VkSampler sampler_in)
    : device(std::move(device_in)), sampler(sampler_in) {}

Sampler::~Sampler() { vkDestroySampler(device->handle(), sampler, nullptr); }

SamplerPtr create_sampler(const DevicePtr& device, const SamplerDesc& desc) {
  constexpr float kMaxLod = 32.0f;
  // Filtering is linear in every sampler; only the address modes come from the description. maxLod
  // does not matter for textures made here, which have just level 0, and the border colour is
  // unused because vk_address never yields a border mode. With comparison off, a depth texture
  // reads as plain values.
  VkSamplerCreateInfo info{
      .sType = VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO,
      .magFilter = VK_FILTER_LINEAR,
      .minFilter = VK_FILTER_LINEAR,
      .mipmapMode = VK_SAMPLER_MIPMAP_MODE_NEAREST,
      .addressModeU = vk_address(desc.address_u),
      .addressModeV = vk_address(desc.address_v),
      .addressModeW = vk_address(desc.address_w),
      .mipLodBias = 0.0f,
      .anisotropyEnable = VK_FALSE,
      .maxAnisotropy = 1.0f,
      .compareEnable = VK_FALSE,
      .compareOp = VK_COMPARE_OP_ALWAYS,
      .minLod = 0.0f,
      .maxLod = kMaxLod,
      .borderColor = VK_BORDER_COLOR_FLOAT_TRANSPARENT_BLACK,
      .unnormalizedCoordinates = VK_FALSE,
  };
  VkSampler sampler = VK_NULL_HANDLE;
  check_vk(vkCreateSampler(device->handle(), &info, nullptr, &sampler), "vkCreateSampler");
  return std::make_shared<Sampler>(device, sampler);
}

}  // namespace qv7::render
