// Bind group layouts, bind groups (descriptor sets from growing pools) and
// pipeline layouts.

#include <fmt/format.h>

#include <algorithm>

#include "core/overload.h"
#include "render/gpu_internals.h"
#include "render/vk_check.h"

namespace qv7::render {
namespace {

// Turns the renderer's descriptions of shader inputs into Vulkan descriptor objects and checks
// them on the way. A bind group layout comes first and keeps its entries sorted by binding; a bind
// group is then allocated against it and filled in the same order, and a pipeline layout lines
// such layouts up by set index. The pools sit in the shared DeviceInternals, and each group also
// holds its pool, layout and resources through shared pointers. Bad input goes to gpu_misuse,
// which the code relies on not to return.
constexpr uint32_t kFirstPoolSets = 64;
// Each set of the renderer has at most four bindings of one kind.
constexpr uint32_t kDescriptorsPerSet = 4;

// Used for the layout's bindings and again for the writes into a set, so the two agree on the
// type, as Vulkan requires.
VkDescriptorType descriptor_type(const BindGroupLayoutEntry& entry) {
  switch (entry.kind) {
    case BindingKind::kUniformBuffer:
      return entry.dynamic_offset ? VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC
                                  : VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
    case BindingKind::kTexture:
      return VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE;
    case BindingKind::kSampler:
      return VK_DESCRIPTOR_TYPE_SAMPLER;
  }
  return VK_DESCRIPTOR_TYPE_MAX_ENUM;
}

// Translates bit by bit: kVertex | kFragment gives both Vulkan bits, and 0 gives a binding that no
// stage may access.
VkShaderStageFlags vk_stages(uint32_t visibility) {
  VkShaderStageFlags flags = 0;
  if (visibility & shader_stage::kVertex) flags |= VK_SHADER_STAGE_VERTEX_BIT;
  if (visibility & shader_stage::kFragment) flags |= VK_SHADER_STAGE_FRAGMENT_BIT;
  return flags;
}

// Each pool has twice the sets of the one before, 64, 128, 256 and so on, so the list of pools
// stays short however many groups are made. The new pool goes to the back of d.descriptor_pools,
// where allocate_set looks first.
std::shared_ptr<DescriptorPool> new_pool(DeviceInternals& d) {
  uint32_t sets = d.next_pool_sets == 0 ? kFirstPoolSets : d.next_pool_sets;
  d.next_pool_sets = sets * 2;
  // Every type gets room for the extreme case in which all bindings of all sets are of that type:
  // 64 sets * 4 = 256 descriptors each. A pool therefore runs out of sets before it runs out of
  // descriptors.
  const uint32_t descriptors = sets * kDescriptorsPerSet;
  VkDescriptorPoolSize sizes[] = {
      {VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, descriptors},
      {VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC, descriptors},
      {VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, descriptors},
      {VK_DESCRIPTOR_TYPE_SAMPLER, descriptors},
  };
  // The flag is needed because ~BindGroup frees its set singly, which Vulkan permits only for
  // pools made with it.
  VkDescriptorPoolCreateInfo info{
      .sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO,
      .flags = VK_DESCRIPTOR_POOL_CREATE_FREE_DESCRIPTOR_SET_BIT,
      .maxSets = sets,
      .poolSizeCount = 4,
      .pPoolSizes = sizes,
  };
  VkDescriptorPool pool = VK_NULL_HANDLE;
  check_vk(vkCreateDescriptorPool(d.device, &info, nullptr, &pool), "vkCreateDescriptorPool");
  auto made = std::make_shared<DescriptorPool>(d.device, pool);
  d.descriptor_pools.push_back(made);
  return made;
}

// A set from the newest pool, or from a new, larger one when it is full.
std::pair<std::shared_ptr<DescriptorPool>, VkDescriptorSet> allocate_set(
    DeviceInternals& d, VkDescriptorSetLayout layout) {
  // The first try uses the newest pool, or makes one if there is none; the second always makes a
  // new one. Older pools are not tried again, even if sets in them have been freed since.
  for (int attempt = 0; attempt < 2; ++attempt) {
    std::shared_ptr<DescriptorPool> pool =
        d.descriptor_pools.empty() || attempt > 0 ? new_pool(d) : d.descriptor_pools.back();
    VkDescriptorSetAllocateInfo info{
        .sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO,
        .descriptorPool = pool->handle(),
        .descriptorSetCount = 1,
        .pSetLayouts = &layout,
    };
    VkDescriptorSet set = VK_NULL_HANDLE;
    VkResult result = vkAllocateDescriptorSets(d.device, &info, &set);
    if (result == VK_SUCCESS) return {pool, set};
    // Only these two results mean that the pool has no room, so only they lead to a second try.
    if (result != VK_ERROR_OUT_OF_POOL_MEMORY && result != VK_ERROR_FRAGMENTED_POOL) {
      check_vk(result, "vkAllocateDescriptorSets");
    }
  }
  gpu_misuse("a fresh descriptor pool could not hold one bind group");
}

}  // namespace

// The new object owns layout_in. It also holds the device, which therefore outlives the handle
// that the destructor destroys.
BindGroupLayout::BindGroupLayout(DevicePtr device_in, VkDescriptorSetLayout layout_in,
                                 std::vector<BindGroupLayoutEntry> entries_in)
    : device(std::move(device_in)), layout(layout_in), entries(std::move(entries_in)) {
  for (const BindGroupLayoutEntry& entry : entries) dynamic_count += entry.dynamic_offset ? 1 : 0;
}

BindGroupLayout::~BindGroupLayout() {
  vkDestroyDescriptorSetLayout(device->handle(), layout, nullptr);
}

BindGroupLayoutPtr create_bind_group_layout(const DevicePtr& device, std::string_view label,
                                            std::vector<BindGroupLayoutEntry> entries) {
  // Sorting puts equal binding numbers side by side, so the loop below compares neighbours only:
  // bindings 2, 0, 2 become 0, 2, 2 and are refused at i = 2. The sorted order is also the one in
  // which Vulkan takes dynamic offsets.
  std::sort(entries.begin(), entries.end(),
            [](const auto& a, const auto& b) { return a.binding < b.binding; });
  std::vector<VkDescriptorSetLayoutBinding> bindings;
  for (size_t i = 0; i < entries.size(); ++i) {
    const BindGroupLayoutEntry& entry = entries[i];
    if (i > 0 && entries[i - 1].binding == entry.binding) {
      gpu_misuse(
          fmt::format("bind group layout \"{}\" names binding {} twice", label, entry.binding));
    }
    // descriptor_type would ignore the flag on a texture or sampler, yet dynamic_count would still
    // count it.
    if (entry.dynamic_offset && entry.kind != BindingKind::kUniformBuffer) {
      gpu_misuse("only uniform buffers take dynamic offsets");
    }
    bindings.push_back({
        .binding = entry.binding,
        .descriptorType = descriptor_type(entry),
        .descriptorCount = 1,
        .stageFlags = vk_stages(entry.visibility),
    });
  }
  // new_pool sizes its pools on this limit: sets with five bindings of one type could use up the
  // descriptors before the sets.
  if (entries.size() > kDescriptorsPerSet) {
    gpu_misuse("bind group layouts hold at most four bindings");
  }
  VkDescriptorSetLayoutCreateInfo info{
      .sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO,
      .bindingCount = static_cast<uint32_t>(bindings.size()),
      .pBindings = bindings.data(),
  };
  DeviceInternals& d = device->internals();
  VkDescriptorSetLayout layout = VK_NULL_HANDLE;
  check_vk(vkCreateDescriptorSetLayout(d.device, &info, nullptr, &layout),
           "vkCreateDescriptorSetLayout");
  name_object(d, VK_OBJECT_TYPE_DESCRIPTOR_SET_LAYOUT, reinterpret_cast<uint64_t>(layout), label);
  // Because the stored entries are sorted, two layouts given the same entries in a different order
  // compare equal when a draw checks them.
  return std::make_shared<BindGroupLayout>(device, layout, std::move(entries));
}

BindGroup::BindGroup(DevicePtr device_in, BindGroupLayoutPtr layout_in,
                     std::shared_ptr<DescriptorPool> pool_in, VkDescriptorSet set_in)
    : device(std::move(device_in)),
      layout(std::move(layout_in)),
      pool(std::move(pool_in)),
      set(set_in) {}

// The pool is a member, so it is still alive here. The GPU must be done with the set, which is why
// set_bind_group puts the group on the recording's keep_alive list.
BindGroup::~BindGroup() { vkFreeDescriptorSets(device->handle(), pool->handle(), 1, &set); }

BindGroupPtr create_bind_group(const DevicePtr& device, const BindGroupLayoutPtr& layout,
                               const std::vector<BindGroupEntry>& entries) {
  // The layout's bindings are distinct, so equal counts and a match for each of them, checked
  // below, leave no entry over and no room for duplicates.
  if (entries.size() != layout->entries.size()) {
    gpu_misuse(fmt::format("bind group of {} entries for a layout of {}", entries.size(),
                           layout->entries.size()));
  }
  DeviceInternals& d = device->internals();
  auto [pool, set] = allocate_set(d, layout->layout);
  // The group owns the set from here on, before its entries are checked; the loop adds to its
  // dynamic_ranges and resources.
  auto group = std::make_shared<BindGroup>(device, layout, pool, set);
  ++d.activity.bind_groups;

  // Filled in layout order so that dynamic ranges line up with the offsets
  // a draw passes, which come in binding order.
  std::vector<VkDescriptorBufferInfo> buffer_infos(layout->entries.size());
  // Both info arrays get their full size up front and must not grow: the writes point into them
  // until vkUpdateDescriptorSets reads them.
  std::vector<VkDescriptorImageInfo> image_infos(layout->entries.size());
  std::vector<VkWriteDescriptorSet> writes;
  for (size_t i = 0; i < layout->entries.size(); ++i) {
    const BindGroupLayoutEntry& slot = layout->entries[i];
    auto found = std::find_if(entries.begin(), entries.end(),
                              [&](const BindGroupEntry& e) { return e.binding == slot.binding; });
    if (found == entries.end())
      gpu_misuse(fmt::format("bind group lacks binding {}", slot.binding));
    VkWriteDescriptorSet write{
        .sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET,
        .dstSet = set,
        .dstBinding = slot.binding,
        .descriptorCount = 1,
        .descriptorType = descriptor_type(slot),
    };
    // Each branch checks the resource against the slot's kind, fills one info and stores a shared
    // pointer in the group, so that the resource lives as long as the set that refers to it.
    std::visit(
        core::Overload{
            [&](const BufferBinding& b) {
              if (slot.kind != BindingKind::kUniformBuffer || !b.buffer) {
                gpu_misuse(fmt::format("binding {} expects a uniform buffer", slot.binding));
              }
              if ((b.buffer->usage & buffer_usage::kUniform) == 0) {
                gpu_misuse("bound buffer lacks uniform usage");
              }
              // Refusing an offset at or past the end also keeps the subtractions below from
              // wrapping.
              if (b.offset % kUniformOffsetAlignment != 0 || b.offset >= b.buffer->size) {
                gpu_misuse(fmt::format("uniform binding offset {} in a {}-byte buffer", b.offset,
                                       b.buffer->size));
              }
              // A size of 0 means the rest of the buffer: an offset of 256 in 1024 bytes gives
              // 768.
              uint64_t size = b.size == 0 ? b.buffer->size - b.offset : b.size;
              // The size is compared with the bytes left and not added to the offset, since that
              // sum could wrap for a huge size.
              if (size > b.buffer->size - b.offset || size < slot.min_binding_size ||
                  size > kMaxUniformBindingSize) {
                gpu_misuse(fmt::format("uniform binding of {} bytes at {} in a {}-byte buffer",
                                       size, b.offset, b.buffer->size));
              }
              buffer_infos[i] = {.buffer = b.buffer->buffer, .offset = b.offset, .range = size};
              write.pBufferInfo = &buffer_infos[i];
              // Stores where the range ends before a dynamic offset is added, and the buffer's
              // size. 256 bytes at offset 256 of a 1024-byte buffer give the pair (512, 1024),
              // which set_bind_group checks against.
              if (slot.dynamic_offset) {
                group->dynamic_ranges.emplace_back(b.offset + size, b.buffer->size);
              }
              group->resources.push_back(b.buffer);
            },
            [&](const TextureViewPtr& view) {
              if (slot.kind != BindingKind::kTexture || !view) {
                gpu_misuse(fmt::format("binding {} expects a texture", slot.binding));
              }
              // Neither binding a group nor drawing records a transition for its textures, so the
              // image must already be in the layout that the descriptor promises.
              if (view->texture->last_use.layout != VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL) {
                gpu_misuse("only textures created with their data can be sampled");
              }
              image_infos[i] = {.imageView = view->view,
                                .imageLayout = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
              write.pImageInfo = &image_infos[i];
              group->resources.push_back(view);
            },
            [&](const SamplerPtr& sampler) {
              if (slot.kind != BindingKind::kSampler || !sampler) {
                gpu_misuse(fmt::format("binding {} expects a sampler", slot.binding));
              }
              image_infos[i] = {.sampler = sampler->sampler};
              write.pImageInfo = &image_infos[i];
              group->resources.push_back(sampler);
            },
        },
        found->resource);
    writes.push_back(write);
  }
  // The set is written before the caller receives the group, so no command buffer can have bound
  // it yet.
  vkUpdateDescriptorSets(d.device, static_cast<uint32_t>(writes.size()), writes.data(), 0, nullptr);
  return group;
}

PipelineLayout::PipelineLayout(DevicePtr device_in, VkPipelineLayout layout_in,
                               std::vector<BindGroupLayoutPtr> groups_in)
    : device(std::move(device_in)), layout(layout_in), groups(std::move(groups_in)) {}

PipelineLayout::~PipelineLayout() { vkDestroyPipelineLayout(device->handle(), layout, nullptr); }

PipelineLayoutPtr create_pipeline_layout(const DevicePtr& device, std::string_view label,
                                         std::vector<BindGroupLayoutPtr> groups) {
  constexpr size_t kMaxBindGroups = 4;
  // RenderPass::State has arrays of four groups, which flush_bind_groups indexes by position in
  // this list.
  if (groups.size() > kMaxBindGroups) gpu_misuse("pipeline layouts hold at most four groups");
  std::vector<VkDescriptorSetLayout> sets;
  // The position in groups is the set index: groups[1] becomes set 1 in the shaders and index 1 in
  // RenderPass::set_bind_group.
  for (const BindGroupLayoutPtr& group : groups) sets.push_back(group->layout);
  VkPipelineLayoutCreateInfo info{
      .sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO,
      .setLayoutCount = static_cast<uint32_t>(sets.size()),
      .pSetLayouts = sets.data(),
  };
  DeviceInternals& d = device->internals();
  VkPipelineLayout layout = VK_NULL_HANDLE;
  check_vk(vkCreatePipelineLayout(d.device, &info, nullptr, &layout), "vkCreatePipelineLayout");
  name_object(d, VK_OBJECT_TYPE_PIPELINE_LAYOUT, reinterpret_cast<uint64_t>(layout), label);
  return std::make_shared<PipelineLayout>(device, layout, std::move(groups));
}

}  // namespace qv7::render
