// qv7-shot-phases <game folder> <map> <out.png>: the steps of `qv7-view shot`
// one after another, as the command takes them, with the time each takes
// printed as "<phase> <milliseconds>". The first and last lines give the
// wall clock (CLOCK_REALTIME, in ns) on entering and leaving main, from
// which bench/shot_timing.sh works out process start-up and exit.
//
// The pipelines the frame binds are made in a step of their own here; the
// shot command makes them while it records the frame.

#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "assets/loader.h"
#include "core/file_io.h"
#include "core/png_writer.h"
#include "package/package_error.h"
#include "package/set.h"
#include "render/gpu.h"
#include "render/loader_scene_assets.h"
#include "render/readback.h"
#include "render/scene_renderer.h"
#include "view/shot.h"

namespace {

using Clock = std::chrono::steady_clock;

long long wall_clock_ns() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return now.tv_sec * 1'000'000'000LL + now.tv_nsec;
}

class PhaseClock {
 public:
  void lap(const char* phase) {
    const Clock::time_point now = Clock::now();
    std::printf("%s %.3f\n", phase, std::chrono::duration<double, std::milli>(now - last_).count());
    last_ = now;
  }

 private:
  Clock::time_point last_ = Clock::now();
};

[[noreturn]] void fail(std::string_view message) {
  std::fprintf(stderr, "error: %.*s\n", static_cast<int>(message.size()), message.data());
  std::exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace qv7;
  std::printf("main_entry_ns %lld\n", wall_clock_ns());
  if (argc != 4) {
    std::fprintf(stderr, "usage: qv7-shot-phases <game folder> <map> <out.png>\n");
    return 2;
  }
  PhaseClock clock;

  auto set = package::open_game(argv[1]);
  if (!set) fail(set.error().text());
  assets::Loader loader = assets::loader_new(*set);
  auto map = package::package_set_load(*set, argv[2]);
  if (!map) fail(map.error().text());
  clock.lap("open_game");

  const render::Scene scene = render::build_scene_for_view(loader, *map);
  auto camera = view::choose_camera(std::nullopt, scene);
  if (!camera) fail(camera.error());
  clock.lap("scene_build");

  auto opened = render::open_device({});
  if (auto* error = std::get_if<render::OpenDeviceError>(&opened)) fail(error->reason);
  clock.lap("gpu_device");
  const render::Gpu gpu = render::open_gpu_device(std::get<render::DevicePtr>(std::move(opened)),
                                                  render::TextureFormat::kRgba8Srgb);
  clock.lap("gpu_shared_objects");

  const render::SceneRenderer renderer = render::scene_renderer_new(gpu, scene);
  clock.lap("upload");

  for (const render::GpuBatch& batch : renderer.batches) {
    if (!batch.sky || renderer.sky_zone) render::scene_pipeline_for_kind(gpu, batch.kind)->handle();
  }
  clock.lap("pipelines");

  const uint32_t width = view::kShotWidth;
  const uint32_t height = view::kShotHeight;
  render::RenderTargetsInUse in_use = render::use_render_targets(gpu, width, height);
  const render::RenderTargets& targets = in_use.targets;
  clock.lap("targets");

  std::vector<render::CommandBuffer> commands;
  commands.push_back(render::encode_static_scene_passes(
      gpu, renderer, *camera, targets.color_view, targets.depth_view,
      static_cast<float>(width) / static_cast<float>(height)));
  clock.lap("record");

  render::submit_with_readback_copy(gpu, targets, std::move(commands));
  render::wait_idle(gpu.device);
  clock.lap("gpu_execute");

  const std::vector<uint8_t> pixels = render::read_back_pixels(gpu, targets);
  clock.lap("readback");

  auto png = core::encode_png(width, height, pixels);
  if (!png) fail(png.error());
  clock.lap("png_encode");

  auto written = core::write_file_replacing(
      argv[3], std::string_view(reinterpret_cast<const char*>(png->data()), png->size()));
  if (!written) fail(written.error().text());
  clock.lap("file_write");

  std::printf("main_exit_ns %lld\n", wall_clock_ns());
  return 0;
}
