#pragma once
// Pipelines for the meshes of live actors: the "dynamic" shader with its
// opaque, alpha-blended and additive pipelines, and the "instances" buffer
// whose 256-byte records one bind group selects by dynamic offset.

#include <cstdint>

#include "render/gpu.h"

namespace qv7::render {

// Bytes of one `Model` record (model matrix, light) and the stride between
// records in the "instances" buffer.
inline constexpr uint64_t kModelRecordSize = 80;
inline constexpr uint64_t kModelRecordStride = 256;
inline constexpr uint64_t kInitialInstanceCapacity = 256;

struct DynamicInstances {
  BufferPtr instances_buffer;
  BindGroupPtr model_bind_group;
  uint64_t capacity = 0;  // records the buffer holds
};

struct DynamicPipelines {
  RenderPipelinePtr opaque_pipeline;    // "dynamic"
  RenderPipelinePtr alpha_pipeline;     // "dynamic alpha"
  RenderPipelinePtr additive_pipeline;  // "dynamic additive"
  BindGroupLayoutPtr model_layout;
  DynamicInstances instances;
};

DynamicPipelines create_dynamic_pipelines(const Gpu& gpu);

// A fresh "instances" buffer of `capacity` records and its bind group.
DynamicInstances create_dynamic_instances(const Gpu& gpu, const BindGroupLayoutPtr& model_layout,
                                          uint64_t capacity);

}  // namespace qv7::render
