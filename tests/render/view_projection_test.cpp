// Where the view-projection puts world points: the line of sight, the
// horizontal field that every aspect shares, depth at the two planes.

#include <gtest/gtest.h>

#include <array>

#include "render/camera.h"

namespace qv7::render {
namespace {

// Projects world points through the matrix from view_projection and checks where they land after
// the perspective divide. project() does the multiplication and the divide on the CPU and returns
// a Clip, so x and y of -1 to 1 are the edges of the view and depth can be compared directly.
struct Clip {
  float x, y, depth;
};

Clip project(const ViewProj& m, float x, float y, float z) {
  std::array<float, 4> out{};
  const float in[4] = {x, y, z, 1.0f};
  for (int row = 0; row < 4; ++row) {
    // The matrix is stored by columns: row 0 reads elements 0, 4, 8 and 12.
    for (int k = 0; k < 4; ++k) out[row] += m[k * 4 + row] * in[k];
  }
  // The divide needs a point off the camera's own plane, where w would be 0.
  return {out[0] / out[3], out[1] / out[3], out[2] / out[3]};
}

TEST(ViewProjectionTest, YawZeroLooksAlongXWithYToTheRightAndZUp) {
  const Camera camera{.x = 0, .y = 0, .z = 0, .fov = 90.0f};
  const ViewProj m = view_projection(camera, 1.0f);
  const Clip ahead = project(m, 100, 0, 0);
  EXPECT_NEAR(ahead.x, 0.0f, 1e-6f);
  EXPECT_NEAR(ahead.y, 0.0f, 1e-6f);
  // A 90 degree field reaches 45 degrees to either side.
  EXPECT_NEAR(project(m, 100, 100, 0).x, 1.0f, 1e-5f);
  EXPECT_NEAR(project(m, 100, 0, 50).y, 0.5f, 1e-5f);
}

TEST(ViewProjectionTest, YawTurnsTheCameraAndPositionMovesIt) {
  // A yaw of 16384 is a quarter of the 65536-unit turn, so the camera faces +Y and a point 100
  // further along y lies straight ahead.
  const Camera camera{.x = 10, .y = 20, .z = 30, .yaw = 16384, .fov = 90.0f};
  const Clip ahead = project(view_projection(camera, 1.0f), 10, 120, 30);
  EXPECT_NEAR(ahead.x, 0.0f, 1e-5f);
  EXPECT_NEAR(ahead.y, 0.0f, 1e-5f);
}

TEST(ViewProjectionTest, EveryAspectShowsTheSameHorizontalExtent) {
  const Camera camera{.fov = 70.0f};
  // Half of 70 degrees has a tangent of about 0.700, so 40 / 100 / 0.700 puts x near 0.571 for
  // either aspect.
  const float wide = project(view_projection(camera, 1280.0f / 720.0f), 100, 40, 0).x;
  const float square = project(view_projection(camera, 1.0f), 100, 40, 0).x;
  EXPECT_NEAR(wide, square, 1e-6f);
  // The vertical extent shrinks with the aspect instead.
  EXPECT_NEAR(project(view_projection(camera, 2.0f), 100, 0, 40).y,
              2.0f * project(view_projection(camera, 1.0f), 100, 0, 40).y, 1e-5f);
}

TEST(ViewProjectionTest, DepthIsZeroAtTheNearPlaneAndOneAtTheFar) {
  const ViewProj m = view_projection(Camera{}, 1.0f);
  EXPECT_NEAR(project(m, kNearPlane, 0, 0).depth, 0.0f, 1e-6f);
  EXPECT_NEAR(project(m, kFarPlane, 0, 0).depth, 1.0f, 1e-6f);
}

TEST(ViewProjectionTest, RollChangesNothing) {
  Camera camera{.x = 5, .y = -3, .z = 2, .pitch = 2000, .yaw = 9000};
  const ViewProj level = view_projection(camera, 1.5f);
  camera.roll = 12345;
  // The comparison is exact over the whole matrix, so roll may not enter even as a rounding
  // difference.
  EXPECT_EQ(view_projection(camera, 1.5f), level);
}

}  // namespace
}  // namespace qv7::render
