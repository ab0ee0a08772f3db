#pragma once
// The thin GPU layer the renderer draws through: a small WebGPU-shaped API
// over Vulkan's C interface. Every object is a reference-counted handle, so a
// view keeps its image alive and a bind group the views, buffers and samplers
// bound in it; a submitted command buffer keeps everything it uses alive
// until its fence has signalled.
//
// Misuse of the layer (a zero-sized buffer, a texture outside 1..8192 texels
// a side, a draw past the end of a buffer, a failing Vulkan call) stops the
// program with a clear message rather than reaching the driver.

#include <vulkan/vulkan_core.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace qv7::render {

class Device;
using DevicePtr = std::shared_ptr<Device>;

// Largest texture side and buffer the renderer may create: the limits it
// asks of every adapter, whatever the adapter could do beyond them.
inline constexpr uint32_t kMaxTextureSide = 8192;
inline constexpr uint64_t kMaxBufferSize = 256ull << 20;
// Largest uniform buffer range a bind group may bind.
inline constexpr uint64_t kMaxUniformBindingSize = 64 * 1024;
// Dynamic uniform offsets are multiples of this.
inline constexpr uint32_t kUniformOffsetAlignment = 256;
// Texture-to-buffer copies need rows padded to this many bytes.
inline constexpr uint32_t kCopyRowAlignment = 256;

// ---------------------------------------------------------------- buffers

namespace buffer_usage {
inline constexpr uint32_t kVertex = 1u << 0;
inline constexpr uint32_t kIndex = 1u << 1;
inline constexpr uint32_t kUniform = 1u << 2;
inline constexpr uint32_t kCopyDst = 1u << 3;
inline constexpr uint32_t kCopySrc = 1u << 4;
inline constexpr uint32_t kMapRead = 1u << 5;
}  // namespace buffer_usage

struct Buffer {
  Buffer(DevicePtr device, VkBuffer buffer, VkDeviceMemory memory, uint64_t size, uint32_t usage);
  ~Buffer();
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;

  DevicePtr device;
  VkBuffer buffer;
  VkDeviceMemory memory;
  uint64_t size;
  uint32_t usage;
  // Host address of the whole buffer for map-read buffers, else null.
  std::byte* mapped = nullptr;
  bool mapped_coherent = true;
};
using BufferPtr = std::shared_ptr<Buffer>;

struct BufferDesc {
  std::string_view label;
  uint64_t size = 0;
  uint32_t usage = 0;
};

BufferPtr create_buffer(const DevicePtr& device, const BufferDesc& desc);
// A buffer holding `contents` from the start (its size is their size);
// copy-destination usage is added for the upload.
BufferPtr create_buffer_init(const DevicePtr& device, std::string_view label, uint32_t usage,
                             std::span<const std::byte> contents);
// The bytes of a contiguous run of plain values (a vector, an array), as
// buffer contents.
template <class Values>
std::span<const std::byte> as_bytes_of(const Values& values) {
  return std::as_bytes(std::span(values));
}

// ---------------------------------------------------------------- textures

// kBgra8Srgb holds the same sRGB bytes in blue-first order: the order
// window systems present in, for a target that is copied onto a window's
// image unchanged.
enum class TextureFormat : uint8_t { kRgba8Srgb, kRgba8Unorm, kDepth32Float, kBgra8Srgb };

namespace texture_usage {
inline constexpr uint32_t kSampled = 1u << 0;
inline constexpr uint32_t kCopyDst = 1u << 1;
inline constexpr uint32_t kCopySrc = 1u << 2;
inline constexpr uint32_t kRenderAttachment = 1u << 3;
}  // namespace texture_usage

// How the commands recorded so far last used a texture: the layout it is in
// and the stages and accesses a later use must wait for.
struct TextureUse {
  VkImageLayout layout = VK_IMAGE_LAYOUT_UNDEFINED;
  VkPipelineStageFlags2 stages = VK_PIPELINE_STAGE_2_NONE;
  VkAccessFlags2 access = VK_ACCESS_2_NONE;
};

struct Texture {
  Texture(DevicePtr device, VkImage image, VkDeviceMemory memory, TextureFormat format,
          uint32_t width, uint32_t height, uint32_t usage);
  ~Texture();
  Texture(const Texture&) = delete;
  Texture& operator=(const Texture&) = delete;

  DevicePtr device;
  VkImage image;
  VkDeviceMemory memory;
  TextureFormat format;
  uint32_t width;
  uint32_t height;
  uint32_t usage;
  TextureUse last_use;
};
using TexturePtr = std::shared_ptr<Texture>;

struct TextureDesc {
  std::string_view label;
  uint32_t width = 0;
  uint32_t height = 0;
  TextureFormat format = TextureFormat::kRgba8Srgb;
  uint32_t usage = 0;
};

TexturePtr create_texture(const DevicePtr& device, const TextureDesc& desc);
// A 2D texture created with its texels: 4 bytes each, rows top to bottom,
// tightly packed. Copy-destination usage is added for the upload.
TexturePtr create_texture_with_data(const DevicePtr& device, const TextureDesc& desc,
                                    std::span<const uint8_t> texels);

struct TextureView {
  TextureView(TexturePtr texture, VkImageView view);
  ~TextureView();
  TextureView(const TextureView&) = delete;
  TextureView& operator=(const TextureView&) = delete;

  TexturePtr texture;
  VkImageView view;
};
using TextureViewPtr = std::shared_ptr<TextureView>;

// The whole texture in its own format.
TextureViewPtr create_view(const TexturePtr& texture);

// ---------------------------------------------------------------- samplers

enum class AddressMode : uint8_t { kClampToEdge, kRepeat };

// Filtering is the same for every sampler the renderer makes: linear within
// a level, nearest between levels, level of detail clamped to 0..32.
struct SamplerDesc {
  AddressMode address_u = AddressMode::kClampToEdge;
  AddressMode address_v = AddressMode::kClampToEdge;
  AddressMode address_w = AddressMode::kClampToEdge;
};

struct Sampler {
  Sampler(DevicePtr device, VkSampler sampler);
  ~Sampler();
  Sampler(const Sampler&) = delete;
  Sampler& operator=(const Sampler&) = delete;

  DevicePtr device;
  VkSampler sampler;
};
using SamplerPtr = std::shared_ptr<Sampler>;

SamplerPtr create_sampler(const DevicePtr& device, const SamplerDesc& desc);

// ---------------------------------------------------------------- bind groups

namespace shader_stage {
inline constexpr uint32_t kVertex = 1u << 0;
inline constexpr uint32_t kFragment = 1u << 1;
}  // namespace shader_stage

enum class BindingKind : uint8_t { kUniformBuffer, kTexture, kSampler };

struct BindGroupLayoutEntry {
  uint32_t binding = 0;
  uint32_t visibility = 0;
  BindingKind kind = BindingKind::kUniformBuffer;
  bool dynamic_offset = false;
  uint64_t min_binding_size = 0;

  bool operator==(const BindGroupLayoutEntry&) const = default;
};

struct BindGroupLayout {
  BindGroupLayout(DevicePtr device, VkDescriptorSetLayout layout,
                  std::vector<BindGroupLayoutEntry> entries);
  ~BindGroupLayout();
  BindGroupLayout(const BindGroupLayout&) = delete;
  BindGroupLayout& operator=(const BindGroupLayout&) = delete;

  DevicePtr device;
  VkDescriptorSetLayout layout;
  std::vector<BindGroupLayoutEntry> entries;  // sorted by binding
  uint32_t dynamic_count = 0;
};
using BindGroupLayoutPtr = std::shared_ptr<BindGroupLayout>;

BindGroupLayoutPtr create_bind_group_layout(const DevicePtr& device, std::string_view label,
                                            std::vector<BindGroupLayoutEntry> entries);

// A uniform buffer range; size 0 means from offset to the end.
struct BufferBinding {
  BufferPtr buffer;
  uint64_t offset = 0;
  uint64_t size = 0;
};
using BindingResource = std::variant<BufferBinding, TextureViewPtr, SamplerPtr>;

struct BindGroupEntry {
  uint32_t binding = 0;
  BindingResource resource;
};

class DescriptorPool;

struct BindGroup {
  BindGroup(DevicePtr device, BindGroupLayoutPtr layout, std::shared_ptr<DescriptorPool> pool,
            VkDescriptorSet set);
  ~BindGroup();
  BindGroup(const BindGroup&) = delete;
  BindGroup& operator=(const BindGroup&) = delete;

  DevicePtr device;
  BindGroupLayoutPtr layout;
  std::shared_ptr<DescriptorPool> pool;
  VkDescriptorSet set;
  std::vector<std::shared_ptr<const void>> resources;
  // For each dynamic binding in binding order: where the bound range ends
  // and the bytes its buffer holds, to check dynamic offsets against.
  std::vector<std::pair<uint64_t, uint64_t>> dynamic_ranges;
};
using BindGroupPtr = std::shared_ptr<BindGroup>;

BindGroupPtr create_bind_group(const DevicePtr& device, const BindGroupLayoutPtr& layout,
                               const std::vector<BindGroupEntry>& entries);

struct PipelineLayout {
  PipelineLayout(DevicePtr device, VkPipelineLayout layout, std::vector<BindGroupLayoutPtr> groups);
  ~PipelineLayout();
  PipelineLayout(const PipelineLayout&) = delete;
  PipelineLayout& operator=(const PipelineLayout&) = delete;

  DevicePtr device;
  VkPipelineLayout layout;
  std::vector<BindGroupLayoutPtr> groups;
};
using PipelineLayoutPtr = std::shared_ptr<PipelineLayout>;

PipelineLayoutPtr create_pipeline_layout(const DevicePtr& device, std::string_view label,
                                         std::vector<BindGroupLayoutPtr> groups);

// ---------------------------------------------------------------- pipelines

struct ShaderModule {
  ShaderModule(DevicePtr device, VkShaderModule module);
  ~ShaderModule();
  ShaderModule(const ShaderModule&) = delete;
  ShaderModule& operator=(const ShaderModule&) = delete;

  DevicePtr device;
  VkShaderModule module;
};
using ShaderModulePtr = std::shared_ptr<ShaderModule>;

ShaderModulePtr create_shader_module(const DevicePtr& device, std::string_view label,
                                     std::span<const uint32_t> spirv);

enum class VertexFormat : uint8_t { kFloat32x2, kFloat32x3, kFloat32x4 };

struct VertexAttribute {
  VertexFormat format;
  uint32_t offset;
  uint32_t location;
};

// One vertex buffer, advanced per vertex.
struct VertexLayout {
  uint32_t stride = 0;
  std::vector<VertexAttribute> attributes;
};

enum class BlendFactor : uint8_t { kZero, kOne, kSrcAlpha, kOneMinusSrcAlpha, kSrc, kDst };

// result = source x src_factor + destination x dst_factor
struct BlendComponent {
  BlendFactor src_factor = BlendFactor::kOne;
  BlendFactor dst_factor = BlendFactor::kZero;
};

struct BlendState {
  BlendComponent color;
  BlendComponent alpha;
};

enum class CompareFunction : uint8_t { kLess, kLessEqual, kAlways };

struct DepthState {
  bool write = false;
  CompareFunction compare = CompareFunction::kAlways;
};

// Triangle lists, no culling, counter-clockwise front faces, filled, one
// sample, all colour channels written: the only kind of pipeline the
// renderer draws with.
struct RenderPipelineDesc {
  std::string_view label;
  PipelineLayoutPtr layout;
  ShaderModulePtr vertex_shader;
  ShaderModulePtr fragment_shader;
  VertexLayout vertex_layout;
  TextureFormat color_format = TextureFormat::kRgba8Srgb;
  std::optional<BlendState> blend;  // none: the output replaces the target
  std::optional<DepthState> depth;  // none: no depth attachment
};

// A pipeline is checked when it is created but made by the driver only when
// it is first bound: drivers that compile shaders as the pipeline is made
// then charge nothing for pipelines a command never draws with. A driver
// failure therefore stops the program at the first bind.
struct RenderPipeline {
  RenderPipeline(DevicePtr device, const RenderPipelineDesc& desc);
  ~RenderPipeline();
  RenderPipeline(const RenderPipeline&) = delete;
  RenderPipeline& operator=(const RenderPipeline&) = delete;

  // The driver's pipeline, made at the first call.
  VkPipeline handle();
  bool made() const { return pipeline_ != VK_NULL_HANDLE; }

  DevicePtr device;
  PipelineLayoutPtr layout;
  TextureFormat color_format;
  bool has_depth;
  uint32_t vertex_stride;

 private:
  // The description, kept until the pipeline is made; its label views
  // `label_`.
  std::string label_;
  RenderPipelineDesc desc_;
  VkPipeline pipeline_ = VK_NULL_HANDLE;
};
using RenderPipelinePtr = std::shared_ptr<RenderPipeline>;

RenderPipelinePtr create_render_pipeline(const DevicePtr& device, const RenderPipelineDesc& desc);

// ---------------------------------------------------------------- commands

struct Color {
  double r = 0.0;
  double g = 0.0;
  double b = 0.0;
  double a = 0.0;
};

struct ColorAttachment {
  TextureViewPtr view;
  std::optional<Color> clear;  // none: keep what the target holds
};

struct DepthAttachment {
  TextureViewPtr view;
  std::optional<float> clear;  // none: keep what the target holds
};

struct RenderPassDesc {
  std::string_view label;
  ColorAttachment color;
  std::optional<DepthAttachment> depth;
};

struct Recording;

// A finished list of commands, not yet submitted. Each one must be submitted,
// in the order the encoders were created: the layer tracks texture layouts
// as the commands are recorded.
class CommandBuffer {
 public:
  explicit CommandBuffer(std::unique_ptr<Recording> recording);
  CommandBuffer(CommandBuffer&&) noexcept;
  CommandBuffer& operator=(CommandBuffer&&) noexcept;
  ~CommandBuffer();

  std::unique_ptr<Recording> recording;
};

class RenderPass;

// One encoder may be open on a device at a time.
class CommandEncoder {
 public:
  explicit CommandEncoder(const DevicePtr& device);
  CommandEncoder(const CommandEncoder&) = delete;
  CommandEncoder& operator=(const CommandEncoder&) = delete;
  ~CommandEncoder();

  RenderPass begin_render_pass(const RenderPassDesc& desc);
  // The Vulkan command buffer being recorded, for the layer's own commands
  // on images it does not wrap (a swapchain's), and a handle the commands
  // keep alive until they have run.
  VkCommandBuffer vulkan_commands() const;
  void keep_alive(std::shared_ptr<const void> object);
  // Copies the whole texture into the buffer from offset 0, each row
  // starting at a multiple of bytes_per_row (itself a multiple of 256).
  void copy_texture_to_buffer(const TexturePtr& texture, const BufferPtr& buffer,
                              uint32_t bytes_per_row);
  CommandBuffer finish();

 private:
  friend class RenderPass;
  std::unique_ptr<Recording> recording_;
  bool pass_open_ = false;
};

class RenderPass {
 public:
  RenderPass(RenderPass&&) noexcept;
  RenderPass(const RenderPass&) = delete;
  RenderPass& operator=(const RenderPass&) = delete;
  ~RenderPass();

  void set_pipeline(const RenderPipelinePtr& pipeline);
  void set_bind_group(uint32_t index, const BindGroupPtr& group,
                      std::span<const uint32_t> dynamic_offsets = {});
  void set_vertex_buffer(uint32_t slot, const BufferPtr& buffer);
  // Indices are always u32.
  void set_index_buffer(const BufferPtr& buffer);
  void draw(uint32_t first_vertex, uint32_t vertex_count, uint32_t instance_count = 1);
  void draw_indexed(uint32_t first_index, uint32_t index_count, int32_t base_vertex = 0,
                    uint32_t instance_count = 1);
  void end();

 private:
  friend class CommandEncoder;
  struct State;
  RenderPass(CommandEncoder* encoder, std::unique_ptr<State> state);
  void flush_bind_groups();

  CommandEncoder* encoder_;
  std::unique_ptr<State> state_;
};

// ---------------------------------------------------------------- device

// The device's single queue. Writes and submissions take effect in call
// order: a buffer written before a submission is seen by its commands.
class Queue {
 public:
  Queue() = default;
  explicit Queue(DevicePtr device) : device_(std::move(device)) {}

  void write_buffer(const BufferPtr& buffer, uint64_t offset,
                    std::span<const std::byte> data) const;
  void submit(std::vector<CommandBuffer> buffers) const;

 private:
  DevicePtr device_;
};

// What to open: validation reports each message of the Khronos validation
// layer (with synchronisation checks) to the callback.
//
// A presentable device also names the instance extensions its window system
// needs for a surface and makes that surface on the new instance; only an
// adapter with VK_KHR_swapchain and a graphics queue that can present to the
// surface is then chosen. The device owns the surface from then on.
struct DeviceOptions {
  bool validation = false;
  std::function<void(std::string_view)> on_validation_message;
  std::vector<std::string> surface_extensions;
  std::function<VkSurfaceKHR(VkInstance)> make_surface;  // none: offscreen only
};

struct AdapterInfo {
  std::string name;
  VkPhysicalDeviceType type = VK_PHYSICAL_DEVICE_TYPE_OTHER;
};

// Orders adapters by preference: discrete, integrated, virtual, CPU, other.
int adapter_rank(VkPhysicalDeviceType type);

// Why no device could be opened: no usable adapter, no adapter that can
// present to the surface, or the chosen adapter refused the device. The
// reason is plain text for the caller's message.
struct OpenDeviceError {
  enum class Stage : uint8_t { kAdapter, kPresent, kDevice } stage;
  std::string reason;
};
// Opens the most preferred usable adapter (Vulkan 1.3 with a graphics queue;
// lavapipe qualifies) with its device and queue.
std::variant<DevicePtr, OpenDeviceError> open_device(const DeviceOptions& options);

// What a device has made and written so far: lets a caller check that
// repeated frames make nothing new and write only what they must.
struct GpuActivity {
  uint64_t buffers = 0;
  uint64_t textures = 0;
  uint64_t bind_groups = 0;
  uint64_t queue_writes = 0;
  uint64_t queue_write_bytes = 0;
};
const GpuActivity& device_activity(const DevicePtr& device);

// Blocks until all submitted work is done and releases what it held; the
// contents of map-read buffers written by that work are then readable.
void wait_idle(const DevicePtr& device);

// Queue writes and initial contents waiting for the next submission. Each
// holds a staging buffer and a copy command until then, so a caller that
// writes frame after frame without submitting sees this grow.
size_t unsubmitted_uploads(const DevicePtr& device);

// The host's view of a map-read buffer. Call after wait_idle.
std::span<const std::byte> mapped_bytes(const BufferPtr& buffer);

// Everything about the device the layer keeps; its members are the layer's
// own business.
struct DeviceInternals;

class Device {
 public:
  explicit Device(std::unique_ptr<DeviceInternals> internals);
  ~Device();
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;

  const AdapterInfo& adapter() const;
  VkDevice handle() const;
  DeviceInternals& internals() { return *internals_; }

 private:
  std::unique_ptr<DeviceInternals> internals_;
};

}  // namespace qv7::render
