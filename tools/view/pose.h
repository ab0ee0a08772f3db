#pragma once
// The pose command: one skeletal mesh of a package, posed at a frame of one
// of its animation's sequences (or in its reference pose), drawn into an
// 800 x 800 PNG, with measurements of the mesh and its pose that help to
// check the skeleton, the skinning and the animation data.
//
// The height lines and the probe tables (QV7_PROBE_SEQ, QV7_PROBE_SKIN) go
// to `out`; the skeleton summary, the "posing" line and the geometry listing
// (QV7_POSE_DEBUG) to `err`.

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

#include "core/result.h"
#include "render/camera.h"
#include "view/gpu_source.h"

namespace qv7::view {

inline constexpr uint32_t kPoseImageSize = 800;
// In front of the mesh, looking back along -x at its middle height.
inline constexpr render::Camera kPoseCamera{
    .x = 180.0f, .y = 0.0f, .z = 10.0f, .pitch = 0, .yaw = 32768, .roll = 0, .fov = 70.0f};
// QV7_PROBE_SEQ follows at most this many bones, over at most this many
// frames (a sequence's frame count comes from the package).
inline constexpr std::size_t kProbedBones = 6;
inline constexpr int32_t kMaxProbedFrames = 65536;

struct PoseCommand {
  std::string game_folder;
  std::string package;
  std::string mesh;  // the export's dotted path inside the package
  std::string output;
  std::optional<std::string> sequence;
  float frame = 0.0f;
};

core::Result<void, std::string> run_pose(const PoseCommand& command, std::ostream& out,
                                         std::ostream& err, const GpuSource& gpu_source);

}  // namespace qv7::view
