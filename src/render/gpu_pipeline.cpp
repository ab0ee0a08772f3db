// Shader modules and render pipelines.

#include <fmt/format.h>

#include "render/gpu_internals.h"
#include "render/vk_check.h"

namespace qv7::render {
namespace {

// Turns the engine's attribute format into the driver's for the attribute table in
// make_graphics_pipeline. It pairs with vertex_format_size: a new format needs a case in both, so
// that what the driver fetches and what the bounds check counts agree.
VkFormat vk_vertex_format(VertexFormat format) {
  switch (format) {
    case VertexFormat::kFloat32x2:
      return VK_FORMAT_R32G32_SFLOAT;
    case VertexFormat::kFloat32x3:
      return VK_FORMAT_R32G32B32_SFLOAT;
    case VertexFormat::kFloat32x4:
      return VK_FORMAT_R32G32B32A32_SFLOAT;
  }
  return VK_FORMAT_UNDEFINED;
}

// Bytes one attribute takes in the vertex: four per component, so kFloat32x3 gives 3 * 4 = 12.
// create_render_pipeline adds this to the offset to find where the attribute ends.
uint32_t vertex_format_size(VertexFormat format) {
  switch (format) {
    case VertexFormat::kFloat32x2:
      return 8;
    case VertexFormat::kFloat32x3:
      return 12;
    case VertexFormat::kFloat32x4:
      return 16;
  }
  return 0;
}

// Serves both the colour and the alpha half of a blend. kSrc and kDst map to the COLOR factors,
// which Vulkan reads as the alpha component when they are used in the alpha equation, so no
// separate alpha variants are needed.
VkBlendFactor vk_blend_factor(BlendFactor factor) {
  switch (factor) {
    case BlendFactor::kZero:
      return VK_BLEND_FACTOR_ZERO;
    case BlendFactor::kOne:
      return VK_BLEND_FACTOR_ONE;
    case BlendFactor::kSrcAlpha:
      return VK_BLEND_FACTOR_SRC_ALPHA;
    case BlendFactor::kOneMinusSrcAlpha:
      return VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
    case BlendFactor::kSrc:
      return VK_BLEND_FACTOR_SRC_COLOR;
    case BlendFactor::kDst:
      return VK_BLEND_FACTOR_DST_COLOR;
  }
  return VK_BLEND_FACTOR_ZERO;
}

VkCompareOp vk_compare(CompareFunction compare) {
  switch (compare) {
    case CompareFunction::kLess:
      return VK_COMPARE_OP_LESS;
    case CompareFunction::kLessEqual:
      return VK_COMPARE_OP_LESS_OR_EQUAL;
    case CompareFunction::kAlways:
      return VK_COMPARE_OP_ALWAYS;
  }
  return VK_COMPARE_OP_ALWAYS;
}

// Both limits are inclusive: a stride of 2048 bytes or 16 attributes still passes the check in
// create_render_pipeline, while 2049 or 17 does not.
constexpr uint32_t kMaxVertexStride = 2048;
constexpr size_t kMaxVertexAttributes = 16;

// Makes the driver's pipeline from a description create_render_pipeline
// has checked.
VkPipeline make_graphics_pipeline(DeviceInternals& d, const RenderPipelineDesc& desc) {
  const VertexLayout& vertices = desc.vertex_layout;
  // Both shaders must have an entry point called "main". The modules are read through desc, so
  // they have to stay alive until vkCreateGraphicsPipelines returns.
  VkPipelineShaderStageCreateInfo stages[] = {
      {.sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO,
       .stage = VK_SHADER_STAGE_VERTEX_BIT,
       .module = desc.vertex_shader->module,
       .pName = "main"},
      {.sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO,
       .stage = VK_SHADER_STAGE_FRAGMENT_BIT,
       .module = desc.fragment_shader->module,
       .pName = "main"},
  };
  // One interleaved buffer at binding 0 feeds every attribute, and the stride steps it once per
  // vertex. There is no per-instance input.
  VkVertexInputBindingDescription binding{
      .binding = 0, .stride = vertices.stride, .inputRate = VK_VERTEX_INPUT_RATE_VERTEX};
  // The create info below keeps a raw pointer into this vector, so it must be filled completely
  // before data() is taken and must live until the create call. A later push_back could move the
  // elements.
  std::vector<VkVertexInputAttributeDescription> attributes;
  for (const VertexAttribute& attribute : vertices.attributes) {
    attributes.push_back({.location = attribute.location,
                          .binding = 0,
                          .format = vk_vertex_format(attribute.format),
                          .offset = attribute.offset});
  }
  VkPipelineVertexInputStateCreateInfo vertex_input{
      .sType = VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO,
      .vertexBindingDescriptionCount = 1,
      .pVertexBindingDescriptions = &binding,
      .vertexAttributeDescriptionCount = static_cast<uint32_t>(attributes.size()),
      .pVertexAttributeDescriptions = attributes.data(),
  };
  VkPipelineInputAssemblyStateCreateInfo input_assembly{
      .sType = VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO,
      .topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST,
  };
  // Only the counts are fixed here. The rectangles have no pointers because both are dynamic
  // state, listed further down.
  VkPipelineViewportStateCreateInfo viewport{
      .sType = VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO,
      .viewportCount = 1,
      .scissorCount = 1,
  };
  // Culling is off, so triangles are drawn whichever way they wind and frontFace discards nothing.
  VkPipelineRasterizationStateCreateInfo rasterization{
      .sType = VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO,
      .depthClampEnable = VK_FALSE,
      .rasterizerDiscardEnable = VK_FALSE,
      .polygonMode = VK_POLYGON_MODE_FILL,
      .cullMode = VK_CULL_MODE_NONE,
      .frontFace = VK_FRONT_FACE_COUNTER_CLOCKWISE,
      .depthBiasEnable = VK_FALSE,
      .lineWidth = 1.0f,
  };
  VkPipelineMultisampleStateCreateInfo multisample{
      .sType = VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO,
      .rasterizationSamples = VK_SAMPLE_COUNT_1_BIT,
  };
  // Filled in even when the description has no depth, with the test and writes off. In that case
  // the create info below passes null instead of this struct.
  VkPipelineDepthStencilStateCreateInfo depth_stencil{
      .sType = VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO,
      .depthTestEnable = desc.depth ? VK_TRUE : VK_FALSE,
      .depthWriteEnable = desc.depth && desc.depth->write ? VK_TRUE : VK_FALSE,
      .depthCompareOp = desc.depth ? vk_compare(desc.depth->compare) : VK_COMPARE_OP_ALWAYS,
      .depthBoundsTestEnable = VK_FALSE,
      .stencilTestEnable = VK_FALSE,
      .minDepthBounds = 0.0f,
      .maxDepthBounds = 1.0f,
  };
  // With blending disabled the factors stay zero and Vulkan ignores them; the fragment's colour
  // then replaces the target in all four channels.
  VkPipelineColorBlendAttachmentState blend_attachment{
      .blendEnable = desc.blend ? VK_TRUE : VK_FALSE,
      .colorWriteMask = VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT |
                        VK_COLOR_COMPONENT_B_BIT | VK_COLOR_COMPONENT_A_BIT,
  };
  // Both halves add the weighted source and target. With kSrcAlpha and kOneMinusSrcAlpha, a source
  // alpha of 0.25 gives 0.25 * source + 0.75 * target.
  if (desc.blend) {
    blend_attachment.srcColorBlendFactor = vk_blend_factor(desc.blend->color.src_factor);
    blend_attachment.dstColorBlendFactor = vk_blend_factor(desc.blend->color.dst_factor);
    blend_attachment.colorBlendOp = VK_BLEND_OP_ADD;
    blend_attachment.srcAlphaBlendFactor = vk_blend_factor(desc.blend->alpha.src_factor);
    blend_attachment.dstAlphaBlendFactor = vk_blend_factor(desc.blend->alpha.dst_factor);
    blend_attachment.alphaBlendOp = VK_BLEND_OP_ADD;
  }
  VkPipelineColorBlendStateCreateInfo color_blend{
      .sType = VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO,
      .attachmentCount = 1,
      .pAttachments = &blend_attachment,
  };
  // Because these are dynamic, a command buffer must set a viewport and a scissor before it draws
  // with this pipeline. In return, a change of target size needs no new pipeline.
  VkDynamicState dynamic_states[] = {VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR};
  VkPipelineDynamicStateCreateInfo dynamic{
      .sType = VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO,
      .dynamicStateCount = 2,
      .pDynamicStates = dynamic_states,
  };
  VkFormat color_format = vk_format(desc.color_format);
  // Dynamic rendering takes the attachment formats here in place of a render pass object. They
  // must match the attachments of the pass the pipeline is used in: one colour target, plus a
  // kDepth32Float one exactly when desc.depth is set.
  VkPipelineRenderingCreateInfo rendering{
      .sType = VK_STRUCTURE_TYPE_PIPELINE_RENDERING_CREATE_INFO,
      .colorAttachmentCount = 1,
      .pColorAttachmentFormats = &color_format,
      .depthAttachmentFormat =
          desc.depth ? vk_format(TextureFormat::kDepth32Float) : VK_FORMAT_UNDEFINED,
      .stencilAttachmentFormat = VK_FORMAT_UNDEFINED,
  };
  // The rendering formats travel in pNext, and everything this struct points at is a local or part
  // of desc, so the driver call has to come before this function returns.
  VkGraphicsPipelineCreateInfo info{
      .sType = VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO,
      .pNext = &rendering,
      .stageCount = 2,
      .pStages = stages,
      .pVertexInputState = &vertex_input,
      .pInputAssemblyState = &input_assembly,
      .pViewportState = &viewport,
      .pRasterizationState = &rasterization,
      .pMultisampleState = &multisample,
      .pDepthStencilState = desc.depth ? &depth_stencil : nullptr,
      .pColorBlendState = &color_blend,
      .pDynamicState = &dynamic,
      .layout = desc.layout->layout,
  };
  VkPipeline pipeline = VK_NULL_HANDLE;
  check_vk(vkCreateGraphicsPipelines(d.device, VK_NULL_HANDLE, 1, &info, nullptr, &pipeline),
           "vkCreateGraphicsPipelines");
  name_object(d, VK_OBJECT_TYPE_PIPELINE, reinterpret_cast<uint64_t>(pipeline), desc.label);
  return pipeline;
}

}  // namespace

// Takes over module_in, which the destructor later destroys through the stored device.
ShaderModule::ShaderModule(DevicePtr device_in, VkShaderModule module_in)
    : device(std::move(device_in)), module(module_in) {}

// Vulkan lets a module go once the pipelines built from it exist, so this may run while such
// pipelines are still in use.
ShaderModule::~ShaderModule() { vkDestroyShaderModule(device->handle(), module, nullptr); }

ShaderModulePtr create_shader_module(const DevicePtr& device, std::string_view label,
                                     std::span<const uint32_t> spirv) {
  if (spirv.empty()) gpu_misuse(fmt::format("shader \"{}\" without code", label));
  // codeSize counts bytes while pCode points at 32-bit words, so 100 words give a codeSize of 400.
  VkShaderModuleCreateInfo info{
      .sType = VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO,
      .codeSize = spirv.size_bytes(),
      .pCode = spirv.data(),
  };
  DeviceInternals& d = device->internals();
  VkShaderModule module = VK_NULL_HANDLE;
  check_vk(vkCreateShaderModule(d.device, &info, nullptr, &module), "vkCreateShaderModule");
  name_object(d, VK_OBJECT_TYPE_SHADER_MODULE, reinterpret_cast<uint64_t>(module), label);
  return std::make_shared<ShaderModule>(device, module);
}

// Makes no driver call; it keeps the description so that handle() can build the pipeline later.
// The fields copied out of desc stay readable without building anything.
RenderPipeline::RenderPipeline(DevicePtr device_in, const RenderPipelineDesc& desc)
    : device(std::move(device_in)),
      layout(desc.layout),
      color_format(desc.color_format),
      has_depth(desc.depth.has_value()),
      vertex_stride(desc.vertex_layout.stride),
      label_(desc.label),
      desc_(desc) {
  // desc_ is read long after the caller's description may be gone, so its label is set from the
  // one this object holds.
  desc_.label = label_;
}

// pipeline_ is still null if handle() was never called, and then there is nothing to destroy.
RenderPipeline::~RenderPipeline() {
  if (pipeline_ != VK_NULL_HANDLE) vkDestroyPipeline(device->handle(), pipeline_, nullptr);
}

// Builds the pipeline on the first call and returns the same handle on later ones, so the cost of
// compiling falls on the first use and unused pipelines cost none.
VkPipeline RenderPipeline::handle() {
  if (pipeline_ == VK_NULL_HANDLE) {
    pipeline_ = make_graphics_pipeline(device->internals(), desc_);
    // Only the made pipeline is needed from here on.
    desc_.vertex_shader.reset();
    // This gives up the pipeline's own hold on the shaders; a module lives on if something else
    // still points to it. desc_ can't be used to build again after this, which is why the handle
    // is stored first.
    desc_.fragment_shader.reset();
  }
  return pipeline_;
}

// Checks the whole description up front, so that a bad one is reported where it is written and not
// at the first handle() call. No Vulkan pipeline exists yet when this returns.
RenderPipelinePtr create_render_pipeline(const DevicePtr& device, const RenderPipelineDesc& desc) {
  if (!desc.layout || !desc.vertex_shader || !desc.fragment_shader) {
    gpu_misuse(fmt::format("pipeline \"{}\" lacks its layout or a shader", desc.label));
  }
  const VertexLayout& vertices = desc.vertex_layout;
  // An empty attribute list passes, but a zero stride does not.
  if (vertices.stride == 0 || vertices.stride > kMaxVertexStride ||
      vertices.attributes.size() > kMaxVertexAttributes) {
    gpu_misuse(fmt::format("pipeline \"{}\" has an unusable vertex layout", desc.label));
  }
  // Depth is asked for through desc.depth; color_format is for the colour attachment alone.
  if (desc.color_format == TextureFormat::kDepth32Float) {
    gpu_misuse("a colour target cannot have a depth format");
  }
  for (const VertexAttribute& attribute : vertices.attributes) {
    // An attribute may end exactly at the stride: with a stride of 20, a kFloat32x2 at offset 12
    // ends at 20 and fits, while one at 16 ends at 24 and is refused. The sum is done in 64 bits
    // because a huge offset would wrap in 32 and look small: 4294967292 + 8 would come out as 4.
    if (uint64_t{attribute.offset} + vertex_format_size(attribute.format) > vertices.stride) {
      gpu_misuse(fmt::format("pipeline \"{}\": attribute {} lies outside the vertex", desc.label,
                             attribute.location));
    }
  }
  return std::make_shared<RenderPipeline>(device, desc);
}

}  // namespace qv7::render
