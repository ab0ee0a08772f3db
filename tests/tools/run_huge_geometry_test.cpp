// A map of huge collision triangles through qv7-run level: a blocking
// volume of slabs whose faces each cover tens of thousands of grid cells,
// under a giant one, in a copy of the demo game whose player walks on them.
// The run must finish with its summary; how fast is the benchmarks' matter
// (bench_collision_trace's huge-triangle world).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/collision_geometry.h"
#include "support/world_kit/collision_map.h"
#include "support/game_folder.h"
#include "tool_harness.h"

namespace qv7::testing {
namespace {

// Slabs of 16,000 units a side (faces of about 62,500 cells each) in
// kSlabs x kSlabs rows with their tops at z 0, over one of two million.
constexpr int kSlabs = 8;
constexpr float kSlabSide = 16000;

ByteVec huge_triangles_map(std::string_view name) {
  CollisionMapWriter map{std::string(name)};
  std::vector<assets::Poly> polys;
  for (int i = 0; i < kSlabs; ++i) {
    for (int j = 0; j < kSlabs; ++j) {
      const float x = (static_cast<float>(i) - kSlabs / 2) * kSlabSide;
      const float y = (static_cast<float>(j) - kSlabs / 2) * kSlabSide;
      for (assets::Poly& p : box_polys({x, y, -64}, {x + kSlabSide, y + kSlabSide, 0})) polys.push_back(std::move(p));
    }
  }
  for (assets::Poly& p : box_polys({-1e6f, -1e6f, -400}, {1e6f, 1e6f, -300})) polys.push_back(std::move(p));
  const ObjRef brush = map.brush("HugeSlabs", std::move(polys));
  map.actor("LevelInfo", "LevelInfo0", {});
  map.actor("PlayerStart", "PlayerStart0", {map.vector_tag("Location", {1000, 1000, 200}), map.bool_tag("bEnabled", true)});
  map.actor("BlockingVolume", "BlockingVolume0",
            {map.bool_tag("bCollideActors", true), map.bool_tag("bBlockActors", true),
             map.bool_tag("bBlockPlayers", true), map.bool_tag("bStatic", true), map.object_tag("Brush", brush)});
  return map.build();
}

class HugeTrianglesLevel : public DemoGameCopy {};

TEST_F(HugeTrianglesLevel, RunsItsTicksToTheSummary) {
  const GameFolderBuilder folder(game());
  folder.package("Maps/HugeSlabs.unr", huge_triangles_map("HugeSlabs"));
  const ToolOutcome o = run_runner({"level", game().string(), "HugeSlabs", "600"});
  EXPECT_EQ(o.code, 0) << o.err;
  const std::vector<std::string> summary = lines_starting(o.out, "HugeSlabs: ");
  ASSERT_EQ(summary.size(), 1u) << o.out;
  EXPECT_NE(summary[0].find(" 600 ticks "), std::string::npos) << summary[0];
  // The pawn walks on the slabs' tops: its 44 units of half height and the
  // trace's pull-back of 1/32 above z 0.
  const std::vector<std::string> pawn = lines_starting(o.out, "pawn Some(");
  ASSERT_EQ(pawn.size(), 1u) << o.out;
  EXPECT_NE(pawn[0].find("Float(44.03125)]), physics Byte(1)"), std::string::npos) << pawn[0];
}

}  // namespace
}  // namespace qv7::testing
