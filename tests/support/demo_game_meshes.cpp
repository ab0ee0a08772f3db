// The demo game's static-mesh package: a pillar, a crate, a two-material
// plinth, a lift and the walking course's step, ramp and platform (these
// three with solid collision models), each with flat-shaded faces, one UV
// stream, collision triangles and the source triangles, and a "Materials"
// list naming the texture package's materials.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/collision_geometry.h"
#include "support/demo_game.h"
#include "support/demo_game_parts.h"
#include "support/demo_game_tags.h"
#include "support/demo_game_walk.h"
#include "support/native_mesh_writer.h"

namespace qv7::testing::demo {
namespace {

using assets::Vec3;

// Builds a mesh section by section out of flat quads.
class MeshMaker {
 public:
  // Closes the section in progress, so faces added from here on fall into the next one. Calling it
  // before any face exists adds nothing, because flush() skips an empty index range.
  void begin_section() {
    flush();
    first_index_ = mesh_.indices.size();
  }
  // Corners counter-clockwise seen from outside; uv per corner.
  void quad(const std::array<Vec3, 4>& p, const std::array<assets::UvPair, 4>& uv) { face(p, uv); }
  // Same contract as quad(): the corners run counter-clockwise seen from outside. With three
  // corners the fan in face() yields a single triangle.
  void triangle(const std::array<Vec3, 3>& p, const std::array<assets::UvPair, 3>& uv) { face(p, uv); }
  // A flat convex face of N corners, fanned from its first corner.
  template <std::size_t N>
  void face(const std::array<Vec3, N>& p, const std::array<assets::UvPair, N>& uv) {
    // The normal is the cross product of the edges from p[0] to p[1] and from p[0] to p[2], so the
    // winding decides which way the face looks. For the top of a box, a = (w, 0, 0) and b = (w, d,
    // 0) give (0, 0, w*d), normalised to (0, 0, 1). The first three corners must not lie on one
    // line: the length would be 0 and the division would give no usable normal.
    const Vec3 a{p[1].x - p[0].x, p[1].y - p[0].y, p[1].z - p[0].z};
    const Vec3 b{p[2].x - p[0].x, p[2].y - p[0].y, p[2].z - p[0].z};
    Vec3 n{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    const float len = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    n = {n.x / len, n.y / len, n.z / len};
    // Each face appends its own vertices instead of sharing them with its neighbours, which keeps
    // the shading flat. Indices are 16 bits wide, so a mesh has to stay within 65536 vertices.
    const auto base = static_cast<std::uint16_t>(mesh_.vertices.size());
    // Positions, UVs and colours grow together, one entry per corner, so that one index addresses
    // the same corner in all three.
    for (std::size_t i = 0; i < N; ++i) {
      mesh_.vertices.push_back({p[i], n});
      uvs_.uvs.push_back(uv[i]);
      mesh_.colors.push_back({.b = 255, .g = 255, .r = 255, .a = 255});
    }
    std::array<std::uint16_t, 3 * (N - 2)> tri{};
    // N corners give N - 2 triangles that share the first corner and keep the winding. A quad
    // whose base is 4 becomes (4, 5, 6) and (4, 6, 7).
    for (std::size_t t = 0; t + 2 < N; ++t) {
      tri[3 * t] = base;
      tri[3 * t + 1] = static_cast<std::uint16_t>(base + t + 1);
      tri[3 * t + 2] = static_cast<std::uint16_t>(base + t + 2);
    }
    mesh_.indices.insert(mesh_.indices.end(), tri.begin(), tri.end());
    for (std::size_t t = 0; t + 2 < N; ++t) {
      mesh_.collision_triangles.push_back({tri[3 * t], tri[3 * t + 1], tri[3 * t + 2], 0});
      // The source triangle holds copies of positions, UVs and colours rather than indices, so it
      // has to be filled after the corners were pushed above.
      assets::RawTriangle raw;
      for (int k = 0; k < 3; ++k) {
        raw.corners[static_cast<std::size_t>(k)] = mesh_.vertices[tri[3 * t + k]].position;
      }
      raw.uv_channels = {{uvs_.uvs[tri[3 * t]], uvs_.uvs[tri[3 * t + 1]], uvs_.uvs[tri[3 * t + 2]]}};
      raw.corner_colors = {assets::Color{.b = 255, .g = 255, .r = 255, .a = 255},
                           assets::Color{.b = 255, .g = 255, .r = 255, .a = 255},
                           assets::Color{.b = 255, .g = 255, .r = 255, .a = 255}};
      // A section is pushed only when it is flushed, so the current count is the index of the
      // section still being built: 0 for the plinth's lower block, 1 for its upper one.
      raw.aux = {static_cast<std::uint32_t>(mesh_.sections.size()), 0};
      mesh_.raw_triangles.push_back(raw);
    }
  }
  // An axis-aligned box from `lo` to `hi`, every face but the bottom, with
  // `tile` world units per texture repeat.
  void box(Vec3 lo, Vec3 hi, float tile) {
    // The corners come bottom left, bottom right, top right, top left, and v runs downwards, so
    // the bottom pair takes v1 and the top pair v0. A side 80 wide and 24 high with a tile of 64
    // spans u 0 to 1.25, with v 0.375 at the bottom and 0 at the top.
    auto uv = [tile](float u0, float v0, float u1, float v1) {
      return std::array<assets::UvPair, 4>{assets::UvPair{u0 / tile, v1 / tile},
                                           assets::UvPair{u1 / tile, v1 / tile},
                                           assets::UvPair{u1 / tile, v0 / tile},
                                           assets::UvPair{u0 / tile, v0 / tile}};
    };
    // Each extent must be positive. A zero extent collapses faces whose normal then cannot be
    // computed, and swapped corners would turn faces inwards.
    const float w = hi.x - lo.x, d = hi.y - lo.y, h = hi.z - lo.z;
    quad({Vec3{lo.x, lo.y, lo.z}, Vec3{hi.x, lo.y, lo.z}, Vec3{hi.x, lo.y, hi.z}, Vec3{lo.x, lo.y, hi.z}},
         uv(0, 0, w, h));
    quad({Vec3{hi.x, lo.y, lo.z}, Vec3{hi.x, hi.y, lo.z}, Vec3{hi.x, hi.y, hi.z}, Vec3{hi.x, lo.y, hi.z}},
         uv(0, 0, d, h));
    quad({Vec3{hi.x, hi.y, lo.z}, Vec3{lo.x, hi.y, lo.z}, Vec3{lo.x, hi.y, hi.z}, Vec3{hi.x, hi.y, hi.z}},
         uv(0, 0, w, h));
    quad({Vec3{lo.x, hi.y, lo.z}, Vec3{lo.x, lo.y, lo.z}, Vec3{lo.x, lo.y, hi.z}, Vec3{lo.x, hi.y, hi.z}},
         uv(0, 0, d, h));
    quad({Vec3{lo.x, lo.y, hi.z}, Vec3{hi.x, lo.y, hi.z}, Vec3{hi.x, hi.y, hi.z}, Vec3{lo.x, hi.y, hi.z}},
         uv(0, 0, w, d));
  }
  // Flushes the last section, which no later begin_section() would close, then derives the bounds
  // from the vertices. At least one face must have been added, since the bounds start from the
  // first vertex.
  assets::StaticMeshData finish() {
    flush();
    mesh_.uv_streams = {uvs_};
    Vec3 lo = mesh_.vertices.front().position, hi = lo;
    for (const auto& v : mesh_.vertices) {
      lo = {std::min(lo.x, v.position.x), std::min(lo.y, v.position.y), std::min(lo.z, v.position.z)};
      hi = {std::max(hi.x, v.position.x), std::max(hi.y, v.position.y), std::max(hi.z, v.position.z)};
    }
    mesh_.bounding_box = {lo, hi, true};
    mesh_.mesh_box = mesh_.bounding_box;
    // The sphere sits at the centre of the box with half its diagonal as radius, so it encloses
    // every vertex. The crate, 64 on each edge, gets centre (0, 0, 32) and a radius of about 55.4.
    const Vec3 c{(lo.x + hi.x) / 2, (lo.y + hi.y) / 2, (lo.z + hi.z) / 2};
    const float dx = hi.x - c.x, dy = hi.y - c.y, dz = hi.z - c.z;
    mesh_.bounding_sphere = {c.x, c.y, c.z, std::sqrt(dx * dx + dy * dy + dz * dz)};
    mesh_.aux_vector = {1, 1, 1};
    return mesh_;
  }

 private:
  // Turns the indices added since first_index_ into one section, recording its first index and its
  // triangle count. A box has five quads, or 30 indices, so the plinth's second section starts at
  // index 30 and has 10 triangles. The start is stored in 16 bits, which limits how many indices
  // may precede a section.
  void flush() {
    if (mesh_.indices.size() == first_index_) return;
    mesh_.sections.push_back({0, static_cast<std::uint16_t>(first_index_), 0, 0, 0,
                              static_cast<std::uint16_t>((mesh_.indices.size() - first_index_) / 3)});
    first_index_ = mesh_.indices.size();
  }
  assets::StaticMeshData mesh_;
  assets::UvStream uvs_;
  std::size_t first_index_ = 0;
};

// The "Materials" array: one element per section, each a property list
// naming its material.
TagSpec materials_tag(ScriptPackageWriter& w, const std::vector<ObjRef>& materials) {
  // The element count comes first, then the elements back to back, each a property list ended by
  // the None name. Their order has to follow the order of the mesh's sections.
  ByteWriter data;
  data.compact(static_cast<std::int32_t>(materials.size()));
  for (ObjRef m : materials) {
    data.bytes(property_list({object_tag(w, "Material", m), bool_tag(w, "EnableCollision", true)},
                             w.none()));
  }
  return {.name = w.name("Materials"), .type = tag_type::kArray, .data = data.take()};
}

constexpr std::uint32_t kMeshObjectFlags = 0x00070004;

// A mesh; with a collision model, a solid (its "Model" export beside the
// mesh) that traces with an extent meet as well as its triangles.
ObjRef add_mesh(ScriptPackageWriter& w, std::string_view name, assets::StaticMeshData mesh,
                const std::vector<ObjRef>& materials, std::optional<assets::BspModel> collision = std::nullopt) {
  // The model is exported before the mesh because the mesh's own data and its
  // UseSimpleBoxCollision property both depend on the reference stored here.
  if (collision) {
    const ObjRef model = w.add_object(w.import_class(kDemoEnginePackage, "Model"), 0, std::string(name) + "Collision",
                                      {}, kMeshObjectFlags);
    // The lambda takes the model over by move, so it does not refer to this function's parameter.
    append_native(w, model, [bsp = std::move(*collision)](ByteWriter& out, std::uint64_t base) {
      write_bsp_model(out, bsp, base);
    });
    mesh.collision_model = model;
  }
  const ObjRef mesh_class = w.import_class(kDemoEnginePackage, "StaticMesh");
  const ObjRef ref = w.add_object(
      mesh_class, 0, name, {materials_tag(w, materials), bool_tag(w, "UseSimpleBoxCollision", mesh.collision_model != 0)},
      kMeshObjectFlags);
  append_native(w, ref, [mesh = std::move(mesh)](ByteWriter& out, std::uint64_t base) {
    write_static_mesh(out, mesh, base, {.mesh = {.dropped_word = 0}});
  });
  return ref;
}

// The course's solids in the meshes' own frame: each stands on z = 0
// around its origin, kWalkCourseHalfWidth to either side in y.
Vec3 walk_block_lo(float half_length) { return {-half_length, -kWalkCourseHalfWidth, 0}; }
// Both corners feed the visible box and the collision planes in mesh_package(), which keeps the
// two shapes identical.
Vec3 walk_block_hi(float half_length, float height) { return {half_length, kWalkCourseHalfWidth, height}; }
// The ramp's slope: it rises kWalkPlatformHeight over its length.
float walk_ramp_normal_z() {
  // The z of the slope's unit normal is the run divided by the length of the slope. A run of 400
  // with a rise of 300 would give 400 / 500 = 0.8.
  const float run = 2 * kWalkRampHalfLength;
  return run / std::sqrt(run * run + kWalkPlatformHeight * kWalkPlatformHeight);
}

}  // namespace

assets::StaticMeshData pillar_mesh() {
  // An octagonal shaft on a square foot, with a square cap.
  MeshMaker m;
  m.begin_section();
  // Foot, cap and shaft share one section and so one material. The shaft fills the gap between
  // them, from z = 24 to z = 328.
  m.box({-40, -40, 0}, {40, 40, 24}, 64);
  m.box({-40, -40, 328}, {40, 40, 352}, 64);
  constexpr int kSides = 8;
  constexpr float kRadius = 28, kPi = 3.14159265f;
  for (int i = 0; i < kSides; ++i) {
    // Each side covers 45 degrees. Going from a0 to the larger a1 is counter-clockwise seen from
    // above, which makes the quad face outwards.
    const float a0 = 2 * kPi * static_cast<float>(i) / kSides, a1 = 2 * kPi * static_cast<float>(i + 1) / kSides;
    const Vec3 p0{kRadius * std::cos(a0), kRadius * std::sin(a0), 24};
    const Vec3 p1{kRadius * std::cos(a1), kRadius * std::sin(a1), 24};
    // The texture wraps once around the whole shaft, an eighth per side, and repeats five times
    // over its 304 units of height.
    const float u0 = static_cast<float>(i) / kSides, u1 = static_cast<float>(i + 1) / kSides;
    m.quad({p0, p1, Vec3{p1.x, p1.y, 328}, Vec3{p0.x, p0.y, 328}},
           {assets::UvPair{u0, 5}, assets::UvPair{u1, 5}, assets::UvPair{u1, 0}, assets::UvPair{u0, 0}});
  }
  return m.finish();
}

assets::StaticMeshData crate_mesh() {
  MeshMaker m;
  m.begin_section();
  m.box({-32, -32, 0}, {32, 32, 64}, 64);
  return m.finish();
}

// Two sections, so mesh_package() has to name two materials: the first for the lower block, the
// second for the block standing on it at z = 32.
assets::StaticMeshData plinth_mesh() {
  MeshMaker m;
  m.begin_section();
  m.box({-64, -64, 0}, {64, 64, 32}, 64);
  m.begin_section();
  m.box({-40, -40, 32}, {40, 40, 48}, 64);
  return m.finish();
}

assets::StaticMeshData lift_mesh() {
  MeshMaker m;
  m.begin_section();
  m.box({-40, -40, 0}, {40, 40, 8}, 64);
  return m.finish();
}

assets::StaticMeshData walk_step_mesh() {
  MeshMaker m;
  m.begin_section();
  m.box(walk_block_lo(kWalkStepHalfLength), walk_block_hi(kWalkStepHalfLength, kWalkStepHeight), 64);
  return m.finish();
}

assets::StaticMeshData walk_platform_mesh() {
  MeshMaker m;
  m.begin_section();
  m.box(walk_block_lo(kWalkPlatformHalfLength), walk_block_hi(kWalkPlatformHalfLength, kWalkPlatformHeight), 64);
  return m.finish();
}

// The low end has no height and so needs no face, and like box() this leaves the bottom open.
assets::StaticMeshData walk_ramp_mesh() {
  // A wedge: the slope, its high end and its two sides.
  const float x0 = -kWalkRampHalfLength, x1 = kWalkRampHalfLength, y0 = -kWalkCourseHalfWidth,
              y1 = kWalkCourseHalfWidth, top = kWalkPlatformHeight;
  const assets::UvPair u00{0, 0}, u10{1, 0}, u11{1, 1}, u01{0, 1};
  MeshMaker m;
  m.begin_section();
  // This face's normal has the z that walk_ramp_normal_z() computes for the collision planes,
  // since both use the same run and rise.
  m.quad({Vec3{x0, y0, 0}, Vec3{x1, y0, top}, Vec3{x1, y1, top}, Vec3{x0, y1, 0}}, {u01, u11, u10, u00});
  m.quad({Vec3{x1, y0, 0}, Vec3{x1, y1, 0}, Vec3{x1, y1, top}, Vec3{x1, y0, top}}, {u01, u11, u10, u00});
  m.triangle({Vec3{x0, y0, 0}, Vec3{x1, y0, 0}, Vec3{x1, y0, top}}, {u01, u11, u10});
  m.triangle({Vec3{x1, y1, 0}, Vec3{x0, y1, 0}, Vec3{x1, y1, top}}, {u01, u11, u10});
  return m.finish();
}

ByteVec mesh_package() {
  ScriptPackageWriter w;
  w.builder().file_version(kDemoFileVersion).package_flags(0x1);
  auto material = [&](std::string_view name, std::string_view cls) {
    return w.import_object(kDemoTexturePackage, kDemoEnginePackage, cls, name);
  };
  const ObjRef metal = material(kMetalMaterial, "FinalBlend");
  const ObjRef wood = material(kCrateMaterial, "Texture");
  const ObjRef stone = material(kWallMaterial, "Shader");
  // The first four meshes pass no collision model, so their UseSimpleBoxCollision is written as
  // false.
  add_mesh(w, kPillarMesh, pillar_mesh(), {metal});
  add_mesh(w, kCrateMesh, crate_mesh(), {wood});
  add_mesh(w, kPlinthMesh, plinth_mesh(), {stone, metal});
  add_mesh(w, kLiftMesh, lift_mesh(), {metal});
  add_mesh(w, kWalkStepMesh, walk_step_mesh(), {wood},
           bsp_union({block_planes(walk_block_lo(kWalkStepHalfLength),
                                   walk_block_hi(kWalkStepHalfLength, kWalkStepHeight))}));
  // The planes start at the ramp's low corner and take its full length and width, hence the
  // doubled half sizes. A change to the wedge in walk_ramp_mesh() has to be repeated here.
  add_mesh(w, kWalkRampMesh, walk_ramp_mesh(), {stone},
           bsp_union({ramp_planes(-kWalkRampHalfLength, -kWalkCourseHalfWidth, 0, 2 * kWalkRampHalfLength,
                                  2 * kWalkCourseHalfWidth, walk_ramp_normal_z())}));
  add_mesh(w, kWalkPlatformMesh, walk_platform_mesh(), {stone},
           bsp_union({block_planes(walk_block_lo(kWalkPlatformHalfLength),
                                   walk_block_hi(kWalkPlatformHalfLength, kWalkPlatformHeight))}));
  return w.build().bytes;
}

}  // namespace qv7::testing::demo
