// write_png of a 1280x720 image: encoding, then the file written beside its
// target and renamed over it. Two images: the demo game's shot as the shot
// command renders it (textured surfaces, large flat areas) and noise that
// no compressor can shrink, the slowest case for the encoder.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "assets/loader.h"
#include "core/png_writer.h"
#include "package/set.h"
#include "render/gpu.h"
#include "render/loader_scene_assets.h"
#include "render/scene_renderer.h"
#include "view/shot.h"

#include "demo_game_folder.h"
#include "noise_bytes.h"
#include "temp_folder.h"

namespace qv7::core {
namespace {

constexpr uint32_t kWidth = 1280;
constexpr uint32_t kHeight = 720;

// Empty when the GPU or the demo game cannot be had.
std::vector<uint8_t> demo_shot_pixels() {
  auto gpu = render::gpu_context_new();
  if (!gpu) return {};
  auto set = package::open_game(bench::demo_game_folder());
  if (!set) return {};
  assets::Loader loader(*set);
  auto map = package::package_set_load(*set, "Demo");
  if (!map) return {};
  const render::Scene scene = render::build_scene_for_view(loader, *map);
  auto camera = view::choose_camera(std::nullopt, scene);
  if (!camera) return {};
  return render::render_to_image(*gpu, scene, *camera, kWidth, kHeight);
}

// write_png reports every file it writes on the error stream; the loop's
// thousand reports are not wanted.
class QuietErrorStream {
 public:
  QuietErrorStream() : saved_(::dup(STDERR_FILENO)) {
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null >= 0) {
      ::dup2(null, STDERR_FILENO);
      ::close(null);
    }
  }
  ~QuietErrorStream() {
    std::fflush(stderr);
    if (saved_ >= 0) {
      ::dup2(saved_, STDERR_FILENO);
      ::close(saved_);
    }
  }
  QuietErrorStream(const QuietErrorStream&) = delete;
  QuietErrorStream& operator=(const QuietErrorStream&) = delete;

 private:
  int saved_;
};

void write_png_loop(benchmark::State& state, const std::vector<uint8_t>& pixels) {
  if (pixels.empty()) {
    state.SkipWithError("no image to write");
    return;
  }
  const bench::TempFolder temp;
  const auto path = temp.root / "out.png";
  {
    const QuietErrorStream quiet;
    for (auto _ : state) {
      auto written = write_png(path, kWidth, kHeight, pixels);
      if (!written) {
        state.SkipWithError(written.error().c_str());
        return;
      }
    }
  }
  state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(path));
}

void BM_WritePngDemoShot(benchmark::State& state) {
  static const std::vector<uint8_t> pixels = demo_shot_pixels();
  write_png_loop(state, pixels);
}
BENCHMARK(BM_WritePngDemoShot)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WritePngNoise(benchmark::State& state) {
  static const std::vector<uint8_t> pixels = bench::noise_bytes(size_t{4} * kWidth * kHeight, 12345);
  write_png_loop(state, pixels);
}
BENCHMARK(BM_WritePngNoise)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace qv7::core
