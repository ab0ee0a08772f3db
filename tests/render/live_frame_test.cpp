// Live meshes, particles and the overlay through the renderer's entry
// points: uploads and their texture caches, the instances buffer, which
// pipelines a frame makes, particle batches, the overlay pass over the scene,
// the pose's aspect, re-posing between frames, and re-entry from a texture
// source. The shaders' own arithmetic is pinned where the pipelines are.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "gpu_fixture.h"
#include "render/frame.h"
#include "render/readback.h"
#include "scene_fixtures.h"

namespace qv7::render::gpu_test {
namespace {

// Looking along +x from the origin with a 90 degree field: a point (d, y, z)
// lands at (y / d, z / d) in normalised device coordinates.
constexpr Camera kAlongX{.x = 0, .y = 0, .z = 0, .pitch = 0, .yaw = 0, .roll = 0, .fov = 90};
// With a 90 degree field the view reaches as far to each side as it is deep, so at depth 100 a
// normalised coordinate of 1 is a world offset of 100.
constexpr float kDepth = 100.0f;

// A quad at x = kDepth covering the normalised rectangle [y0, y1] x [z0, z1].
MeshSection quad_section(float y0, float y1, float z0, float z1, std::optional<TextureKey> texture,
                         uint8_t blend = kBlendOpaque) {
  MeshSection s;
  // The corners go round the outline, as the indices below need: both triangles share the diagonal
  // from corner 0 to corner 2. Tests that pose a section rely on this order too.
  for (auto [y, z] : {std::pair{y0, z0}, {y1, z0}, {y1, z1}, {y0, z1}}) {
    s.vertices.push_back({{kDepth, y * kDepth, z * kDepth}, {0, 0}, {0, 0}, {0.5f, 0.5f, 0.5f}});
  }
  s.indices = {0, 1, 2, 0, 2, 3};
  s.texture = std::move(texture);
  s.blend = blend;
  return s;
}

const TextureKey kRed{"tex", 1};
const TextureKey kBlue{"tex", 2};
const TextureKey kHuge{"tex", 3};  // 9000 x 1: refused by the texture gate

// A texture source over a few keys that counts what it is asked.
struct CountingSource {
  // Counts are kept by export number alone, which tells the keys apart because they share one
  // package name.
  std::map<uint64_t, int> asked;
  TextureSource source() {
    // The returned function keeps a pointer to this object, so the object must outlive it. The
    // count goes up before the key is looked at, so refused and unknown keys are counted as well.
    return [this](const TextureKey& key) -> SharedTextureImage {
      ++asked[key.export_];
      if (key == kRed) return scene_test::texel_image(1, 1, {255, 0, 0, 255});
      if (key == kBlue) return scene_test::texel_image(1, 1, {0, 0, 255, 255});
      if (key == kHuge) return scene_test::texel_image(9000, 1, {0, 255, 0, 255});
      return nullptr;
    };
  }
};

class LiveFrameTest : public GpuTest {
 protected:
  // Textures are asked for here, at upload, through the cache in dynamic_. Drawing the mesh later
  // does not ask the source for them again.
  std::shared_ptr<const GpuMesh> upload(const MeshGeometry& geometry) {
    return std::make_shared<const GpuMesh>(upload_mesh(dynamic_, gpu(), geometry, source_.source()));
  }

  std::vector<uint8_t> frame(uint32_t width, uint32_t height, const std::vector<DynamicDraw>& draws,
                             std::optional<ParticleSet> particles = std::nullopt,
                             const std::vector<OverlayQuad>& quads = {}) {
    // The overlay asks for its textures while the frame is drawn, so the source has to stay alive
    // for the whole call.
    const TextureSource source = source_.source();
    return render_readback_frame(gpu(), width, height,
                                 {.dynamic = dynamic_,
                                  .scene = scene_,
                                  .draws = draws,
                                  .particles = particles,
                                  .camera = kAlongX,
                                  .overlay = overlay_,
                                  .quads = quads,
                                  .overlay_source = source});
  }

  CountingSource source_;
  // GoogleTest builds a new fixture for each test, so pipelines, texture caches and counts start
  // afresh although the device behind shared_gpu() is shared. The tests that count requests or
  // check which pipelines were made depend on this.
  DynamicPipelines dynamic_ = create_dynamic_pipelines(shared_gpu());
  ParticlePipelines particle_pipelines_ = create_particle_pipelines(shared_gpu());
  OverlayPipeline overlay_ = create_overlay_pipeline(shared_gpu());
  SceneRenderer scene_ = scene_renderer_new(shared_gpu(), Scene{});
};

TEST_F(LiveFrameTest, SharedTexturesUploadOnceAndRefusedOnesFallBackWithoutStopping) {
  MeshGeometry left, right;
  // In an image two pixels wide the first section fills the left pixel and the second the right
  // one.
  left.sections = {quad_section(-1, 0, -1, 1, kRed), quad_section(0, 1, -1, 1, kHuge)};
  right.sections = {quad_section(0, 1, -1, 1, kRed)};
  auto first = upload(left);
  auto second = upload(right);
  // Both meshes use the red texture, but the second upload finds it in the cache.
  EXPECT_EQ(source_.asked[kRed.export_], 1);
  auto image = frame(2, 1, {{.mesh = first}});
  EXPECT_TRUE(pixel_near(pixel_at(image, 2, 0, 0), {255, 0, 0, 255}));
  EXPECT_TRUE(pixel_near(pixel_at(image, 2, 1, 0), {200, 200, 200, 255}));  // 9000 x 1: grey
  image = frame(2, 1, {{.mesh = second}});
  EXPECT_TRUE(pixel_near(pixel_at(image, 2, 1, 0), {255, 0, 0, 255}));

  // Particles and overlay quads draw a refused image white, times their
  // colour, and ask for a key once per command.
  const ParticleQuad particle{.texture = kHuge,
                              .corners = {{{kDepth, -kDepth, kDepth},
                                           {kDepth, 0, kDepth},
                                           {kDepth, 0, -kDepth},
                                           {kDepth, -kDepth, -kDepth}}},
                              .uv = {0, 0, 1, 1},
                              .colour = {1, 1, 0, 1}};
  // Overlay quads are placed in pixels, so this one covers the right pixel, while the particle's
  // corners at depth 100 span the left half of the view.
  const OverlayQuad overlay{.texture = kHuge, .x = 1, .y = 0, .w = 1, .h = 1, .uv = {0, 0, 1, 1},
                            .colour = {0, 1, 1, 1}};
  // The second round shows that a refusal is remembered. White times the colours gives yellow on
  // the left and cyan on the right.
  for (int round = 0; round < 2; ++round) {
    const std::vector<ParticleQuad> particles = {particle};
    const auto buffer = build_particle_vertices(particle_pipelines_, gpu(), particles, source_.source());
    ASSERT_TRUE(buffer.has_value());
    image = frame(2, 1, {}, ParticleSet{particle_pipelines_, *buffer}, {overlay});
    EXPECT_TRUE(pixel_near(pixel_at(image, 2, 0, 0), {255, 255, 0, 255}));
    EXPECT_TRUE(pixel_near(pixel_at(image, 2, 1, 0), {0, 255, 255, 255}));
  }
  // Without remembered refusals the two rounds would ask twice for the particles and twice for the
  // overlay, making 5 with the mesh's request.
  EXPECT_EQ(source_.asked[kHuge.export_], 3);  // the mesh's, the particles' and the overlay's
}

TEST_F(LiveFrameTest, MaskedSectionsDrawInTheOpaquePassAndUnusedPipelinesAreNeverMade) {
  MeshGeometry geometry;
  geometry.sections = {quad_section(-1, 1, -1, 1, kBlue, kBlendMasked)};
  const auto image = frame(1, 1, {{.mesh = upload(geometry)}});
  EXPECT_TRUE(pixel_near(pixel_at(image, 1, 0, 0), {0, 0, 255, 255}));
  // Pipelines are made on first use, so a frame with only a masked section leaves the alpha and
  // additive ones unmade.
  EXPECT_TRUE(dynamic_.opaque_pipeline->made());
  EXPECT_FALSE(dynamic_.alpha_pipeline->made());
  EXPECT_FALSE(dynamic_.additive_pipeline->made());
}

TEST_F(LiveFrameTest, InstancesAreWrittenOnlyWithDrawsAndGrowWithoutShrinking) {
  MeshGeometry geometry;
  geometry.sections = {quad_section(-1, 1, -1, 1, std::nullopt)};
  const auto mesh = upload(geometry);
  // The camera's matrix is the only write of a frame without draws.
  const GpuActivity before = device_activity(gpu().device);
  frame(1, 1, {});
  // The expected sum is the view matrix plus a screen uniform of kScreenUniformSize bytes. An
  // instance write in a frame without draws would raise it.
  EXPECT_EQ(device_activity(gpu().device).queue_write_bytes - before.queue_write_bytes,
            sizeof(ViewProj) + kScreenUniformSize);

  // One draw more than 256 brings the capacity to 512. At 131072 bytes that makes 256 bytes for
  // each instance.
  const std::vector<DynamicDraw> many(257, DynamicDraw{.mesh = mesh});
  frame(1, 1, many);
  EXPECT_EQ(dynamic_.instances.capacity, 512u);
  EXPECT_EQ(dynamic_.instances.instances_buffer->size, 131072u);
  // The grown buffer is kept for comparison: three draws need far less room, yet the next frame
  // must use the same buffer.
  const BufferPtr grown = dynamic_.instances.instances_buffer;
  const auto image = frame(1, 1, std::vector<DynamicDraw>(many.begin(), many.begin() + 3));
  EXPECT_EQ(dynamic_.instances.instances_buffer, grown);
  EXPECT_TRUE(pixel_near(pixel_at(image, 1, 0, 0), {200, 200, 200, 255}));
}

TEST_F(LiveFrameTest, TheMeshsOwnTransformActsBeforeTheDrawsModel) {
  MeshGeometry geometry;
  geometry.sections = {quad_section(-1, 0, -1, 1, kBlue)};
  // The fourth entry of the matrix holds the translation, so this moves the quad by 100 along y,
  // from [-1, 0] to [0, 1] in normalised coordinates.
  geometry.transform[3] = {0, kDepth, 0, 1};  // the left half moved to the right
  DynamicDraw draw{.mesh = upload(geometry)};
  // Halving y after the move leaves [0, 0.5]. Each of the four columns is 0.5 wide, so that is
  // exactly the third one, index 2.
  draw.model[1][1] = 0.5f;  // then squeezed towards the middle
  const auto image = frame(4, 1, {draw});
  // Squeezing first and moving after would cover only the last column.
  const std::array<uint8_t, 4> blue{0, 0, 255, 255}, black{0, 0, 0, 255};
  EXPECT_TRUE(pixel_near(pixel_at(image, 4, 1, 0), black, 0));
  EXPECT_TRUE(pixel_near(pixel_at(image, 4, 2, 0), blue, 0));
  EXPECT_TRUE(pixel_near(pixel_at(image, 4, 3, 0), black, 0));
}

TEST_F(LiveFrameTest, ParticleRunsShareTextureAndStyle) {
  // The corners are left unset because this test looks only at how quads are grouped and how large
  // the buffer is, and draws nothing.
  auto quad = [](const TextureKey& key, uint8_t style = 0) {
    return ParticleQuad{.texture = key, .uv = {0, 0, 1, 1}, .colour = {1, 1, 1, 1}, .style = style};
  };
  struct Case {
    const char* name;
    std::vector<ParticleQuad> quads;
    std::vector<std::pair<uint32_t, uint32_t>> runs;  // first, count
  };
  // A quad becomes 6 vertices, and a run joins neighbours with the same texture and style. A B A
  // stays three runs: joining the two A quads would change the drawing order.
  const Case cases[] = {
      {"A B A", {quad(kRed), quad(kBlue), quad(kRed)}, {{0, 6}, {6, 6}, {12, 6}}},
      {"A A B", {quad(kRed), quad(kRed), quad(kBlue)}, {{0, 12}, {12, 6}}},
      {"A A A", {quad(kRed), quad(kRed), quad(kRed)}, {{0, 18}}},
      {"styles 0 and 1", {quad(kRed, 0), quad(kRed, 1)}, {{0, 6}, {6, 6}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto buffer = build_particle_vertices(particle_pipelines_, gpu(), c.quads, source_.source());
    ASSERT_TRUE(buffer.has_value());
    std::vector<std::pair<uint32_t, uint32_t>> runs;
    for (const ParticleBatch& b : buffer->batches) runs.emplace_back(b.first, b.count);
    EXPECT_EQ(runs, c.runs);
    EXPECT_EQ(buffer->vertex_buffer->size, c.quads.size() * 6 * sizeof(ParticleVertex));
  }
  // With no quads there is no buffer at all, so callers must check the result before using it.
  EXPECT_FALSE(build_particle_vertices(particle_pipelines_, gpu(), {}, source_.source()).has_value());
  // The cache belongs to particle_pipelines_, so one request for red serves all four cases.
  EXPECT_EQ(source_.asked[kRed.export_], 1);
}

TEST_F(LiveFrameTest, AnEmptyOverlayKeepsTheScenesPixels) {
  MeshGeometry geometry;
  geometry.sections = {quad_section(-1, 0, -1, 1, kBlue)};
  // No quads are passed, yet the overlay is part of the frame. If its pass cleared the target
  // instead of keeping it, the blue half would be lost.
  const auto image = frame(2, 1, {{.mesh = upload(geometry)}});
  EXPECT_TRUE(pixel_near(pixel_at(image, 2, 0, 0), {0, 0, 255, 255}, 0));
  EXPECT_TRUE(pixel_near(pixel_at(image, 2, 1, 0), {0, 0, 0, 255}, 0));
}

TEST_F(LiveFrameTest, APoseIsProjectedSquareWhateverTheImageSize) {
  MeshGeometry geometry;
  geometry.sections = {quad_section(-0.5f, 0.5f, -0.5f, 0.5f, kBlue)};
  const DynamicDraw draw{.mesh = upload(geometry)};
  // The image is twice as wide as it is high, so a projection that followed its shape would no
  // longer give the quad half of both sides.
  constexpr uint32_t kWidth = 800, kHeight = 400;
  const auto image = render_readback_pose(gpu(), kWidth, kHeight, dynamic_, scene_, draw, kAlongX);
  ASSERT_EQ(image.size(), size_t{4} * kWidth * kHeight);
  // The quad spans half of each side: 400 pixels across, 200 down.
  const std::array<uint8_t, 4> blue{0, 0, 255, 255}, black{0, 0, 0, 255};
  // The edges lie at x = 200 and 600 and at y = 100 and 300. The probes sit 5 pixels to either
  // side of three of them, clear of rounding at the edge itself.
  EXPECT_TRUE(pixel_near(pixel_at(image, kWidth, 195, 200), black, 0));
  EXPECT_TRUE(pixel_near(pixel_at(image, kWidth, 205, 200), blue, 0));
  EXPECT_TRUE(pixel_near(pixel_at(image, kWidth, 595, 200), blue, 0));
  EXPECT_TRUE(pixel_near(pixel_at(image, kWidth, 605, 200), black, 0));
  EXPECT_TRUE(pixel_near(pixel_at(image, kWidth, 400, 95), black, 0));
  EXPECT_TRUE(pixel_near(pixel_at(image, kWidth, 400, 105), blue, 0));
}

TEST_F(LiveFrameTest, ARePoseBetweenFramesIsSeenByTheNextFrame) {
  MeshGeometry geometry;
  geometry.sections = {quad_section(-1, 0, -1, 1, kBlue)};
  // Each vertex needs the number of its point to be posed, and a section without these numbers has
  // nothing to move. The four corners map one to one onto the posed points below.
  geometry.sections[0].point_indices = {0, 1, 2, 3};
  const auto mesh = upload(geometry);
  auto image = frame(2, 1, {{.mesh = mesh}});
  EXPECT_TRUE(pixel_near(pixel_at(image, 2, 0, 0), {0, 0, 255, 255}, 0));
  // The same quad over the right half.
  const std::vector<core::Vec3> posed = {
      {kDepth, 0, -kDepth}, {kDepth, kDepth, -kDepth}, {kDepth, kDepth, kDepth}, {kDepth, 0, kDepth}};
  // The new positions go into the mesh already uploaded, so the same pointer is drawn again
  // without another upload. The left pixel must turn black, which shows that the old quad is gone.
  pose_section_vertices(gpu(), *mesh, geometry, posed);
  image = frame(2, 1, {{.mesh = mesh}});
  EXPECT_TRUE(pixel_near(pixel_at(image, 2, 0, 0), {0, 0, 0, 255}, 0));
  EXPECT_TRUE(pixel_near(pixel_at(image, 2, 1, 0), {0, 0, 255, 255}, 0));
}

TEST_F(LiveFrameTest, ATextureSourceThatRendersStops) {
  // This style runs the test again from its start in a new process instead of carrying on after a
  // plain fork, which matters when the process may hold other threads, as with a graphics device.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const TextureSource rendering = [this](const TextureKey&) -> SharedTextureImage {
    // The frame already holds the device resources for exclusive use when it asks for a texture,
    // so rendering from inside the source takes them a second time and ends the process with the
    // message expected below.
    render_to_image(gpu(), Scene{}, kAlongX, 1, 1);
    return nullptr;
  };
  // The quad is what makes the frame call the source. There are no draws or particles, so the
  // request comes from the overlay.
  const std::vector<OverlayQuad> quads = {{.texture = kRed, .w = 1, .h = 1, .colour = {1, 1, 1, 1}}};
  EXPECT_DEATH(render_readback_frame(gpu(), 1, 1,
                                     {.dynamic = dynamic_,
                                      .scene = scene_,
                                      .draws = {},
                                      .particles = std::nullopt,
                                      .camera = kAlongX,
                                      .overlay = overlay_,
                                      .quads = quads,
                                      .overlay_source = rendering}),
               "taken for exclusive use while already in use");
}

}  // namespace
}  // namespace qv7::render::gpu_test
