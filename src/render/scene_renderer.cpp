/*
 * Uploads a built scene to the GPU once, then records the passes that draw it from any camera.
 * scene_renderer_new turns textures, lightmap pages and batches into bind groups and buffers, and
 * gives each batch a kind that decides both its pipeline and its place in the draw order.
 * encode_scene_passes writes the camera matrices and records an optional sky pass and then the
 * scene pass, both drawn through draw_scene_batches. The encoders only record, so the command
 * buffer they return still has to be submitted.
 */
#include "render/scene_renderer.h"

#include <cstddef>
#include <map>
#include <span>
#include <string_view>

#include "render/readback.h"
#include "render/texture_upload.h"

namespace qv7::render {
namespace {

constexpr uint64_t kGlobalsSize = sizeof(ViewProj);
constexpr Color kClearBlack{0.0, 0.0, 0.0, 1.0};
constexpr float kClearDepth = 1.0f;

// Alpha maps share the scene's texture map with colour textures and are told apart here by the
// suffix of the key's package name.
bool is_alpha_map(const TextureKey& key) {
  return key.package.ends_with(kAlphaMapSuffix);
}

// Leaves the buffer without a matrix; write_view_projection fills it at each encode, which is why
// it needs the copy usage besides uniform.
void uniform_pair(const Gpu& gpu, std::string_view label, BufferPtr& buffer, BindGroupPtr& group) {
  buffer = create_buffer(gpu.device, {.label = label,
                                      .size = kGlobalsSize,
                                      .usage = buffer_usage::kUniform | buffer_usage::kCopyDst});
  group = create_bind_group(gpu.device, gpu.globals_layout,
                            {{.binding = 0, .resource = BufferBinding{.buffer = buffer}}});
}

void write_view_projection(const Gpu& gpu, const BufferPtr& buffer, const Camera& camera,
                           float aspect) {
  const ViewProj matrix = view_projection(camera, aspect);
  gpu.queue.write_buffer(buffer, 0, as_bytes_of(matrix));
}

// An alpha map decides first, so a terrain layer stays one even if its surface texture is
// translucent. A texture that is absent from the scene or has no image counts as opaque.
uint8_t batch_kind(const SceneBatch& batch, const Scene& scene) {
  if (batch.alpha_texture) return kBatchTerrainLayer;
  if (batch.texture) {
    auto found = scene.textures.find(*batch.texture);
    if (found != scene.textures.end() && found->second && found->second->translucent) return kBatchAlpha;
  }
  return kBatchOpaque;
}

}  // namespace

const RenderPipelinePtr& scene_pipeline_for_kind(const Gpu& gpu, uint8_t kind) {
  if (kind == kBatchOpaque) return gpu.scene_pipeline;
  if (kind == kBatchTerrainLayer) return gpu.scene_blend_pipeline;
  return gpu.scene_alpha_pipeline;
}

SceneRenderer scene_renderer_new(const Gpu& gpu, const Scene& scene) {
  SceneRenderer renderer;
  uniform_pair(gpu, "globals", renderer.globals, renderer.globals_bind_group);

  TextureViewPtr fallback = create_texture_rgba(gpu, 1, 1, kMissingSurfaceTexel);
  std::map<TextureKey, TextureViewPtr, TextureKeyLess> views;
  for (const auto& [key, image] : scene.textures) {
    // A skipped image leaves no entry in views, so the batches that name it find nothing below and
    // keep the fallback texel.
    if (!uploadable(image)) continue;
    views[key] = is_alpha_map(key)
                     ? create_lightmap_texture(gpu.device, image->width, image->height, image->rgba)
                     : upload_colour_texture(gpu, image);
  }
  std::vector<TextureViewPtr> lightmaps;
  lightmaps.reserve(scene.lightmaps.size());
  // Each page gets an entry, the neutral one if it cannot be uploaded, because batches refer to
  // pages by index and a gap would shift the later ones.
  for (const SharedTextureImage& image : scene.lightmaps) {
    lightmaps.push_back(
        uploadable(image)
            ? create_lightmap_texture(gpu.device, image->width, image->height, image->rgba)
            : gpu.neutral_lightmap);
  }

  for (const SceneBatch& batch : scene.batches) {
    // Skipping here means that positions in renderer.batches need not match those in
    // scene.batches.
    if (batch.indices.empty()) continue;
    TextureViewPtr surface = fallback;
    if (batch.texture) {
      auto found = views.find(*batch.texture);
      if (found != views.end()) surface = found->second;
    }
    // The second texture slot holds either an alpha map or a lightmap, and the alpha map wins. If
    // its upload was skipped the slot stays neutral, and the batch's lightmap is not tried. A page
    // index past the end is neutral too: index 3 with three pages, for example.
    TextureViewPtr second = gpu.neutral_lightmap;
    if (batch.alpha_texture) {
      auto found = views.find(*batch.alpha_texture);
      if (found != views.end()) second = found->second;
    } else if (batch.lightmap && *batch.lightmap < lightmaps.size()) {
      second = lightmaps[*batch.lightmap];
    }
    GpuBatch gpu_batch;
    gpu_batch.bind_group = surface_bind_group(gpu, surface, second);
    gpu_batch.vertex_buffer = create_buffer_init(
        gpu.device, "", buffer_usage::kVertex | buffer_usage::kCopyDst, as_bytes_of(batch.vertices));
    gpu_batch.index_buffer =
        create_buffer_init(gpu.device, "", buffer_usage::kIndex, as_bytes_of(batch.indices));
    gpu_batch.index_count = static_cast<uint32_t>(batch.indices.size());
    gpu_batch.sky = batch.sky;
    gpu_batch.kind = batch_kind(batch, scene);
    renderer.batches.push_back(std::move(gpu_batch));
  }

  uniform_pair(gpu, "sky globals", renderer.sky_globals, renderer.sky_globals_bind_group);
  renderer.sky_zone = scene.sky_zone;
  return renderer;
}

void draw_scene_batches(const Gpu& gpu, RenderPass& pass, const SceneRenderer& renderer, bool sky,
                        uint8_t first_kind, uint8_t end_kind) {
  // Going kind by kind makes the numeric order of the kinds the draw order; within a kind, batches
  // keep the order of the scene.
  for (unsigned kind = first_kind; kind < end_kind; ++kind) {
    bool pipeline_set = false;
    for (const GpuBatch& batch : renderer.batches) {
      if (batch.kind != kind || batch.sky != sky) continue;
      // Set only before a batch of the kind: binding makes the pipeline,
      // and a kind without batches in this pass need not be made at all.
      if (!pipeline_set) {
        pass.set_pipeline(scene_pipeline_for_kind(gpu, static_cast<uint8_t>(kind)));
        pipeline_set = true;
      }
      // Group 0, the camera matrix, is not set here: the caller must bind it on the pass before
      // calling.
      pass.set_bind_group(1, batch.bind_group);
      pass.set_vertex_buffer(0, batch.vertex_buffer);
      pass.set_index_buffer(batch.index_buffer);
      pass.draw_indexed(0, batch.index_count);
    }
  }
}

CommandBuffer encode_scene_passes(const Gpu& gpu, const SceneRenderer& renderer,
                                  const Camera& camera, const TextureViewPtr& color,
                                  const TextureViewPtr& depth, float aspect,
                                  const SceneExtras& extras) {
  write_view_projection(gpu, renderer.globals, camera, aspect);
  CommandEncoder encoder(gpu.device);

  const bool with_sky = renderer.sky_zone.has_value();
  if (with_sky) {
    // The sky is seen from the sky zone's position with the rest of the camera unchanged, so it
    // turns with the view but does not shift as the camera moves. The matrix goes to its own
    // buffer, since both passes sit in one command buffer and need different matrices.
    Camera sky_camera = camera;
    sky_camera.x = (*renderer.sky_zone)[0];
    sky_camera.y = (*renderer.sky_zone)[1];
    sky_camera.z = (*renderer.sky_zone)[2];
    write_view_projection(gpu, renderer.sky_globals, sky_camera, aspect);
    RenderPass pass = encoder.begin_render_pass(
        {.label = "sky",
         .color = {.view = color, .clear = kClearBlack},
         .depth = DepthAttachment{.view = depth, .clear = kClearDepth}});
    pass.set_bind_group(0, renderer.sky_globals_bind_group);
    draw_scene_batches(gpu, pass, renderer, true, kBatchOpaque, kBatchAlpha + 1);
    pass.end();
  }

  // Level geometry always covers the sky: the scene pass keeps the sky's
  // colour but starts from a cleared depth.
  RenderPass pass = encoder.begin_render_pass(
      {.label = "scene",
       .color = {.view = color,
                 .clear = with_sky ? std::nullopt : std::optional<Color>(kClearBlack)},
       .depth = DepthAttachment{.view = depth, .clear = kClearDepth}});
  pass.set_bind_group(0, renderer.globals_bind_group);
  // The half-open range covers kinds 0 and 1, opaque and terrain layers. Alpha batches wait until
  // the opaque hook has run, so that they blend over dynamic meshes as well as over the level.
  draw_scene_batches(gpu, pass, renderer, false, kBatchOpaque, kBatchTerrainLayer + 1);
  // Each hook is tested first because calling an empty std::function throws.
  if (extras.opaque) extras.opaque(pass);
  draw_scene_batches(gpu, pass, renderer, false, kBatchAlpha, kBatchAlpha + 1);
  if (extras.translucent) extras.translucent(pass);
  if (extras.particles) extras.particles(pass);
  pass.end();
  return encoder.finish();
}

CommandBuffer encode_static_scene_passes(const Gpu& gpu, const SceneRenderer& renderer,
                                         const Camera& camera, const TextureViewPtr& color,
                                         const TextureViewPtr& depth, float aspect) {
  return encode_scene_passes(gpu, renderer, camera, color, depth, aspect, SceneExtras{});
}

std::vector<uint8_t> render_to_image(const Gpu& gpu, const Scene& scene, const Camera& camera,
                                     uint32_t width, uint32_t height) {
  const SceneRenderer renderer = scene_renderer_new(gpu, scene);
  // Converted before dividing, as integer division would turn 1920 by 1080 into 1 instead of about
  // 1.78.
  const float aspect = static_cast<float>(width) / static_cast<float>(height);
  return render_and_read_back(
      gpu, width, height, [&](const TextureViewPtr& color, const TextureViewPtr& depth) {
        std::vector<CommandBuffer> commands;
        commands.push_back(
            encode_static_scene_passes(gpu, renderer, camera, color, depth, aspect));
        return commands;
      });
}

}  // namespace qv7::render
