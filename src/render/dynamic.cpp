/*
 * Uploads meshes section by section, re-poses their vertices and draws them with per-draw records
 * kept in one uniform buffer. The link between writing and drawing is the list position:
 * write_dynamic_instances puts draw d at d * 256 bytes, and draw_dynamic_items binds that same
 * offset, so both must get the same list in the same order. The write comes first in a frame,
 * because growing the buffer also replaces the bind group that the draws use. Textures go through
 * a shared cache that is guarded while a source runs.
 */
#include "render/dynamic.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "render/blend_states.h"
#include "render/scene_vertex.h"
#include "render/shaders.h"
#include "render/texture_upload.h"

namespace qv7::render {
namespace {

constexpr size_t kModelMatrixBytes = 64;

// The view of a section's texture from the cache, uploading it on first
// use; null when there is none to upload.
TextureViewPtr cached_mesh_texture(MeshTextureCache& cache, const Gpu& gpu, const TextureKey& key,
                                   const TextureSource& source) {
  if (auto found = cache.views.find(key); found != cache.views.end()) return found->second;
  // A failed upload returns before the emplace below, so the cache holds no null views and the
  // next section with this key asks the source again.
  TextureViewPtr view = source ? upload_colour_texture(gpu, source(key)) : nullptr;
  if (!view) return nullptr;
  cache.views.emplace(key, view);
  return view;
}

}  // namespace

DynamicInstances create_dynamic_instances(const Gpu& gpu, const BindGroupLayoutPtr& model_layout,
                                          uint64_t capacity) {
  DynamicInstances instances;
  instances.capacity = capacity;
  instances.instances_buffer =
      create_buffer(gpu.device, {.label = "instances",
                                 .size = capacity * kModelRecordStride,
                                 .usage = buffer_usage::kUniform | buffer_usage::kCopyDst});
  // The binding covers a single 80-byte record, not the whole buffer; the dynamic offset given at
  // draw time slides that window. The last record starts at (capacity - 1) * 256 and so still
  // fits.
  instances.model_bind_group = create_bind_group(
      gpu.device, model_layout,
      {{.binding = 0,
        .resource = BufferBinding{
            .buffer = instances.instances_buffer, .offset = 0, .size = kModelRecordSize}}});
  return instances;
}

DynamicPipelines create_dynamic_pipelines(const Gpu& gpu) {
  DynamicPipelines pipelines;
  pipelines.model_layout =
      create_bind_group_layout(gpu.device, "model",
                               {{.binding = 0,
                                 .visibility = shader_stage::kVertex | shader_stage::kFragment,
                                 .kind = BindingKind::kUniformBuffer,
                                 .dynamic_offset = true,
                                 .min_binding_size = kModelRecordSize}});
  // The position in this list is the group number the draws bind: globals 0, texture 1, model 2.
  // The first two are the layouts the scene pipelines use as well.
  PipelineLayoutPtr layout = create_pipeline_layout(
      gpu.device, "dynamic", {gpu.globals_layout, gpu.texture_layout, pipelines.model_layout});
  ShaderModulePtr vs = create_shader(gpu.device, ShaderEntry::kDynamicVs);
  ShaderModulePtr fs = create_shader(gpu.device, ShaderEntry::kDynamicFs);
  ShaderModulePtr fs_blend = create_shader(gpu.device, ShaderEntry::kDynamicFsBlend);

  // The variants share the vertex shader, vertex layout and depth test, and differ in fragment
  // shader, blending and depth writes. Blended sections are tested against the depth buffer but
  // leave it unchanged, so they do not hide what is drawn behind them later.
  auto make = [&](const char* label, const ShaderModulePtr& fragment,
                  std::optional<BlendState> blend, bool depth_write) {
    return create_render_pipeline(
        gpu.device, {.label = label,
                     .layout = layout,
                     .vertex_shader = vs,
                     .fragment_shader = fragment,
                     .vertex_layout = scene_vertex_layout(),
                     .color_format = gpu.color_format,
                     .blend = blend,
                     .depth = DepthState{.write = depth_write, .compare = CompareFunction::kLess}});
  };
  pipelines.opaque_pipeline = make("dynamic", fs, std::nullopt, true);
  pipelines.alpha_pipeline = make("dynamic alpha", fs_blend, kAlphaBlending, false);
  pipelines.additive_pipeline = make("dynamic additive", fs_blend, kAdditiveWithAlphaBlend, false);
  pipelines.instances =
      create_dynamic_instances(gpu, pipelines.model_layout, kInitialInstanceCapacity);
  return pipelines;
}

GpuMesh upload_mesh(DynamicPipelines& pipelines, const Gpu& gpu, const MeshGeometry& geometry,
                    const TextureSource& source) {
  GpuMesh mesh;
  mesh.transform = geometry.transform;
  for (size_t n = 0; n < geometry.sections.size(); ++n) {
    const MeshSection& section = geometry.sections[n];
    if (section.indices.empty()) continue;
    TextureViewPtr texture;
    {
      // Held across the source: a source that uploads a mesh itself stops.
      const ExclusiveUse::Lease lease = pipelines.texture_cache.use.take("mesh texture cache");
      if (section.texture) {
        texture = cached_mesh_texture(pipelines.texture_cache, gpu, *section.texture, source);
      }
    }
    // Not cached: the key (if any) may still be served later.
    if (!texture) texture = create_texture_rgba(gpu, 1, 1, kMissingSurfaceTexel);
    GpuMeshSection out;
    out.bind_group = surface_bind_group(gpu, texture, gpu.neutral_lightmap);
    out.vertex_buffer =
        create_buffer_init(gpu.device, "", buffer_usage::kVertex | buffer_usage::kCopyDst,
                           as_bytes_of(section.vertices));
    out.index_buffer = create_buffer_init(gpu.device, "", buffer_usage::kIndex, as_bytes_of(section.indices));
    // The position in the geometry, not in mesh.sections: with section 0 empty, the first uploaded
    // section stores 1. pose_section_vertices needs it to find the source section again.
    out.section = n;
    out.index_count = static_cast<uint32_t>(section.indices.size());
    out.blend = section.blend;
    mesh.sections.push_back(std::move(out));
  }
  return mesh;
}

void pose_section_vertices(const Gpu& gpu, const GpuMesh& mesh, const MeshGeometry& geometry,
                           std::span<const core::Vec3> posed_points) {
  for (const GpuMeshSection& gpu_section : mesh.sections) {
    // Guards against a geometry with fewer sections than the one the mesh was uploaded from.
    if (gpu_section.section >= geometry.sections.size()) continue;
    const auto posed = posed_section_vertices(geometry.sections[gpu_section.section], posed_points);
    // The whole buffer, which keeps its size: a section's vertices never
    // change in number.
    if (posed && posed->size() * sizeof(SceneVertex) == gpu_section.vertex_buffer->size) {
      gpu.queue.write_buffer(gpu_section.vertex_buffer, 0, as_bytes_of(*posed));
    }
  }
}

void draw_dynamic_items(const DynamicDrawSet& set, RenderPass& pass,
                        std::span<const SectionPipeline> pairs) {
  for (const auto& [mode, pipeline] : pairs) {
    // Both flags are reset by their loops: the pipeline is bound at most once per pair, and the
    // model record at most once per draw within a pair, however many sections match.
    bool pipeline_set = false;
    for (size_t d = 0; d < set.draws.size(); ++d) {
      const DynamicDraw& draw = set.draws[d];
      // A draw without a mesh is skipped here yet keeps its record slot, so the offsets of the
      // draws after it stay right.
      if (!draw.mesh) continue;
      bool record_bound = false;
      for (const GpuMeshSection& section : draw.mesh->sections) {
        const bool matches =
            section.blend == mode || (mode == kBlendOpaque && section.blend == kBlendMasked);
        if (!matches) continue;
        // Binding makes the pipeline, so one without sections is never made.
        if (!pipeline_set) {
          pass.set_pipeline(pipeline);
          pipeline_set = true;
        }
        if (!record_bound) {
          // Draw 3 reads its record at byte 768. The list must already be cut to kMaxDynamicDraws,
          // as draw_world_frame does, or the offset would point past the records written.
          const uint32_t offset[] = {static_cast<uint32_t>(d * kModelRecordStride)};
          pass.set_bind_group(2, set.pipelines.instances.model_bind_group, offset);
          record_bound = true;
        }
        pass.set_bind_group(1, section.bind_group);
        pass.set_vertex_buffer(0, section.vertex_buffer);
        pass.set_index_buffer(section.index_buffer);
        pass.draw_indexed(0, section.index_count);
      }
    }
  }
}

void write_dynamic_instances(DynamicPipelines& pipelines, const Gpu& gpu,
                             std::span<const DynamicDraw> draws) {
  const uint64_t n = std::min<uint64_t>(draws.size(), kMaxDynamicDraws);
  DynamicInstances& instances = pipelines.instances;
  // With the initial 256 records, 300 draws grow the buffer to 512. Old contents are not carried
  // over, since the records in use are rewritten below.
  if (n > instances.capacity) {
    DynamicInstances grown =
        create_dynamic_instances(gpu, pipelines.model_layout, std::bit_ceil(n));
    // Moved member by member to leave instances.use alone: the caller holds its lease, and
    // assigning the whole struct would overwrite the taken flag with a fresh, free one. Buffer and
    // bind group must change together, as the group refers to its buffer.
    instances.instances_buffer = std::move(grown.instances_buffer);
    instances.model_bind_group = std::move(grown.model_bind_group);
    instances.capacity = grown.capacity;
  }
  if (n == 0) return;
  // Only the first 80 bytes of each 256-byte stride are filled below; the other 176 stay zero.
  std::vector<std::byte> records(n * kModelRecordStride, std::byte{0});
  for (uint64_t d = 0; d < n; ++d) {
    const DynamicDraw& draw = draws[d];
    // The record has room for one matrix, so the mesh's own transform is folded into the actor's
    // here.
    const core::Mat4 model =
        draw.mesh ? core::mat4_multiply(draw.model, draw.mesh->transform) : draw.model;
    const float light[4] = {draw.light.x, draw.light.y, draw.light.z, 1.0f};
    std::byte* record = records.data() + d * kModelRecordStride;
    std::memcpy(record, model.data(), kModelMatrixBytes);
    // The light follows the matrix at byte 64 and takes 16 bytes, which completes the 80 of
    // kModelRecordSize.
    std::memcpy(record + kModelMatrixBytes, light, sizeof(light));
  }
  gpu.queue.write_buffer(instances.instances_buffer, 0, records);
}

}  // namespace qv7::render
