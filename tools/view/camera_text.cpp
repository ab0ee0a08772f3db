/*
 * Reads a shot's camera in two stages: parse_camera turns the text into however many floats it
 * holds, and camera_from_text checks the count and fills in the camera. The first bad piece ends
 * the reading, and its error is passed up unchanged.
 */
#include "view/camera_text.h"

#include "core/switch_text.h"
#include "core/number_parse.h"
#include "core/numeric.h"
#include "core/text.h"

namespace qv7::view {
namespace {

constexpr size_t kCameraNumbers = 5;
constexpr float kShotFov = 90.0f;

}  // namespace

core::Result<std::vector<float>, std::string> parse_camera(std::string_view text) {
  std::vector<float> numbers;
  for (std::string_view piece : core::split_commas(text)) {
    const std::string_view trimmed = core::trim_white(piece);
    if (trimmed.empty()) return core::Err(std::string("cannot parse float from empty string"));
    const auto number = core::parse_f32(trimmed);
    if (!number) return core::Err(std::string("invalid float literal"));
    numbers.push_back(*number);
  }
  return numbers;
}

core::Result<render::Camera, std::string> camera_from_text(std::string_view text) {
  QV7_TRY(std::vector<float> numbers, parse_camera(text));
  // Must come before the indexing below. Pieces are judged before the count, so "1,2,x" reports
  // the bad float.
  if (numbers.size() != kCameraNumbers) return core::Err(std::string("camera is x,y,z,pitch,yaw"));
  render::Camera camera;
  camera.x = numbers[0];
  camera.y = numbers[1];
  camera.z = numbers[2];
  camera.pitch = core::float_to_int_saturating(numbers[3]);
  camera.yaw = core::float_to_int_saturating(numbers[4]);
  camera.roll = 0;
  camera.fov = kShotFov;
  return camera;
}

}  // namespace qv7::view
