// Command recording: encoders, render passes and texture-to-buffer copies.
// Texture layouts and the barriers between uses are worked out here, as the
// commands are recorded, so callers never think about them.

#include <fmt/format.h>

#include "render/gpu_internals.h"
#include "render/vk_check.h"

namespace qv7::render {
namespace {

// Records draws and copies into Vulkan command buffers, with texture transitions placed ahead of
// each use. A CommandEncoder owns one Recording and lends its command buffer to a RenderPass,
// which must be ended before the encoder copies, gives out raw commands or finishes. Finishing
// moves the Recording into a CommandBuffer, which then has to be submitted. Bind groups are only
// noted when set and reach Vulkan at the next draw, because binding them needs the pipeline's
// layout. Objects that commands use go on the recording's keep_alive list, so they outlive the
// GPU's work.
constexpr uint32_t kMaxBindGroups = 4;
// Must match the VK_INDEX_TYPE_UINT32 that set_index_buffer binds with, or the range check in
// draw_indexed would be off.
constexpr uint64_t kIndexSize = 4;
// Applied to every format that copy_texture_to_buffer lets through, so a colour format of another
// size would break its row arithmetic.
constexpr uint64_t kBytesPerTexel = 4;

// Read access is part of the use because loading the old contents and blending both read the
// attachment.
const TextureUse kColorAttachmentUse{
    .layout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,
    .stages = VK_PIPELINE_STAGE_2_COLOR_ATTACHMENT_OUTPUT_BIT,
    .access = VK_ACCESS_2_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_2_COLOR_ATTACHMENT_WRITE_BIT,
};
// Vulkan loads or clears depth in the early tests and stores it in the late ones, so a barrier has
// to cover both stages.
const TextureUse kDepthAttachmentUse{
    .layout = VK_IMAGE_LAYOUT_DEPTH_ATTACHMENT_OPTIMAL,
    .stages =
        VK_PIPELINE_STAGE_2_EARLY_FRAGMENT_TESTS_BIT | VK_PIPELINE_STAGE_2_LATE_FRAGMENT_TESTS_BIT,
    .access = VK_ACCESS_2_DEPTH_STENCIL_ATTACHMENT_READ_BIT |
              VK_ACCESS_2_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT,
};
const TextureUse kCopySourceUse{
    .layout = VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
    .stages = VK_PIPELINE_STAGE_2_COPY_BIT,
    .access = VK_ACCESS_2_TRANSFER_READ_BIT,
};

// The format test compares two booleans, so it refuses a colour format used for depth as well as a
// depth format used for colour.
void check_attachment(const TextureViewPtr& view, bool depth) {
  if (!view) gpu_misuse("render pass attachment without a view");
  const Texture& texture = *view->texture;
  if ((texture.usage & texture_usage::kRenderAttachment) == 0) {
    gpu_misuse("render pass attachment without render-attachment usage");
  }
  if ((texture.format == TextureFormat::kDepth32Float) != depth) {
    gpu_misuse(depth ? "depth attachment of a colour format"
                     : "colour attachment of a depth format");
  }
}

}  // namespace

// What the pass has been told so far. The draws check their arguments against it, and the setters
// compare with it so that setting the same object again does not add it to keep_alive once more.
struct RenderPass::State {
  VkCommandBuffer commands = VK_NULL_HANDLE;
  // This and has_depth describe the attachments; set_pipeline refuses pipelines made for others.
  TextureFormat color_format = TextureFormat::kRgba8Srgb;
  bool has_depth = false;
  RenderPipelinePtr pipeline;
  // The pipeline layout of the last flush, null until the first draw, which therefore binds every
  // group the pipeline uses.
  VkPipelineLayout bound_layout = VK_NULL_HANDLE;
  std::array<BindGroupPtr, kMaxBindGroups> groups;
  // Copies, since the caller's span need not live until the draw that passes the offsets on.
  std::array<std::vector<uint32_t>, kMaxBindGroups> offsets;
  // True for a group set since it was last bound, even if only its offsets changed.
  std::array<bool, kMaxBindGroups> dirty{};
  BufferPtr vertex_buffer;
  BufferPtr index_buffer;
  bool ended = false;
};

CommandBuffer::CommandBuffer(std::unique_ptr<Recording> recording_in)
    : recording(std::move(recording_in)) {}
// A moved-from buffer has a null recording, which the destructor accepts and submit_all refuses.
CommandBuffer::CommandBuffer(CommandBuffer&&) noexcept = default;
CommandBuffer& CommandBuffer::operator=(CommandBuffer&&) noexcept = default;

// A dropped buffer would also leave a gap in the sequence numbers, and submit_all would refuse
// every later buffer.
CommandBuffer::~CommandBuffer() {
  if (recording && !recording->submitted) {
    // Its layout changes were assumed by everything recorded after it.
    gpu_misuse("a finished command buffer was dropped without being submitted");
  }
}

CommandEncoder::CommandEncoder(const DevicePtr& device) {
  DeviceInternals& d = device->internals();
  // Transitions start from the last use stored in each texture, so two recordings that interleave
  // would each build on changes made by the other.
  if (d.encoder_open) gpu_misuse("a second command encoder was opened while one is recording");
  d.encoder_open = true;
  recording_ = std::make_unique<Recording>();
  recording_->device = device;
  recording_->commands = allocate_command_buffer(d);
  // Buffers must be submitted in this order: if two encoders got 5 and 6, the buffer with 6 is
  // refused until 5 has gone.
  recording_->sequence = d.next_encoder_sequence++;
}

CommandEncoder::~CommandEncoder() {
  // finish moves recording_ away, so a pointer that is still set means finish was not called.
  if (recording_) gpu_misuse("a command encoder was dropped before it was finished");
}

RenderPass CommandEncoder::begin_render_pass(const RenderPassDesc& desc) {
  if (pass_open_) gpu_misuse("a render pass was begun inside another");
  check_attachment(desc.color.view, false);
  Texture& color = *desc.color.view->texture;
  VkCommandBuffer commands = recording_->commands;
  auto state = std::make_unique<RenderPass::State>();
  state->commands = commands;
  state->color_format = color.format;

  // This transition and the one for depth must come before vkCmdBeginRendering, since Vulkan does
  // not allow layout changes of this kind while rendering is under way.
  transition_texture(commands, color, kColorAttachmentUse);
  recording_->keep_alive.push_back(desc.color.view);
  // Without a clear colour the old contents are loaded, and the default colour only fills a field
  // that Vulkan then ignores.
  const Color clear = desc.color.clear.value_or(Color{});
  VkRenderingAttachmentInfo color_info{
      .sType = VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO,
      .imageView = desc.color.view->view,
      .imageLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,
      .loadOp = desc.color.clear ? VK_ATTACHMENT_LOAD_OP_CLEAR : VK_ATTACHMENT_LOAD_OP_LOAD,
      .storeOp = VK_ATTACHMENT_STORE_OP_STORE,
      .clearValue = {.color = {.float32 = {static_cast<float>(clear.r), static_cast<float>(clear.g),
                                           static_cast<float>(clear.b),
                                           static_cast<float>(clear.a)}}},
  };
  VkRenderingAttachmentInfo depth_info{.sType = VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO};
  if (desc.depth) {
    check_attachment(desc.depth->view, true);
    Texture& depth = *desc.depth->view->texture;
    // The render area, viewport and scissor come from the colour texture alone, so a smaller depth
    // texture would be used outside its bounds.
    if (depth.width != color.width || depth.height != color.height) {
      gpu_misuse("depth and colour attachments differ in size");
    }
    transition_texture(commands, depth, kDepthAttachmentUse);
    recording_->keep_alive.push_back(desc.depth->view);
    depth_info.imageView = desc.depth->view->view;
    depth_info.imageLayout = VK_IMAGE_LAYOUT_DEPTH_ATTACHMENT_OPTIMAL;
    depth_info.loadOp =
        desc.depth->clear ? VK_ATTACHMENT_LOAD_OP_CLEAR : VK_ATTACHMENT_LOAD_OP_LOAD;
    depth_info.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
    // Read only when depth is cleared; otherwise the 1.0 is a filler.
    depth_info.clearValue.depthStencil = {.depth = desc.depth->clear.value_or(1.0f), .stencil = 0};
    state->has_depth = true;
  }
  VkRenderingInfo rendering{
      .sType = VK_STRUCTURE_TYPE_RENDERING_INFO,
      .renderArea = {.offset = {0, 0}, .extent = {color.width, color.height}},
      .layerCount = 1,
      .colorAttachmentCount = 1,
      .pColorAttachments = &color_info,
      .pDepthAttachment = desc.depth ? &depth_info : nullptr,
  };
  vkCmdBeginRendering(commands, &rendering);

  // Vulkan's clip space has y pointing down; a viewport of negative height
  // turns it up, as the renderer's matrices and the overlay expect. Every
  // pass gets the same flip.
  VkViewport viewport{
      .x = 0.0f,
      .y = static_cast<float>(color.height),
      .width = static_cast<float>(color.width),
      .height = -static_cast<float>(color.height),
      .minDepth = 0.0f,
      .maxDepth = 1.0f,
  };
  // For a height of 600, y starts at 600 and the height is -600, so clip-space y = 1 lands on row
  // 0, the top, and y = -1 on row 600.
  vkCmdSetViewport(commands, 0, 1, &viewport);
  VkRect2D scissor{.offset = {0, 0}, .extent = {color.width, color.height}};
  // The scissor is not flipped: it counts framebuffer rows from the top and covers the whole
  // attachment.
  vkCmdSetScissor(commands, 0, 1, &scissor);

  // Keeps the encoder from copying, finishing or opening another pass until RenderPass::end clears
  // it.
  pass_open_ = true;
  // The pass keeps a plain pointer to this encoder, which must therefore stay where it is until
  // the pass has ended.
  return RenderPass(this, std::move(state));
}

void CommandEncoder::copy_texture_to_buffer(const TexturePtr& texture, const BufferPtr& buffer,
                                            uint32_t bytes_per_row) {
  if (pass_open_) gpu_misuse("copy recorded inside a render pass");
  if ((texture->usage & texture_usage::kCopySrc) == 0) {
    gpu_misuse("copy from a texture without copy-source usage");
  }
  if (texture->format == TextureFormat::kDepth32Float) gpu_misuse("depth textures are not copied");
  if ((buffer->usage & buffer_usage::kCopyDst) == 0) {
    gpu_misuse("copy into a buffer without copy-destination usage");
  }
  const uint64_t tight_row = kBytesPerTexel * texture->width;
  // Rows may be padded but not cut. A width of 100 needs 400 bytes; if the alignment were 256, the
  // smallest row accepted would be 512.
  if (bytes_per_row % kCopyRowAlignment != 0 || bytes_per_row < tight_row) {
    gpu_misuse(fmt::format("copy row of {} bytes for a row of {} bytes", bytes_per_row, tight_row));
  }
  // Widened to 64 bits before the multiplication, so a large copy cannot wrap and slip past the
  // check. The last row counts in full, padding included.
  if (uint64_t{bytes_per_row} * texture->height > buffer->size) {
    gpu_misuse(fmt::format("copy of {} rows of {} bytes into a {}-byte buffer", texture->height,
                           bytes_per_row, buffer->size));
  }
  VkCommandBuffer commands = recording_->commands;
  transition_texture(commands, *texture, kCopySourceUse);
  // Vulkan counts bufferRowLength in texels, not bytes: rows of 512 bytes become 128 texels.
  VkBufferImageCopy region{
      .bufferOffset = 0,
      .bufferRowLength = static_cast<uint32_t>(bytes_per_row / kBytesPerTexel),
      .bufferImageHeight = texture->height,
      .imageSubresource = {.aspectMask = VK_IMAGE_ASPECT_COLOR_BIT,
                           .mipLevel = 0,
                           .baseArrayLayer = 0,
                           .layerCount = 1},
      .imageOffset = {0, 0, 0},
      .imageExtent = {texture->width, texture->height, 1},
  };
  vkCmdCopyImageToBuffer(commands, texture->image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                         buffer->buffer, 1, &region);
  // Waiting for a fence does not by itself make GPU writes visible to the CPU, so a buffer that
  // will be mapped needs this barrier too.
  if ((buffer->usage & buffer_usage::kMapRead) != 0) record_host_read_barrier(commands, buffer->buffer);
  recording_->keep_alive.push_back(texture);
  recording_->keep_alive.push_back(buffer);
}

// Commands recorded through this handle are not tracked, so the caller must pass the objects they
// use to keep_alive.
VkCommandBuffer CommandEncoder::vulkan_commands() const {
  if (pass_open_) gpu_misuse("raw commands recorded inside a render pass");
  return recording_->commands;
}

void CommandEncoder::keep_alive(std::shared_ptr<const void> object) {
  recording_->keep_alive.push_back(std::move(object));
}

CommandBuffer CommandEncoder::finish() {
  if (pass_open_) gpu_misuse("command encoder finished inside a render pass");
  check_vk(vkEndCommandBuffer(recording_->commands), "vkEndCommandBuffer");
  // Cleared before the buffer is submitted, so the next encoder can record while this buffer still
  // waits its turn.
  recording_->device->internals().encoder_open = false;
  // Leaves recording_ null, as the destructor expects. The encoder must not record any more after
  // this, since its methods dereference recording_.
  return CommandBuffer(std::move(recording_));
}

RenderPass::RenderPass(CommandEncoder* encoder, std::unique_ptr<State> state)
    : encoder_(encoder), state_(std::move(state)) {}

// The moved-from pass is left with a null state, so its destructor raises no complaint.
RenderPass::RenderPass(RenderPass&& other) noexcept
    : encoder_(other.encoder_), state_(std::move(other.state_)) {}

RenderPass::~RenderPass() {
  if (state_ && !state_->ended) gpu_misuse("a render pass was dropped before it was ended");
}

void RenderPass::set_pipeline(const RenderPipelinePtr& pipeline) {
  // Vulkan requires the pipeline's attachment formats to match those of the rendering it is used
  // in.
  if (pipeline->color_format != state_->color_format || pipeline->has_depth != state_->has_depth) {
    gpu_misuse("pipeline targets do not match the render pass attachments");
  }
  // Saves a keep_alive entry when the pipeline is the same as last time; the bind below is
  // recorded either way.
  if (pipeline != state_->pipeline) {
    encoder_->recording_->keep_alive.push_back(pipeline);
    state_->pipeline = pipeline;
  }
  vkCmdBindPipeline(state_->commands, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline->handle());
}

// Nothing is bound yet, so groups may be set before the pipeline. The offsets come one per dynamic
// binding, in binding order.
void RenderPass::set_bind_group(uint32_t index, const BindGroupPtr& group,
                                std::span<const uint32_t> dynamic_offsets) {
  if (index >= kMaxBindGroups) gpu_misuse(fmt::format("bind group index {}", index));
  if (dynamic_offsets.size() != group->dynamic_ranges.size()) {
    gpu_misuse(fmt::format("bind group needs {} dynamic offsets, given {}",
                           group->dynamic_ranges.size(), dynamic_offsets.size()));
  }
  // With a stored pair of (512, 1024), a dynamic offset of 512 is the largest accepted; 768 would
  // end at 1280 and is refused. The sum is taken in 64 bits so that it cannot wrap.
  for (size_t i = 0; i < dynamic_offsets.size(); ++i) {
    const auto [range_end, buffer_size] = group->dynamic_ranges[i];
    if (dynamic_offsets[i] % kUniformOffsetAlignment != 0 ||
        uint64_t{dynamic_offsets[i]} + range_end > buffer_size) {
      gpu_misuse(fmt::format("dynamic offset {} outside a {}-byte buffer", dynamic_offsets[i],
                             buffer_size));
    }
  }
  if (group != state_->groups[index]) {
    encoder_->recording_->keep_alive.push_back(group);
    state_->groups[index] = group;
  }
  state_->offsets[index].assign(dynamic_offsets.begin(), dynamic_offsets.end());
  // Marked even when the group is unchanged, because Vulkan takes dynamic offsets only at the
  // moment of binding.
  state_->dirty[index] = true;
}

void RenderPass::set_vertex_buffer(uint32_t slot, const BufferPtr& buffer) {
  if (slot != 0) gpu_misuse("the renderer's pipelines have one vertex buffer, slot 0");
  if ((buffer->usage & buffer_usage::kVertex) == 0)
    gpu_misuse("vertex buffer without vertex usage");
  if (buffer != state_->vertex_buffer) {
    encoder_->recording_->keep_alive.push_back(buffer);
    state_->vertex_buffer = buffer;
  }
  VkDeviceSize offset = 0;
  // Bound at once, unlike the bind groups, since vertex buffers do not depend on the pipeline
  // layout.
  vkCmdBindVertexBuffers(state_->commands, 0, 1, &buffer->buffer, &offset);
}

void RenderPass::set_index_buffer(const BufferPtr& buffer) {
  if ((buffer->usage & buffer_usage::kIndex) == 0) gpu_misuse("index buffer without index usage");
  if (buffer != state_->index_buffer) {
    encoder_->recording_->keep_alive.push_back(buffer);
    state_->index_buffer = buffer;
  }
  vkCmdBindIndexBuffer(state_->commands, buffer->buffer, 0, VK_INDEX_TYPE_UINT32);
}

// Runs at the start of each draw and binds what changed since the last one. Only the groups in the
// pipeline's layout are looked at; a group set at a higher index stays dirty until a pipeline uses
// it.
void RenderPass::flush_bind_groups() {
  State& s = *state_;
  if (!s.pipeline) gpu_misuse("draw without a pipeline");
  const PipelineLayout& layout = *s.pipeline->layout;
  // Binding under another pipeline layout can disturb sets bound before, so a change of layout
  // rebinds every group instead of working out which ones survive.
  const bool layout_changed = layout.layout != s.bound_layout;
  for (uint32_t i = 0; i < layout.groups.size(); ++i) {
    const BindGroupPtr& group = s.groups[i];
    if (!group) gpu_misuse(fmt::format("draw without bind group {}", i));
    // The same layout object passes at once. Layouts made separately also fit if their entries are
    // equal, because Vulkan accepts identically defined set layouts.
    if (group->layout != layout.groups[i] && group->layout->entries != layout.groups[i]->entries) {
      gpu_misuse(fmt::format("bind group {} does not fit the pipeline's layout", i));
    }
    if (!layout_changed && !s.dirty[i]) continue;
    vkCmdBindDescriptorSets(s.commands, VK_PIPELINE_BIND_POINT_GRAPHICS, layout.layout, i, 1,
                            &group->set, static_cast<uint32_t>(s.offsets[i].size()),
                            s.offsets[i].data());
    s.dirty[i] = false;
  }
  s.bound_layout = layout.layout;
}

void RenderPass::draw(uint32_t first_vertex, uint32_t vertex_count, uint32_t instance_count) {
  // Comes first because it refuses a draw without a pipeline, which the stride below is read from.
  flush_bind_groups();
  const State& s = *state_;
  if (!s.vertex_buffer) gpu_misuse("draw without a vertex buffer");
  // Vertices 6 to 8 with a stride of 32 give (6 + 3) * 32 = 288, the least size the buffer may
  // have. The sum is 64-bit so that two large counts cannot wrap.
  const uint64_t end = (uint64_t{first_vertex} + vertex_count) * s.pipeline->vertex_stride;
  if (end > s.vertex_buffer->size) {
    gpu_misuse(fmt::format("draw of vertices {}..{} past the end of a {}-byte buffer", first_vertex,
                           uint64_t{first_vertex} + vertex_count, s.vertex_buffer->size));
  }
  vkCmdDraw(s.commands, vertex_count, instance_count, first_vertex, 0);
}

void RenderPass::draw_indexed(uint32_t first_index, uint32_t index_count, int32_t base_vertex,
                              uint32_t instance_count) {
  flush_bind_groups();
  const State& s = *state_;
  if (!s.vertex_buffer) gpu_misuse("draw without a vertex buffer");
  if (!s.index_buffer) gpu_misuse("indexed draw without an index buffer");
  // Covers the range of indices only: first index 3 and count 3 need 24 bytes. The vertices that
  // those indices and base_vertex lead to are not checked here.
  if ((uint64_t{first_index} + index_count) * kIndexSize > s.index_buffer->size) {
    gpu_misuse(fmt::format("draw of indices {}..{} past the end of a {}-byte buffer", first_index,
                           uint64_t{first_index} + index_count, s.index_buffer->size));
  }
  vkCmdDrawIndexed(s.commands, index_count, instance_count, first_index, base_vertex, 0);
}

void RenderPass::end() {
  if (state_->ended) gpu_misuse("render pass ended twice");
  vkCmdEndRendering(state_->commands);
  state_->ended = true;
  // Gives the command buffer back to the encoder, which may now copy, begin another pass or
  // finish.
  encoder_->pass_open_ = false;
}

}  // namespace qv7::render
