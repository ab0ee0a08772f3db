/*
 * Draws a frame's 2D quads in one render pass over an existing target. create_overlay_pipeline
 * makes the lasting objects once; draw_overlay then writes the target size, expands the quads into
 * triangles, joins neighbours that share texture and blend kind, and records one draw for each
 * such batch. Bind groups for textures are kept in the OverlayPipeline, which is why drawing needs
 * it mutable. The caller receives a finished command buffer and has to submit it.
 */
#include "render/overlay.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "core/fatal.h"
#include "render/blend_states.h"
#include "render/shaders.h"

namespace qv7::render {

// The last number of each attribute is its shader location and must agree with the overlay vertex
// shader. The offsets come to 0, 8 and 16 in the 32-byte vertex.
VertexLayout overlay_vertex_layout() {
  return VertexLayout{
      .stride = sizeof(OverlayVertex),
      .attributes = {{VertexFormat::kFloat32x2, offsetof(OverlayVertex, pos), 0},
                     {VertexFormat::kFloat32x2, offsetof(OverlayVertex, uv), 1},
                     {VertexFormat::kFloat32x4, offsetof(OverlayVertex, color), 2}},
  };
}

OverlayPipeline create_overlay_pipeline(const Gpu& gpu) {
  OverlayPipeline overlay;
  BindGroupLayoutPtr screen_layout = create_bind_group_layout(
      gpu.device, "screen",
      {{.binding = 0, .visibility = shader_stage::kVertex, .kind = BindingKind::kUniformBuffer}});
  // Kept in the result because bind groups for textures are made later, during drawing, and must
  // match this layout.
  overlay.overlay_texture_layout = create_bind_group_layout(
      gpu.device, "overlay texture",
      {{.binding = 0, .visibility = shader_stage::kFragment, .kind = BindingKind::kTexture},
       {.binding = 1, .visibility = shader_stage::kFragment, .kind = BindingKind::kSampler}});
  // The order sets the group numbers: the screen uniform is group 0 and the texture group 1, as
  // draw_overlay binds them.
  PipelineLayoutPtr layout = create_pipeline_layout(
      gpu.device, "overlay", {screen_layout, overlay.overlay_texture_layout});
  ShaderModulePtr vs = create_shader(gpu.device, ShaderEntry::kOverlayVs);
  ShaderModulePtr fs = create_shader(gpu.device, ShaderEntry::kOverlayFs);
  // The position in this list is the blend kind that quads carry, so reordering it would change
  // how they draw.
  const BlendState blends[kOverlayBlendKinds] = {kAlphaBlending, kAdditive, kModulate};
  for (uint8_t kind = 0; kind < kOverlayBlendKinds; ++kind) {
    // No depth state, in keeping with the overlay pass, which has no depth attachment.
    overlay.pipelines[kind] =
        create_render_pipeline(gpu.device, {.label = "overlay",
                                            .layout = layout,
                                            .vertex_shader = vs,
                                            .fragment_shader = fs,
                                            .vertex_layout = overlay_vertex_layout(),
                                            .color_format = gpu.color_format,
                                            .blend = blends[kind],
                                            .depth = std::nullopt});
  }
  // The copy usage is what allows draw_overlay to rewrite the size. The buffer itself is never
  // replaced, so the bind group made from it below stays valid.
  overlay.screen =
      create_buffer(gpu.device, {.label = "screen",
                                 .size = kScreenUniformSize,
                                 .usage = buffer_usage::kUniform | buffer_usage::kCopyDst});
  overlay.screen_bind_group =
      create_bind_group(gpu.device, screen_layout,
                        {{.binding = 0, .resource = BufferBinding{.buffer = overlay.screen}}});
  overlay.sampler = create_sampler(gpu.device, {});
  return overlay;
}

const RenderPipelinePtr& overlay_pipeline_for_blend(const OverlayPipeline& overlay, uint8_t blend) {
  // The range test guards the array access after it; the second test catches a pipeline that was
  // never created.
  if (blend >= kOverlayBlendKinds || !overlay.pipelines[blend]) {
    core::fatal("no entry found for key");
  }
  return overlay.pipelines[blend];
}

BindGroupPtr overlay_texture_bind_group(OverlayPipeline& overlay, const Gpu& gpu,
                                        const std::optional<TextureKey>& key,
                                        const TextureSource& source) {
  // Bindings 0 and 1 must match the texture layout above. The function captures by reference, so
  // it must not be kept beyond this call.
  const MakeTextureGroup make = [&](const TextureViewPtr& texture) {
    return create_bind_group(gpu.device, overlay.overlay_texture_layout,
                             {{.binding = 0, .resource = texture},
                              {.binding = 1, .resource = overlay.sampler}});
  };
  return texture_bind_group(overlay.bind_groups, gpu, key, source, make, "overlay bind groups");
}

CommandBuffer draw_overlay(OverlayPipeline& overlay, const Gpu& gpu,
                           std::span<const OverlayQuad> quads, const TextureSource& source,
                           const TextureViewPtr& target, uint32_t width, uint32_t height) {
  // The cut falls on the end of the list, which is what would be drawn on top. At the limit the
  // vertices take 1,000,000 x 6 x 32 = 192,000,000 bytes.
  quads = quads.first(std::min(quads.size(), kMaxOverlayQuads));
  const float screen[4] = {static_cast<float>(width), static_cast<float>(height), 0.0f, 0.0f};
  // One uniform serves every call, so submit these commands before calling again with another
  // target size.
  gpu.queue.write_buffer(overlay.screen, 0, as_bytes_of(screen));

  std::vector<OverlayVertex> vertices;
  vertices.reserve(quads.size() * 6);
  std::vector<OverlayBatch> batches;
  for (const OverlayQuad& q : quads) {
    // Corners run round the quad from the top left: x 10, y 20, w 30, h 40 gives (10, 20), (40,
    // 20), (40, 60), (10, 60).
    const std::array<OverlayVertex, 4> corners = {{
        {{q.x, q.y}, {q.uv[0], q.uv[1]}, {}},
        {{q.x + q.w, q.y}, {q.uv[2], q.uv[1]}, {}},
        {{q.x + q.w, q.y + q.h}, {q.uv[2], q.uv[3]}, {}},
        {{q.x, q.y + q.h}, {q.uv[0], q.uv[3]}, {}},
    }};
    const auto first = static_cast<uint32_t>(vertices.size());
    // Two triangles that share the diagonal from corner 0 to corner 2.
    for (const size_t corner : {0, 1, 2, 0, 2, 3}) {
      OverlayVertex v = corners[corner];
      std::copy(q.colour.begin(), q.colour.end(), v.color);
      vertices.push_back(v);
    }
    // Only the last batch is compared, which keeps the list order and so what covers what.
    // Textures A, A, B, A with one blend kind give three batches, with first vertices 0, 12 and
    // 18.
    if (!batches.empty() && batches.back().texture == q.texture && batches.back().blend == q.blend) {
      batches.back().count += 6;
    } else {
      batches.push_back({.texture = q.texture, .first = first, .blend = q.blend, .count = 6});
    }
  }
  BufferPtr vertex_buffer;
  if (!vertices.empty()) {
    vertex_buffer = create_buffer_init(gpu.device, "overlay", buffer_usage::kVertex, as_bytes_of(vertices));
  }
  std::vector<BindGroupPtr> groups;
  groups.reserve(batches.size());
  for (const OverlayBatch& batch : batches) {
    // Fetched before the pass is opened; groups[i] belongs to batches[i].
    groups.push_back(overlay_texture_bind_group(overlay, gpu, batch.texture, source));
  }

  CommandEncoder encoder(gpu.device);
  RenderPass pass = encoder.begin_render_pass({.label = "overlay", .color = {target}});
  if (vertex_buffer) {
    // Set once for all batches, since the pipelines share one layout.
    pass.set_bind_group(0, overlay.screen_bind_group);
    pass.set_vertex_buffer(0, vertex_buffer);
    for (size_t i = 0; i < batches.size(); ++i) {
      pass.set_pipeline(overlay_pipeline_for_blend(overlay, batches[i].blend));
      pass.set_bind_group(1, groups[i]);
      pass.draw(batches[i].first, batches[i].count);
    }
  }
  pass.end();
  return encoder.finish();
}

}  // namespace qv7::render
