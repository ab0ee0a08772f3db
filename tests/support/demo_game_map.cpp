// The demo game's map "Demo": a closed room (floor, four walls, ceiling)
// lit by three lights, with a pillar pair, crates and a plinth standing on
// the floor, a player start looking into the room, the room's zone with its
// ambient light, and a small sky box in a zone of its own. An invisible low
// fence (a blocking volume) and a lift platform (a mover) give the
// collision build a volume and a mover to find. The map "Hall", where the
// demo's player travels, is built the same way: a room of other measures
// with one light, a pillar and a crate, and no sky.
//
// The level's BSP model is built here from the room's faces: a node, a
// surface, a render section and (for the room) a lightmap per face. The
// lightmaps carry one shadow bitmap per light that reaches them, worked out
// by testing every texel against the lights' reach and the props' boxes, and
// their page stores the texels baked with the same light model the renderer
// uses. The props' static mesh instances carry baked vertex light the same
// way.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "assets/bsp_model.h"
#include "assets/level.h"
#include "assets/polys.h"
#include "support/collision_geometry.h"
#include "support/demo_game.h"
#include "support/demo_game_anim.h"
#include "support/demo_game_cast.h"
#include "support/demo_game_nav.h"
#include "support/demo_game_parts.h"
#include "support/demo_game_particles.h"
#include "support/demo_game_scenarios.h"
#include "support/demo_game_tags.h"
#include "support/demo_game_walk.h"
#include "support/demo_game_view.h"
#include "support/demo_game_water.h"
#include "support/native_mesh_writer.h"
#include "support/native_writer.h"

namespace qv7::testing::demo {
namespace {

using assets::Vec3;

Vec3 add(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3 sub(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 mul(Vec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
float dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3 cross(Vec3 a, Vec3 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float length(Vec3 a) { return std::sqrt(dot(a, a)); }
Vec3 normalize(Vec3 a) { return mul(a, 1.0f / length(a)); }

constexpr float kRotatorToRadians = 6.2831855f / 65536.0f;
constexpr float kLightmapTexel = 16.0f;  // world units per lightmap texel
constexpr std::int32_t kPageSize = 512;
constexpr std::uint32_t kActorFlags = 0x00070004;

// A point light as the level stores it, and its colour and reach as the
// renderer works them out from those properties.
struct DemoLight {
  const char* name;
  Vec3 position;
  std::uint8_t hue;
  std::uint8_t saturation;
  float brightness;    // 0..255 for full
  float radius_units;  // the reach is (radius + 1) x 25 world units

  float reach() const { return (radius_units + 1.0f) * 25.0f; }
  Vec3 colour() const {
    const float k = static_cast<float>(hue) / 255.0f * 6.0f;
    const float x = 1.0f - std::fabs(std::fmod(k, 2.0f) - 1.0f);
    const int sector = static_cast<int>(k);
    const std::array<Vec3, 6> bases = {Vec3{1, x, 0}, Vec3{x, 1, 0}, Vec3{0, 1, x},
                                       Vec3{0, x, 1}, Vec3{x, 0, 1}, Vec3{1, 0, x}};
    const Vec3 base = bases[static_cast<std::size_t>(std::min(sector, 5))];
    const float s = static_cast<float>(saturation) / 255.0f, b = brightness / 255.0f;
    return {(base.x * (1 - s) + s) * b, (base.y * (1 - s) + s) * b, (base.z * (1 - s) + s) * b};
  }
  // The light this light adds at p on a surface facing n, unshadowed.
  Vec3 at(Vec3 p, Vec3 n) const {
    const Vec3 d = sub(position, p);
    const float dist = length(d);
    if (dist >= reach()) return {};
    const float lambda = dist > 0.001f ? std::max(0.0f, dot(mul(d, 1.0f / dist), n)) : 1.0f;
    const float t = dist / reach();
    return mul(colour(), (1 - t * t) * lambda);
  }
};

const std::array<DemoLight, 3> kLights = {{
    {"Light0", {-260, -230, 310}, 28, 150, 230, 22},   // warm, over the entrance
    {"Light1", {270, 250, 300}, 160, 140, 190, 22},    // cool, in the far corner
    {"Light2", {280, -80, 100}, 250, 60, 210, 10},     // a low red glow by the crates
}};

constexpr Vec3 kRoomAmbient{0.10f, 0.10f, 0.12f};
constexpr Vec3 kSkyAmbient{0.55f, 0.55f, 0.60f};

// A static-mesh actor: which mesh, where, and how it is turned and scaled.
struct Prop {
  const char* mesh;
  Vec3 location;
  std::int32_t yaw;
  float scale;
};
const std::array<Prop, 10> kProps = {{
    {"Pillar", {-200, 190, 0}, 0, 1.0f},
    {"Pillar", {200, -190, 0}, 0, 1.0f},
    {"Plinth", {0, 0, 0}, 0, 1.0f},
    {"Crate", {0, 0, 48}, 8192, 1.0f},
    {"Crate", {330, 40, 0}, 0, 1.0f},
    {"Crate", {330, 40, 64}, 2600, 1.0f},
    {"Crate", {-380, 320, 0}, -3000, 1.25f},
    // The walking course.
    {"WalkStep", {kWalkStepX, kWalkCourseY, 0}, 0, 1.0f},
    {"WalkRamp", {kWalkRampX, kWalkCourseY, 0}, 0, 1.0f},
    {"WalkPlatform", {kWalkPlatformX, kWalkCourseY, 0}, 0, 1.0f},
}};

// A map's room: a closed box, the lights that bake its lightmaps and the
// props standing in it, which shadow those lights.
struct Room {
  Vec3 lo, hi;
  std::span<const DemoLight> lights;
  std::span<const Prop> props;
};
const Room kDemoRoom{{-kRoomHalf, -kRoomHalf, 0}, {kRoomHalf, kRoomHalf, kRoomHeight}, kLights, kProps};

// The hall, the map a player travels to from the demo room: lower and
// narrower than the room, around the same start location, lit by one light
// and holding a pillar and a crate.
const std::array<DemoLight, 1> kHallLights = {{
    {"Light0", {0, 0, 280}, 40, 120, 220, 30},
}};
const std::array<Prop, 2> kHallProps = {{
    {"Pillar", {300, 200, 0}, 0, 1.0f},
    {"Crate", {-200, 250, 0}, 4096, 1.0f},
}};
const Room kHallRoom{{-kRoomHalf, -kHallHalfY, 0}, {kRoomHalf, kHallHalfY, kHallHeight}, kHallLights, kHallProps};

const assets::StaticMeshData& prop_mesh(const Prop& p) {
  static const assets::StaticMeshData pillar = pillar_mesh(), crate = crate_mesh(), plinth = plinth_mesh(),
                                      step = walk_step_mesh(), ramp = walk_ramp_mesh(),
                                      platform = walk_platform_mesh();
  const std::string_view name = p.mesh;
  if (name == kWalkStepMesh) return step;
  if (name == kWalkRampMesh) return ramp;
  if (name == kWalkPlatformMesh) return platform;
  return name == kPillarMesh ? pillar : name == kCrateMesh ? crate : plinth;
}

// The world box a prop fills, for shadows (turns ignored: the boxes are
// only a rough occluder).
struct Box {
  Vec3 lo, hi;
};
Box prop_box(const Prop& p) {
  const assets::BoundingBox& b = prop_mesh(p).bounding_box;
  return {add(p.location, mul(b.min, p.scale)), add(p.location, mul(b.max, p.scale))};
}
// Whether the segment from a to b passes through the box.
bool segment_hits(Vec3 a, Vec3 b, const Box& box) {
  float t0 = 0, t1 = 1;
  const float from[3] = {a.x, a.y, a.z}, to[3] = {b.x, b.y, b.z};
  const float lo[3] = {box.lo.x, box.lo.y, box.lo.z}, hi[3] = {box.hi.x, box.hi.y, box.hi.z};
  for (int i = 0; i < 3; ++i) {
    const float d = to[i] - from[i];
    if (std::fabs(d) < 1e-6f) {
      if (from[i] < lo[i] || from[i] > hi[i]) return false;
      continue;
    }
    float ta = (lo[i] - from[i]) / d, tb = (hi[i] - from[i]) / d;
    if (ta > tb) std::swap(ta, tb);
    t0 = std::max(t0, ta);
    t1 = std::min(t1, tb);
    if (t0 > t1) return false;
  }
  return true;
}
// The boxes of the props, worked out once for the many texels and vertices
// that test them.
std::vector<Box> prop_boxes(std::span<const Prop> props) {
  std::vector<Box> boxes;
  for (const Prop& p : props) boxes.push_back(prop_box(p));
  return boxes;
}
// Whether the light reaches p on a surface facing n, the props' boxes
// casting shadows.
bool reaches(const DemoLight& light, Vec3 p, Vec3 n, std::span<const Box> boxes,
             std::size_t skip_prop = SIZE_MAX) {
  const Vec3 d = sub(light.position, p);
  if (length(d) >= light.reach() || dot(d, n) <= 0) return false;
  const Vec3 from = add(p, n);  // off the surface, so a prop does not shadow its own face
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    if (i != skip_prop && segment_hits(from, light.position, boxes[i])) return false;
  }
  return true;
}

// One face of a closed box, seen from inside: the corner `origin`, the edge
// `u` along the lightmap's x and the edge `v` along its y, with u x v along
// the inward normal.
struct Face {
  Vec3 origin, u, v;
  Vec3 normal() const { return normalize(cross(u, v)); }
  std::array<Vec3, 4> corners() const {
    return {origin, add(origin, u), add(add(origin, u), v), add(origin, v)};
  }
};
std::array<Face, 6> box_faces(Vec3 lo, Vec3 hi) {
  const float w = hi.x - lo.x, d = hi.y - lo.y, h = hi.z - lo.z;
  return {{
      {{lo.x, lo.y, lo.z}, {w, 0, 0}, {0, d, 0}},    // floor
      {{lo.x, lo.y, hi.z}, {0, d, 0}, {w, 0, 0}},    // ceiling
      {{lo.x, lo.y, lo.z}, {0, d, 0}, {0, 0, h}},    // wall at -x
      {{hi.x, hi.y, lo.z}, {0, -d, 0}, {0, 0, h}},   // wall at +x
      {{hi.x, lo.y, lo.z}, {-w, 0, 0}, {0, 0, h}},   // wall at -y
      {{lo.x, hi.y, lo.z}, {w, 0, 0}, {0, 0, h}},    // wall at +y
  }};
}

// Where each room face's lightmap sits on the page, in texels.
constexpr std::array<std::array<std::int32_t, 2>, 6> kLightmapOffsets = {
    {{1, 1}, {67, 1}, {133, 1}, {133, 27}, {133, 53}, {133, 79}}};

struct ActorRefs {
  ObjRef level_info = 0, zone = 0, sky_zone = 0, player_start = 0;
  std::vector<ObjRef> lights;  // one per light of the room, in its order
};

// The shadow bitmap of one light over one lightmap; none when the light
// reaches no texel of it.
std::optional<assets::LightmapBitmap> light_bitmap(const DemoLight& light, ObjRef light_ref,
                                                   const assets::ModelLightmap& lm, Vec3 n,
                                                   std::span<const Prop> props) {
  const std::int32_t w = lm.size.x, h = lm.size.y, stride = (w + 7) / 8;
  assets::LightmapBitmap b;
  b.light = light_ref;
  b.bits.assign(static_cast<std::size_t>(stride * h), 0);
  b.size = {static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h)};
  b.word_a = static_cast<std::uint32_t>(stride);
  b.min = {0, 0};
  b.max = {static_cast<std::uint32_t>(w - 1), static_cast<std::uint32_t>(h - 1)};
  bool any = false;
  const std::vector<Box> boxes = prop_boxes(props);
  for (std::int32_t y = 0; y < h; ++y) {
    for (std::int32_t x = 0; x < w; ++x) {
      const Vec3 p = add(lm.base, add(mul(lm.axis_x, static_cast<float>(x) + 0.5f),
                                      mul(lm.axis_y, static_cast<float>(y) + 0.5f)));
      if (!reaches(light, p, n, boxes)) continue;
      b.bits[static_cast<std::size_t>(y * stride + x / 8)] |= static_cast<std::uint8_t>(1u << (x % 8));
      any = true;
    }
  }
  if (!any) return std::nullopt;
  return b;
}

// The page's texels baked as the renderer bakes them: ambient plus every
// light whose bitmap bit is set, stored halved as blue, green, red, alpha.
ByteVec bake_page(const assets::BspModel& model, const std::vector<Vec3>& normals,
                  const ActorRefs& actors, const Room& room) {
  ByteVec page(static_cast<std::size_t>(kPageSize) * kPageSize * 4, 0);
  for (std::size_t i = 0; i < model.lightmaps.size(); ++i) {
    const assets::ModelLightmap& lm = model.lightmaps[i];
    for (std::int32_t y = 0; y < lm.size.y; ++y) {
      for (std::int32_t x = 0; x < lm.size.x; ++x) {
        const Vec3 p = add(lm.base, add(mul(lm.axis_x, static_cast<float>(x) + 0.5f),
                                        mul(lm.axis_y, static_cast<float>(y) + 0.5f)));
        Vec3 c = kRoomAmbient;
        for (const assets::LightmapBitmap& b : lm.bitmaps) {
          // Each bitmap covers its whole lightmap from texel (0, 0).
          const std::size_t byte = static_cast<std::size_t>(y) * b.word_a + static_cast<std::size_t>(x / 8);
          if ((b.bits[byte] >> (x % 8) & 1) == 0) continue;
          for (std::size_t l = 0; l < room.lights.size(); ++l) {
            if (b.light == actors.lights[l]) c = add(c, room.lights[l].at(p, normals[i]));
          }
        }
        const std::size_t at = (static_cast<std::size_t>(lm.offset.y + y) * kPageSize +
                                static_cast<std::size_t>(lm.offset.x + x)) * 4;
        auto byte = [](float v) { return static_cast<std::uint8_t>(std::clamp(v * 0.5f * 255.0f, 0.0f, 255.0f)); };
        page[at] = byte(c.z);
        page[at + 1] = byte(c.y);
        page[at + 2] = byte(c.x);
        page[at + 3] = 255;
      }
    }
  }
  return page;
}

struct SurfaceLook {
  ObjRef material;
  float tile;  // world units per texture repeat
  bool lit;
  std::uint8_t zone;
};

// Adds one face as a node, surface, section and poly (and a lightmap when
// lit) to the model.
void add_face(assets::BspModel& m, std::vector<assets::Poly>& polys, const Face& f,
              const SurfaceLook& look, std::int32_t lightmap_slot, const ActorRefs& actors,
              const Room& room) {
  const Vec3 n = f.normal();
  const auto surface = static_cast<std::int32_t>(m.surfaces.size());
  // Normals and texture axes are shared entries of the vector list.
  auto vector_index = [&](Vec3 v) {
    for (std::size_t i = 0; i < m.vectors.size(); ++i) {
      if (m.vectors[i] == v) return static_cast<std::int32_t>(i);
    }
    m.vectors.push_back(v);
    return static_cast<std::int32_t>(m.vectors.size() - 1);
  };
  const std::int32_t normal = vector_index(n);
  const Vec3 tex_u = mul(normalize(f.u), 1.0f / look.tile), tex_v = mul(normalize(f.v), -1.0f / look.tile);
  const std::int32_t u_axis = vector_index(tex_u), v_axis = vector_index(tex_v);
  const auto base_point = static_cast<std::int32_t>(m.points.size());
  const auto first_vert = static_cast<std::int32_t>(m.verts.size());
  const std::array<Vec3, 4> corners = f.corners();
  for (const Vec3& c : corners) {
    m.verts.push_back({static_cast<std::int32_t>(m.points.size()), 0});
    m.points.push_back(c);
  }
  const float plane_w = dot(n, f.origin);
  m.surfaces.push_back({.index_a = look.material,
                        .flags = look.lit ? 0u : assets::kPolyFlagNoLightmap,
                        .index_b = base_point,
                        .normal = normal,
                        .index_c = u_axis,
                        .index_d = v_axis,
                        .index_e = static_cast<std::int32_t>(polys.size()),
                        .index_f = 0,
                        .plane = {n.x, n.y, n.z, plane_w},
                        .scale = kLightmapTexel});

  const Vec3 centre = add(f.origin, mul(add(f.u, f.v), 0.5f));
  const float radius = length(mul(add(f.u, f.v), 0.5f));
  assets::BspNode node;
  node.plane = {n.x, n.y, n.z, plane_w};
  node.mask_a = 1ull << look.zone;
  node.index_a = first_vert;
  node.surface = surface;
  node.back = -1;
  node.front = -1;
  node.index_b = -1;
  node.index_c = -1;
  node.index_d = -1;
  node.vec4_a = {centre.x, centre.y, centre.z, radius};
  node.zone0 = 0;
  node.zone1 = look.zone;
  node.vertex_count = 4;
  node.section = static_cast<std::int32_t>(m.sections.size());
  node.first_vertex = 0;
  m.nodes.push_back(node);
  m.bounds.push_back({sub(centre, {radius, radius, radius}), add(centre, {radius, radius, radius}), true});

  assets::BspSection section;
  const float us = length(f.u) / look.tile, vs = length(f.v) / look.tile;
  const std::array<assets::UvPair, 4> uvs = {assets::UvPair{0, vs}, assets::UvPair{us, vs},
                                             assets::UvPair{us, 0}, assets::UvPair{0, 0}};
  const std::array<std::array<float, 2>, 4> local = {{{0, 0}, {1, 0}, {1, 1}, {0, 1}}};
  assets::ModelLightmap lm;
  if (look.lit) {
    const auto& offset = kLightmapOffsets[static_cast<std::size_t>(lightmap_slot)];
    lm.surface = surface;
    lm.index_a = -1;
    lm.offset = {offset[0], offset[1]};
    lm.size = {static_cast<std::int32_t>(length(f.u) / kLightmapTexel),
               static_cast<std::int32_t>(length(f.v) / kLightmapTexel)};
    lm.base = f.origin;
    lm.axis_x = mul(normalize(f.u), kLightmapTexel);
    lm.axis_y = mul(normalize(f.v), kLightmapTexel);
    // World to lightmap texel: rows give x, y and the distance off the plane.
    const Vec3 rx = mul(normalize(f.u), 1.0f / kLightmapTexel), ry = mul(normalize(f.v), 1.0f / kLightmapTexel);
    lm.matrix = {rx.x, rx.y, rx.z, -dot(rx, f.origin), ry.x, ry.y, ry.z, -dot(ry, f.origin),
                 n.x,  n.y,  n.z,  -plane_w,           0,    0,    0,    1};
    for (std::size_t l = 0; l < room.lights.size(); ++l) {
      if (auto b = light_bitmap(room.lights[l], actors.lights[l], lm, n, room.props)) {
        lm.bitmaps.push_back(std::move(*b));
      }
    }
  }
  for (std::size_t i = 0; i < 4; ++i) {
    assets::BspSectionVertex v;
    v.position = corners[i];
    v.uv = uvs[i];
    if (look.lit) {
      v.light_uv = {(static_cast<float>(lm.offset.x) + local[i][0] * static_cast<float>(lm.size.x)) / kPageSize,
                    (static_cast<float>(lm.offset.y) + local[i][1] * static_cast<float>(lm.size.y)) / kPageSize};
    }
    v.floats_a = n;
    section.vertices.push_back(v);
  }
  section.material = look.material;
  section.poly_flags = 0;
  section.page = look.lit ? 0 : -1;
  m.sections.push_back(std::move(section));
  if (look.lit) m.lightmaps.push_back(std::move(lm));

  assets::Poly poly;
  poly.vec3_a = f.origin;
  poly.normal = n;
  poly.vec3_b = tex_u;
  poly.vec3_c = tex_v;
  poly.vertices.assign(corners.begin(), corners.end());
  poly.poly_flags = m.surfaces.back().flags;
  poly.index_a = 0;
  poly.index_b = look.material;
  poly.index_c = -1;
  poly.index_d = static_cast<std::int32_t>(polys.size());
  poly.index_e = surface;
  poly.float_a = kLightmapTexel;
  polys.push_back(std::move(poly));
}

struct ModelParts {
  assets::BspModel model;
  std::vector<assets::Poly> polys;
  std::vector<Vec3> lightmap_normals;
  ActorRefs actors;
  Room room;
};

// The model of a room, and of the sky box in a zone of its own when the
// map has a sky zone (`sky` is its material).
ModelParts build_model(const Room& room_plan, const ActorRefs& actors, ObjRef polys_ref, ObjRef floor,
                       ObjRef wall, ObjRef ceiling, ObjRef sky) {
  ModelParts parts;
  parts.actors = actors;
  parts.room = room_plan;
  assets::BspModel& m = parts.model;
  constexpr std::uint8_t kRoomZone = 1, kSkyZone = 2;
  const bool with_sky = actors.sky_zone != 0;
  // With a sky, node 0 is the sky box's floor: the sky box lies in front of
  // it, the room behind it. Each box's faces chain through their front
  // children.
  //
  // The tree is closed: every leaf behind a face is solid, the leaf in front
  // of a box's last face is the box's empty inside, and no surface is marked
  // not solid. So everything outside the room and the sky box is solid and
  // the inside of each is empty: collision traces and point tests against
  // this model stop at the room's faces, which movement and the other world
  // tests rely on.
  const Vec3 sky_lo = sub(Vec3{kSkyCentre[0], kSkyCentre[1], kSkyCentre[2]}, {kSkyHalf, kSkyHalf, kSkyHalf});
  const Vec3 sky_hi = add(Vec3{kSkyCentre[0], kSkyCentre[1], kSkyCentre[2]}, {kSkyHalf, kSkyHalf, kSkyHalf});
  if (with_sky) {
    for (const Face& f : box_faces(sky_lo, sky_hi)) {
      add_face(m, parts.polys, f, {sky, 512, false, kSkyZone}, -1, actors, room_plan);
    }
  }
  const std::size_t first_room_node = m.nodes.size();
  const std::array<Face, 6> room = box_faces(room_plan.lo, room_plan.hi);
  const std::array<ObjRef, 6> room_materials = {floor, ceiling, wall, wall, wall, wall};
  const std::array<float, 6> room_tiles = {256, 128, 128, 128, 128, 128};
  for (std::size_t i = 0; i < room.size(); ++i) {
    add_face(m, parts.polys, room[i], {room_materials[i], room_tiles[i], true, kRoomZone},
             static_cast<std::int32_t>(i), actors, room_plan);
    parts.lightmap_normals.push_back(room[i].normal());
  }
  for (std::size_t i = 0; i + 1 < m.nodes.size(); ++i) {
    if (i + 1 != first_room_node) m.nodes[i].front = static_cast<std::int32_t>(i + 1);
  }
  if (with_sky) m.nodes[0].back = static_cast<std::int32_t>(first_room_node);

  const Vec3 lo = room_plan.lo, hi = with_sky ? sky_hi : room_plan.hi;
  m.bounding_box = {lo, hi, true};
  const Vec3 c = mul(add(lo, hi), 0.5f);
  m.bounding_sphere = {c.x, c.y, c.z, length(sub(hi, c))};
  m.word_a = 0;
  m.zones = {{0, 0, 0, 0}, {actors.zone, 1ull << kRoomZone, 1ull << kRoomZone, 0}};
  m.leaves = {{-1, 0, 0, 1ull << kRoomZone}};
  if (with_sky) {
    m.zones.push_back({actors.sky_zone, 1ull << kSkyZone, 1ull << kSkyZone, 0});
    m.leaves.push_back({-1, 1, 0, 1ull << kSkyZone});
  }
  m.polys = polys_ref;
  m.lights.assign(actors.lights.begin(), actors.lights.end());
  m.word_b = 0;
  m.word_c = 0;
  assets::LightmapPage page;
  page.lead = 1;
  for (std::size_t i = 0; i < m.lightmaps.size(); ++i) page.lightmaps.push_back(static_cast<std::int32_t>(i));
  page.mask_a = 1ull << kRoomZone;
  page.word_a = kPageSize;
  page.trailer = {0, 1.0f, 1.0f, 0};
  m.pages = {page};
  return parts;
}

// The model's bytes: everything up to the pages as the shared writer has
// it, then the page with its baked texels as its first byte block.
void write_model(ByteWriter& out, const ModelParts& parts, std::uint64_t base) {
  assets::BspModel head = parts.model;
  head.pages.clear();
  ByteWriter w;
  write_bsp_model(w, head, base + out.size());
  ByteVec bytes = w.take();
  bytes.pop_back();  // the empty page list's count, one byte; the real list follows
  out.bytes(bytes);
  const ByteVec texels = bake_page(parts.model, parts.lightmap_normals, parts.actors, parts.room);
  out.compact(static_cast<std::int32_t>(parts.model.pages.size()));
  for (const assets::LightmapPage& p : parts.model.pages) {
    out.u8(p.lead);
    write_list(out, p.lightmaps, [](ByteWriter& o, std::int32_t i) { o.i32(i); });
    out.u64(p.mask_a).u32(p.word_a);
    write_lazy_bytes(out, texels, base);
    write_lazy_bytes(out, {}, base);
    out.u8(p.trailer.byte_a).f32(p.trailer.float_a).f32(p.trailer.float_b).i32(p.trailer.int_a);
  }
}

// The light a prop's vertices receive, for its static mesh instance: the
// colour of every vertex without ambient, and per light a bit per vertex
// that it reaches.
assets::StaticMeshInstanceData bake_instance(const Room& room, std::size_t prop_index, const ActorRefs& actors) {
  const Prop& prop = room.props[prop_index];
  const assets::StaticMeshData& mesh = prop_mesh(prop);
  const float yaw = static_cast<float>(prop.yaw) * kRotatorToRadians;
  const float cy = std::cos(yaw), sy = std::sin(yaw);
  auto turn = [&](Vec3 v) { return Vec3{v.x * cy - v.y * sy, v.x * sy + v.y * cy, v.z}; };
  assets::StaticMeshInstanceData inst;
  std::vector<std::vector<std::uint8_t>> bits(room.lights.size(),
                                              std::vector<std::uint8_t>((mesh.vertices.size() + 7) / 8, 0));
  const std::vector<Box> boxes = prop_boxes(room.props);
  for (std::size_t v = 0; v < mesh.vertices.size(); ++v) {
    const Vec3 p = add(prop.location, turn(mul(mesh.vertices[v].position, prop.scale)));
    const Vec3 n = turn(mesh.vertices[v].normal);
    Vec3 c{};
    for (std::size_t l = 0; l < room.lights.size(); ++l) {
      if (!reaches(room.lights[l], p, n, boxes, prop_index)) continue;
      c = add(c, room.lights[l].at(p, n));
      bits[l][v / 8] |= static_cast<std::uint8_t>(1u << (v % 8));
    }
    auto byte = [](float f) { return static_cast<std::uint8_t>(std::clamp(f * 255.0f, 0.0f, 255.0f)); };
    inst.colors.push_back({.b = byte(c.z), .g = byte(c.y), .r = byte(c.x), .a = 255});
  }
  for (std::size_t l = 0; l < room.lights.size(); ++l) {
    inst.lights.push_back({actors.lights[l], bits[l], 0});
  }
  return inst;
}

// What every map of the demo is written with: the package, the material
// imports of the room's surfaces, the level object that holds the actors
// and the model, and the actors in the order the level lists them.
class MapWriter {
 public:
  explicit MapWriter(bool with_sky) {
    w.builder().file_version(kDemoFileVersion).package_flags(0x1);
    floor_ = material(kFloorMaterial, "Texture");
    wall_ = material(kWallMaterial, "Shader");
    ceiling_ = material(kCeilingMaterial, "Texture");
    if (with_sky) sky_ = material(kSkyMaterial, "TexPanner");
    // The level comes first: readers take the first Level export. Actors
    // and the model live inside it.
    level = w.add_object(engine_class("Level"), 0, "TheLevel", {}, kActorFlags);
  }

  ObjRef engine_class(std::string_view name) { return w.import_class(kDemoEnginePackage, name); }
  ObjRef game_class(std::string_view name) { return w.import_class(kDemoGamePackage, name); }
  // An object inside the level, listed as an actor.
  ObjRef actor(ObjRef cls, std::string_view name, const std::vector<TagSpec>& tags) {
    const ObjRef ref = w.add_object(cls, level, name, tags, kActorFlags);
    actor_list.push_back(ref);
    return ref;
  }
  // An object inside the level that is no actor (models, polys, mesh
  // instances).
  ObjRef part(std::string_view cls, std::string_view name) {
    return w.add_object(engine_class(cls), level, name, {}, kActorFlags);
  }

  // The room's zone: its name and its ambient light.
  void add_zone() {
    actors.zone = actor(engine_class("ZoneInfo"), "ZoneInfo0",
                        {str_tag(w, "ZoneName", "Hall"), vector_tag(w, "Location", 0, 0, 200),
                         byte_tag(w, "AmbientBrightness", 26), byte_tag(w, "AmbientHue", 150),
                         byte_tag(w, "AmbientSaturation", 220),
                         vector_tag(w, "AmbientVector", kRoomAmbient.x, kRoomAmbient.y, kRoomAmbient.z)});
  }

  void add_lights(const Room& room) {
    for (const DemoLight& light : room.lights) {
      actors.lights.push_back(
          actor(engine_class("Light"), light.name,
                {vector_tag(w, "Location", light.position.x, light.position.y, light.position.z),
                 byte_tag(w, "LightType", 1), float_tag(w, "LightBrightness", light.brightness),
                 byte_tag(w, "LightHue", light.hue), byte_tag(w, "LightSaturation", light.saturation),
                 float_tag(w, "LightRadius", light.radius_units)}));
    }
  }

  // The props: one static-mesh actor each, with its instance carrying the
  // vertex light the room's lights bake into it.
  void add_props(const Room& room) {
    const ObjRef mesh_actor = engine_class("StaticMeshActor");
    const ObjRef instance_class = engine_class("StaticMeshInstance");
    std::vector<std::pair<ObjRef, std::size_t>> instances;
    for (std::size_t i = 0; i < room.props.size(); ++i) {
      const Prop& p = room.props[i];
      const ObjRef instance =
          w.add_object(instance_class, level, "StaticMeshInstance" + std::to_string(i), {}, kActorFlags);
      instances.emplace_back(instance, i);
      std::vector<TagSpec> tags = {
          object_tag(w, "StaticMesh", w.import_object(kDemoMeshPackage, kDemoEnginePackage, "StaticMesh", p.mesh)),
          object_tag(w, "StaticMeshInstance", instance),
          vector_tag(w, "Location", p.location.x, p.location.y, p.location.z)};
      if (p.yaw != 0) tags.push_back(rotator_tag(w, "Rotation", 0, p.yaw, 0));
      if (p.scale != 1.0f) tags.push_back(float_tag(w, "DrawScale", p.scale));
      actor(mesh_actor, "StaticMeshActor" + std::to_string(i), tags);
    }
    for (const auto& [instance, index] : instances) {
      append_native(w, instance, [inst = bake_instance(room, index, actors)](ByteWriter& out, std::uint64_t) {
        write_list(out, inst.colors, write_color);
        out.u32(inst.aux_word);
        write_list(out, inst.lights, [](ByteWriter& o, const assets::InstanceLight& l) {
          o.compact(l.light);
          write_list(o, l.bytes, [](ByteWriter& b, std::uint8_t v) { b.u8(v); });
          o.u32(l.aux);
        });
      });
    }
  }

  // The level's model, built from the room (and the sky box when the map
  // has a sky zone) once every light and prop is in place.
  void add_model(const Room& room) {
    model_ = part("Model", "Model0");
    const ObjRef polys_ref = part("Polys", "Polys0");
    auto parts = std::make_shared<ModelParts>(build_model(room, actors, polys_ref, floor_, wall_, ceiling_, sky_));
    append_native(w, model_, [parts](ByteWriter& out, std::uint64_t base) { write_model(out, *parts, base); });
    append_native(w, polys_ref, [parts](ByteWriter& out, std::uint64_t) { write_polys(out, parts->polys); });
  }

  ByteVec finish(std::string_view map_name) {
    assets::LevelData data;
    data.actors = actor_list;
    data.texts = {"demo", "", std::string(map_name), "", {}, 0, 0};
    data.model = model_;
    append_native(w, level, [data](ByteWriter& out, std::uint64_t) { write_level(out, data); });
    return w.build().bytes;
  }

  ScriptPackageWriter w;
  ObjRef level = 0;
  ActorRefs actors;
  std::vector<ObjRef> actor_list;

 private:
  ObjRef material(std::string_view name, std::string_view cls) {
    return w.import_object(kDemoTexturePackage, kDemoEnginePackage, cls, name);
  }

  ObjRef floor_ = 0, wall_ = 0, ceiling_ = 0, sky_ = 0, model_ = 0;
};

// A closed box brush for a volume at `location`, its corners given in
// world coordinates: its polys and its model, both inside the level. The
// model carries the box's BSP as well (six planes, solid inside), which is
// what asks whether a point lies in the volume.
ObjRef add_box_brush(MapWriter& m, std::string_view polys_name, std::string_view model_name,
                     const std::array<float, 3>& location, const std::array<float, 3>& lo,
                     const std::array<float, 3>& hi) {
  const auto local = [location](const std::array<float, 3>& p) {
    return Vec3{p[0] - location[0], p[1] - location[1], p[2] - location[2]};
  };
  const Vec3 local_lo = local(lo), local_hi = local(hi);
  const ObjRef polys = m.part("Polys", polys_name);
  append_native(m.w, polys, [local_lo, local_hi](ByteWriter& out, std::uint64_t) {
    write_polys(out, box_polys(local_lo, local_hi));
  });
  const ObjRef brush = m.part("Model", model_name);
  append_native(m.w, brush, [polys, local_lo, local_hi](ByteWriter& out, std::uint64_t base) {
    assets::BspModel model = bsp_box(local_lo, local_hi);
    model.polys = polys;
    write_bsp_model(out, model, base);
  });
  return brush;
}

}  // namespace

ByteVec map_package() {
  MapWriter m(true);
  ScriptPackageWriter& w = m.w;
  ActorRefs& actors = m.actors;

  actors.level_info = m.actor(m.engine_class("LevelInfo"), "LevelInfo0",
                              {str_tag(w, "Title", "Demo Room"), str_tag(w, "Author", "qv7"),
                               float_tag(w, "TimeDilation", 1.0f), vector_tag(w, "Location", 0, 0, 200),
                               bool_tag(w, "bNextItems", true)});
  m.add_zone();
  actors.sky_zone = m.actor(m.engine_class("SkyZoneInfo"), "SkyZoneInfo0",
                            {vector_at(w, "Location", kSkyCentre),
                             byte_tag(w, "AmbientBrightness", 140), byte_tag(w, "AmbientSaturation", 240),
                             vector_tag(w, "AmbientVector", kSkyAmbient.x, kSkyAmbient.y, kSkyAmbient.z)});
  // By the entrance corner, looking across the room and a little down.
  actors.player_start = m.actor(m.engine_class("PlayerStart"), "PlayerStart0",
                                {vector_at(w, "Location", kStartLocation),
                                 rotator_tag(w, "Rotation", -900, 6600, 0),
                                 bool_tag(w, "bEnabled", true)});
  // The start spot for a player coming from the entry level; after
  // PlayerStart0, so readers that take the first player start keep it.
  m.actor(m.engine_class("SmartStart"), "SmartStart0",
          {vector_at(w, "Location", kSmartStartLocation),
           str_tag(w, "PreviousLevelName", "Entry")});
  // A counter that counts while the level runs, and a spark riding on it
  // that burns out after a second.
  m.actor(m.game_class("DemoCounter"), "DemoCounter0",
          {vector_at(w, "Location", kCounterLocation),
           name_tag(w, "Tag", "Counter")});
  m.actor(m.game_class("DemoSpark"), "DemoSpark0",
          {vector_tag(w, "Location", kCounterLocation[0], kCounterLocation[1], kCounterLocation[2] + 40.0f),
           float_tag(w, "LifeSpan", 1.0f), name_tag(w, "AttachTag", "Counter")});
  m.add_lights(kDemoRoom);
  m.add_props(kDemoRoom);

  // The fence: a blocking volume of a box brush, which nothing draws.
  const ObjRef fence_brush = add_box_brush(m, "Polys1", "Model1", {0, 0, 0}, kFenceLo, kFenceHi);
  m.actor(m.engine_class("BlockingVolume"), "BlockingVolume0",
          {bool_tag(w, "bCollideActors", true), bool_tag(w, "bBlockActors", true), bool_tag(w, "bBlockPlayers", true),
           bool_tag(w, "bStatic", true), object_tag(w, "Brush", fence_brush),
           vector_at(w, "Location", kFenceLocation)});
  // The lift: a mover gliding between the floor and its upper key, with a
  // pawn riding on it.
  const TagSpec upper_key = indexed(vector_tag(w, "KeyPos", 0, 0, kLiftRise), 1);
  m.actor(m.game_class("DemoLift"), "DemoLift0",
          {object_tag(w, "StaticMesh", w.import_object(kDemoMeshPackage, kDemoEnginePackage, "StaticMesh", kLiftMesh)),
           vector_at(w, "Location", kLiftLocation),
           vector_at(w, "BasePos", kLiftLocation), upper_key,
           name_tag(w, "Tag", "Lift"), byte_tag(w, "DrawType", kDrawTypeStaticMesh)});
  m.actor(m.game_class("DemoRider"), "DemoRider0",
          {vector_at(w, "Location", kRiderLocation),
           name_tag(w, "AttachTag", "Lift")});
  m.actor(m.game_class("DemoSpinner"), "DemoSpinner0",
          {vector_at(w, "Location", kSpinnerLocation)});

  // The touch pad: on the floor a few steps in front of the player start,
  // clear of the line the player start looks along the room on.
  m.actor(m.game_class("DemoTrigger"), "DemoTrigger0",
          {vector_at(w, "Location", kPadLocation)});
  // The corner volume: a physics volume that blocks nothing.
  const ObjRef corner_brush =
      add_box_brush(m, "Polys2", "Model2", kCornerVolumeLocation, kCornerVolumeLo, kCornerVolumeHi);
  const ObjRef corner_volume =
      m.actor(m.engine_class("PhysicsVolume"), "PhysicsVolume0",
              {object_tag(w, "Brush", corner_brush), int_tag(w, "Priority", 1),
               vector_at(w, "Location", kCornerVolumeLocation)});

  // At the foot of the walking course's platform: where a climb can start.
  const ObjRef mount_brush = add_box_brush(m, "MountPolys", "MountModel", kMountVolumeLocation, kMountVolumeLo,
                                           kMountVolumeHi);
  m.actor(m.game_class("MountVolume"), "MountVolume0",
          {object_tag(w, "Brush", mount_brush),
           vector_at(w, "Location", kMountVolumeLocation)});

  m.add_model(kDemoRoom);

  // The walker and its controller, at the west end of the walking course.
  const TagSpec walker_start = vector_at(w, "Location", kWalkerStart);
  const ObjRef walker_controller = m.actor(m.game_class("DemoWalkerController"), "DemoWalkerController0", {});
  const ObjRef walker = m.actor(m.game_class("DemoWalker"), "DemoWalker0",
                                {walker_start, object_tag(w, "Controller", walker_controller)});
  w.set_object_properties(walker_controller, {walker_start, object_tag(w, "Pawn", walker)});

  // The beacon: high on the -x wall above the counter, touching nothing.
  m.actor(m.game_class("DemoBeacon"), "DemoBeacon0",
          {vector_at(w, "Location", kBeaconLocation)});
  // By the corner volume: the probe tracing down to the floor, and the
  // warden asking the volume about the player's pawn.
  m.actor(m.game_class("DemoProbe"), "DemoProbe0",
          {vector_at(w, "Location", kProbeLocation)});
  m.actor(m.game_class("DemoWarden"), "DemoWarden0",
          {vector_at(w, "Location", kWardenLocation),
           object_tag(w, "Watched", corner_volume)});

  const MapAddFn add_actor = [&m](ObjRef cls, std::string_view name, const std::vector<TagSpec>& tags) {
    return m.actor(cls, name, tags);
  };
  const MapAddFn add_object = [&m](ObjRef cls, std::string_view name, const std::vector<TagSpec>& tags) {
    return m.w.add_object(cls, m.level, name, tags, kActorFlags);
  };
  // The patrol's path nodes and the floating prop's flight.
  add_map_nav(w, add_actor, add_object);
  // The animated character beside the crates.
  add_map_anim(w, add_actor);
  // The shallow water basin in front of the player start.
  add_map_water(w, add_actor);
  // The wall torch.
  add_map_particles(w, add_actor, add_object);
  // The practice dummies, the spell cursor and the spell gesture.
  add_map_cast(w, add_actor, add_object);
  // A decoration drawn from the running world's placement alone.
  add_map_view(w, add_actor);
  return m.finish(kDemoMapPackage);
}

ByteVec hall_package() {
  MapWriter m(false);
  ScriptPackageWriter& w = m.w;
  m.actors.level_info = m.actor(m.engine_class("LevelInfo"), "LevelInfo0",
                                {str_tag(w, "Title", "Hall"), str_tag(w, "Author", "qv7"),
                                 float_tag(w, "TimeDilation", 1.0f), vector_tag(w, "Location", 0, 0, 200)});
  m.add_zone();
  // Where the game puts its player, looking down the hall.
  m.actors.player_start =
      m.actor(m.engine_class("PlayerStart"), "PlayerStart0",
              {vector_at(w, "Location", kStartLocation),
               rotator_tag(w, "Rotation", 0, 8192, 0), bool_tag(w, "bEnabled", true)});
  m.add_lights(kHallRoom);
  m.add_props(kHallRoom);
  m.add_model(kHallRoom);
  return m.finish(kDemoHallPackage);
}

// The dragon's map: the hall's shape and light, without props.
ByteVec dragon_package() {
  MapWriter m(false);
  ScriptPackageWriter& w = m.w;
  const Room room{kHallRoom.lo, kHallRoom.hi, kHallLights, {}};
  m.actors.level_info = m.actor(m.engine_class("LevelInfo"), "LevelInfo0",
                                {str_tag(w, "Title", "Dragon"), str_tag(w, "Author", "qv7"),
                                 float_tag(w, "TimeDilation", 1.0f), vector_tag(w, "Location", 0, 0, 200)});
  m.add_zone();
  m.actors.player_start =
      m.actor(m.engine_class("PlayerStart"), "PlayerStart0",
              {vector_at(w, "Location", kStartLocation),
               bool_tag(w, "bEnabled", true)});
  m.add_lights(room);
  m.add_model(room);
  add_map_dragon(w, [&m](ObjRef cls, std::string_view name, const std::vector<TagSpec>& tags) {
    return m.actor(cls, name, tags);
  });
  return m.finish(kDemoDragonPackage);
}

}  // namespace qv7::testing::demo
