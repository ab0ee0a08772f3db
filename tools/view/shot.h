#pragma once
// The shot command: the static level of one map, drawn from a camera into a
// 1280 x 720 PNG.

#include <chrono>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

#include "core/result.h"
#include "render/camera.h"
#include "render/scene.h"

namespace qv7::view {

inline constexpr uint32_t kShotWidth = 1280;
inline constexpr uint32_t kShotHeight = 720;
// The default camera stands this far above the first player start.
inline constexpr float kStartEyeHeight = 40.0f;

struct ShotRequest {
  std::string game_folder;
  std::string map;
  std::string output;
  std::optional<std::string> camera;  // "x,y,z,pitch,yaw"
};

// The camera text when given, else the first player start raised to eye
// height; "map has no player start; give a camera" when there is none.
core::Result<render::Camera, std::string> choose_camera(const std::optional<std::string>& text,
                                                        const render::Scene& scene);

// The "scene:" line, without its line end.
std::string scene_line(const render::Scene& scene, std::chrono::nanoseconds build_time);

// Prints the scene line and the GPU line to `err`.
core::Result<void, std::string> run_shot(const ShotRequest& request, std::ostream& err);

}  // namespace qv7::view
