#pragma once
// The meshes of live actors: their upload (one vertex and index buffer and
// one texture bind group per section, textures shared through a cache),
// their re-posing, and their draws with the "dynamic" shader's opaque,
// alpha-blended and additive pipelines. Each draw's model matrix and light
// sit in the "instances" buffer, 256 bytes apart, selected by one bind
// group's dynamic offset.

#include <cstdint>
#include <memory>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/mat4.h"
#include "core/vec3.h"
#include "render/exclusive_use.h"
#include "render/gpu.h"
#include "render/mesh_geometry.h"
#include "render/texture_record.h"

namespace qv7::render {

// Bytes of one `Model` record (model matrix, light) and the stride between
// records in the "instances" buffer.
inline constexpr uint64_t kModelRecordSize = 80;
inline constexpr uint64_t kModelRecordStride = 256;
inline constexpr uint64_t kInitialInstanceCapacity = 256;
// Draws of one frame beyond this many are left out: their records would
// pass the largest buffer the renderer may make.
inline constexpr uint64_t kMaxDynamicDraws = kMaxBufferSize / kModelRecordStride;

struct GpuMeshSection {
  BindGroupPtr bind_group;  // texture, sampler, neutral lightmap, sampler
  BufferPtr vertex_buffer;  // rewritten in place by a re-pose
  BufferPtr index_buffer;
  uint64_t section = 0;  // position in the geometry's sections, empty ones counted
  uint32_t index_count = 0;
  uint8_t blend = kBlendOpaque;
};

struct GpuMesh {
  core::Mat4 transform = core::kMat4Identity;  // the geometry's
  std::vector<GpuMeshSection> sections;        // the sections that have indices
};

// One live mesh of a frame: actor space to world space (column by column)
// and the light reaching the actor, halved (0.5 shows the texture as is).
struct DynamicDraw {
  core::Mat4 model = core::kMat4Identity;
  std::shared_ptr<const GpuMesh> mesh{};
  core::Vec3 light{0.5f, 0.5f, 0.5f};
};

// Each use holds its guard for as long as it works with the cache; a second
// use meanwhile (a texture source or a draw calling back into the renderer)
// stops the program.
struct DynamicInstances {
  BufferPtr instances_buffer;
  BindGroupPtr model_bind_group;
  uint64_t capacity = 0;  // records the buffer holds; never shrinks
  ExclusiveUse use;
};

struct MeshTextureCache {
  std::unordered_map<TextureKey, TextureViewPtr, TextureKeyHash> views;  // only grows
  ExclusiveUse use;
};

struct DynamicPipelines {
  RenderPipelinePtr opaque_pipeline;    // "dynamic"
  RenderPipelinePtr alpha_pipeline;     // "dynamic alpha"
  RenderPipelinePtr additive_pipeline;  // "dynamic additive"
  BindGroupLayoutPtr model_layout;
  DynamicInstances instances;
  MeshTextureCache texture_cache;
};

DynamicPipelines create_dynamic_pipelines(const Gpu& gpu);

// A fresh "instances" buffer of `capacity` records and its bind group.
DynamicInstances create_dynamic_instances(const Gpu& gpu, const BindGroupLayoutPtr& model_layout,
                                          uint64_t capacity);

// Uploads every section that has indices. A texture is uploaded once per
// key, through the source; a section without one, or whose image is missing
// or refused, gets a grey texel of its own.
GpuMesh upload_mesh(DynamicPipelines& pipelines, const Gpu& gpu, const MeshGeometry& geometry,
                    const TextureSource& source);

// Moves the skeletal vertices of an uploaded mesh to the posed points,
// rewriting whole vertex buffers through the queue; a vertex whose point is
// past the list keeps its place. Static meshes are left as they are.
void pose_section_vertices(const Gpu& gpu, const GpuMesh& mesh, const MeshGeometry& geometry,
                           std::span<const core::Vec3> posed_points);

// The draws of a frame together with the pipelines whose "instances"
// buffer holds their records, in list order.
struct DynamicDrawSet {
  std::span<const DynamicDraw> draws;
  const DynamicPipelines& pipelines;
};

// A section mode and the pipeline that draws the sections of that blend
// kind; mode 0 also draws masked sections (blend 1).
using SectionPipeline = std::pair<uint8_t, RenderPipelinePtr>;

// For each pair in order, every matching section of every draw in list
// order. A pipeline is set before its first matching section only, so one
// that no section uses is never made. Bind group 0 is the pass's.
void draw_dynamic_items(const DynamicDrawSet& set, RenderPass& pass,
                        std::span<const SectionPipeline> pairs);

// Writes the `Model` records of the first kMaxDynamicDraws draws into
// "instances" (growing it to the next power of two when it is too small)
// with one queue write; nothing is written without draws. The records are
// for the frame submitted next. The caller holds the instances' guard
// (draw_world_frame does, until its passes are recorded).
void write_dynamic_instances(DynamicPipelines& pipelines, const Gpu& gpu,
                             std::span<const DynamicDraw> draws);

}  // namespace qv7::render
