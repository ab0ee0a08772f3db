/*
 * Renders the static level of one map to a PNG from a single camera. run_shot checks the output
 * path, opens the game, loads the map, builds the scene and only then chooses the camera, because
 * the default one comes from the scene's player starts. The GPU context is created after that, so
 * a bad camera text or a map without a start fails before it is needed.
 */
#include "view/shot.h"

#include <chrono>

#include <fmt/core.h>

#include "core/output_path.h"
#include "core/png_writer.h"
#include "package/game_files.h"
#include "package/load_warnings.h"
#include "package/package_error.h"
#include "package/set.h"
#include "render/gpu.h"
#include "assets/loader.h"
#include "render/loader_scene_assets.h"
#include "render/scene_renderer.h"
#include "view/camera_text.h"
#include "core/duration_text.h"

namespace qv7::view {
namespace {


}  // namespace

core::Result<render::Camera, std::string> choose_camera(const std::optional<std::string>& text,
                                                        const render::Scene& scene) {
  // Given text wins outright, so a map without player starts can still be drawn.
  if (text) return camera_from_text(*text);
  if (scene.player_starts.empty()) {
    return core::Err(std::string("map has no player start; give a camera"));
  }
  const render::StartSpot& start = scene.player_starts.front();
  render::Camera camera;
  camera.x = start.location[0];
  camera.y = start.location[1];
  // Only the height is raised: a start at z 100 puts the camera at z 140.
  camera.z = start.location[2] + kStartEyeHeight;
  camera.pitch = start.rotation[0];
  camera.yaw = start.rotation[1];
  // The start's own roll is dropped, which keeps the picture level.
  camera.roll = 0;
  camera.fov = kShotFov;
  return camera;
}

std::string scene_line(const render::Scene& scene, std::chrono::nanoseconds build_time) {
  return fmt::format("scene: {} batches, {} textures, {}, {} player starts, built in {}",
                     scene.batches.size(), scene.textures.size(),
                     render::scene_stats_debug(scene.stats), scene.player_starts.size(),
                     core::duration_text(build_time));
}

core::Result<void, std::string> run_shot(const ShotRequest& request, std::ostream& err) {
  QV7_TRY_VOID(core::check_output_file(request.output));
  auto set = package::open_game_warning_of_failures(request.game_folder, err);
  if (!set) return core::Err(set.error().text());
  const core::NamedOutput image[] = {{"the image", request.output}};
  QV7_TRY_VOID(package::check_outputs_apart_from_game(*set, image));
  assets::Loader loader = assets::loader_new(*set);
  auto map = package::load_named_package(*set, request.map);
  if (!map) return core::Err(std::move(map).error());

  // A steady clock is unaffected by changes to the system time. The span covers building the
  // scene, not opening the game or loading the map package.
  const auto started = std::chrono::steady_clock::now();
  const render::Scene scene = render::build_scene_for_view(loader, *map);
  const auto built = std::chrono::steady_clock::now() - started;
  err << scene_line(scene, std::chrono::duration_cast<std::chrono::nanoseconds>(built)) << "\n";

  QV7_TRY(const render::Camera camera, choose_camera(request.camera, scene));
  auto gpu = render::gpu_context_new();
  if (!gpu) return core::Err(gpu.error());
  err << "GPU: " << gpu->description << "\n";

  const std::vector<uint8_t> pixels =
      render::render_to_image(*gpu, scene, camera, kShotWidth, kShotHeight);
  QV7_TRY_VOID(core::write_png(request.output, kShotWidth, kShotHeight, pixels));
  return {};
}

}  // namespace qv7::view
