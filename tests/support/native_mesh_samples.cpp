/*
 * Builds asset records in memory from fixed values and loop indices, so equal counts give equal
 * records. Links inside a record agree once the counts are large enough: faces, influences and
 * node children name elements the same record holds. The vertex and skeletal meshes start from one
 * shared body builder, and the vertex mesh and the animation share a sequence builder. Nothing is
 * kept between calls.
 */
#include "support/native_mesh_samples.h"

namespace qv7::testing {
namespace {

using namespace assets;

float f(std::size_t i) { return static_cast<float>(i); }
std::uint16_t u16(std::size_t i) { return static_cast<std::uint16_t>(i); }
std::int32_t i32(std::size_t i) { return static_cast<std::int32_t>(i); }

// Only the wedge list grows with the argument. The skeletal sample passes zero and fills the
// mesh's own wedge list instead.
LodMeshData sample_body(std::size_t wedges) {
  LodMeshData b;
  b.bounding_box = {{-1, -1, -1}, {1, 1, 1}, true};
  b.bounding_sphere = {0, 0, 0, 2};
  b.aux_words = {1};
  b.textures = {1, 2};
  b.scale = {1, 1, 1};
  b.rot_origin = {0, 16384, 0};
  b.aux_shorts_a = {1, 2};
  b.aux_quads = {{1, 2, 3, 4}};
  b.aux_shorts_b = {3};
  for (std::size_t i = 0; i < wedges; ++i) b.wedges.push_back({u16(i), f(i) / 8, 0.5f});
  b.materials = {{0, 1}, {1, 0}};
  b.aux_tail = {1, 2, 3, 4, 5, 6};
  return b;
}

AnimSequence sequence(std::int32_t name, std::uint32_t frames) {
  AnimSequence s;
  s.name = name;
  s.aux_names = {name};
  s.frame_count = frames;
  s.entries = {{1, name, -1}};
  s.rate = 30;
  return s;
}

}  // namespace

MeshAnimationData sample_mesh_animation(std::size_t bones, std::size_t keys) {
  MeshAnimationData a;
  a.aux_word = 1;
  for (std::size_t b = 0; b < bones; ++b) a.bones.push_back({i32(b + 1), 0, 0});
  AnimMove move;
  move.track_time = f(keys);
  move.aux_words_a = {1};
  for (std::size_t b = 0; b < bones; ++b) {
    AnimTrack t;
    for (std::size_t k = 0; k < keys; ++k) {
      // The third component is k / keys, so four keys give 0, 0.25, 0.5 and 0.75. Zero keys skip
      // the loop, and with it the division, and leave the tracks empty.
      t.rotations.push_back({0, 0, f(k) / f(keys), 1});
      t.positions.push_back({f(b), f(k), 0});
      t.times.push_back(f(k));
    }
    move.tracks.push_back(std::move(t));
  }
  a.moves = {move, move};
  a.sequences = {sequence(10, i32(keys)), sequence(11, 1)};
  return a;
}

VertMeshData sample_vert_mesh() {
  VertMeshData m;
  m.body = sample_body(3);
  m.sequences = {sequence(5, 2)};
  m.aux_words_b = {1, 2};
  m.boxes = {{{0, 0, 0}, {1, 1, 1}, true}};
  m.spheres = {{0, 0, 0, 1}};
  return m;
}

SkeletalMeshData sample_skeletal_mesh(std::size_t points) {
  SkeletalMeshData m;
  m.body = sample_body(0);
  // A root with parent -1 and one child, then that child with parent 0. The influences below pick
  // bone i % 2, so this list must keep at least two bones.
  m.ref_bones = {{1, 0, {0, 0, 0, 1}, {0, 0, 0}, 1, {0, 0, 0}, 1, -1},
                 {2, 0, {0, 0, 0, 1}, {0, 0, 8}, 1, {0, 0, 0}, 0, 0}};
  m.animation = 3;
  SkeletalLod lod;
  lod.aux_words = {1};
  lod.aux_blocks = {kSkeletalLodBlockSize, std::vector<std::uint8_t>(16, 1)};
  lod.aux_records_a = {{1, 2, 3, 4, 5, 6, 7, 8, 9}};
  lod.aux_indices_a = {0, 1, 2};
  lod.aux_count = 2;
  lod.influences = {{1, 0, 0}};
  lod.wedges = {{0, 0, 0}};
  lod.aux_quads = {{0, 1, 2, 3}};
  lod.points = {{0, 0, 0}};
  m.lods = {lod};
  for (std::size_t i = 0; i < points; ++i) {
    m.points.push_back({f(i), f(i % 2), 0});
    m.wedges.push_back({u16(i), f(i) / f(points), 0});
    m.influences.push_back({1, u16(i), u16(i % 2)});
  }
  // The form i + 2 < points avoids points - 2, which would wrap around for counts below two. Six
  // points give four faces, from 0-1-2 to 3-4-5.
  for (std::size_t i = 0; i + 2 < points; ++i) {
    m.faces.push_back({u16(i), u16(i + 1), u16(i + 2), static_cast<std::uint8_t>(i % 2), 0, 0});
  }
  m.aux_shorts_c = {1};
  m.aux_shorts_d = {2};
  return m;
}

StaticMeshData sample_static_mesh(std::size_t vertices) {
  StaticMeshData m;
  m.bounding_box = {{0, 0, 0}, {f(vertices), 1, 0}, true};
  m.bounding_sphere = {0, 0, 0, f(vertices)};
  m.mesh_box = m.bounding_box;
  UvStream uvs;
  for (std::size_t i = 0; i < vertices; ++i) {
    m.vertices.push_back({{f(i / 2), f(i % 2), 0}, {0, 0, 1}});
    uvs.uvs.push_back({f(i / 2), f(i % 2)});
  }
  m.colors.assign(vertices, Color{.b = 1, .g = 2, .r = 3, .a = 255});
  m.uv_streams = {uvs};
  // Each quad reuses the last two vertices of the one before. Six vertices give q = 0 and 2, hence
  // triangles 0-1-2, 1-3-2, 2-3-4 and 3-5-4; fewer than four give none.
  for (std::size_t q = 0; q + 3 < vertices; q += 2) {
    m.indices.insert(m.indices.end(), {u16(q), u16(q + 1), u16(q + 2), u16(q + 1), u16(q + 3),
                                       u16(q + 2)});
  }
  m.sections = {{0, 0, 0, 0, 0, u16(m.indices.size() / 3)}};
  // Names vertices 0 to 2 whatever the count, so it is in range only from three vertices up.
  m.collision_triangles = {{0, 1, 2, 0}};
  m.raw_blocks = {kStaticMeshRawBlockSize, std::vector<std::uint8_t>(20, 7)};
  RawTriangle raw;
  raw.corners = {Vec3{0, 0, 0}, Vec3{0, 1, 0}, Vec3{1, 0, 0}};
  raw.uv_channels = {{UvPair{0, 0}, UvPair{0, 1}, UvPair{1, 0}}};
  m.raw_triangles = {raw, raw};
  m.collision_model = 2;
  m.physics_props = 3;
  return m;
}

StaticMeshInstanceData sample_static_mesh_instance(std::size_t vertices) {
  StaticMeshInstanceData instance;
  instance.colors.assign(vertices, Color{.b = 9, .g = 8, .r = 7, .a = 255});
  instance.lights = {{4, {1, 2, 3}, 0}, {5, {}, 1}};
  return instance;
}

BspModel sample_bsp_model(std::size_t nodes) {
  BspModel m;
  m.bounding_box = {{-256, -256, -256}, {256, 256, 256}, true};
  m.vectors = {{0, 0, 1}, {1, 0, 0}};
  m.points = {{0, 0, 0}, {64, 0, 0}, {0, 64, 0}};
  for (std::size_t i = 0; i < nodes; ++i) {
    BspNode n;
    n.plane = {0, 0, 1, f(i)};
    n.surface = i32(i / 4);
    // Links the nodes into a single chain: of six nodes, 0 leads to 1 and so on up to 5, which
    // ends it with -1.
    n.back = i + 1 < nodes ? i32(i + 1) : -1;
    n.front = -1;
    n.zone1 = static_cast<std::uint8_t>(i % 2);
    n.vertex_count = 3;
    n.section = i32(i / 4);
    n.first_vertex = 0;
    m.nodes.push_back(n);
  }
  // Rounds up so that each i / 4 stored in a node has its surface and section: six nodes use 0 and
  // 1, and (6 + 3) / 4 is 2.
  for (std::size_t s = 0; s < (nodes + 3) / 4; ++s) {
    BspSurface surface;
    surface.normal = 0;
    surface.plane = {0, 0, 1, f(s)};
    surface.scale = 32;
    m.surfaces.push_back(surface);
    BspSection section;
    section.vertices = {{{0, 0, f(s)}, {0, 0}, {0, 0}, {0, 0, 1}},
                        {{64, 0, f(s)}, {1, 0}, {1, 0}, {0, 0, 1}},
                        {{0, 64, f(s)}, {0, 1}, {0, 1}, {0, 0, 1}}};
    section.material = 1;
    section.page = i32(s / 4);
    m.sections.push_back(std::move(section));
  }
  m.verts = {{0, 0}, {1, 0}, {2, 0}};
  m.zones = {{0, 0, 0, 0}, {2, 1, 1, 0}};
  m.polys = 5;
  m.bounds = {m.bounding_box};
  m.leaves = {{0, 1, 0, 0}};
  m.lights = {6};
  // Rounds up to cover the s / 4 page numbers above: 20 nodes have five sections, the last on page
  // 1, and (20 + 15) / 16 gives two pages. Lightmap 1 then names surface 4, the last one.
  for (std::size_t l = 0; l < (nodes + 15) / 16; ++l) {
    ModelLightmap lm;
    lm.surface = i32(l * 4);
    lm.size = {8, 8};
    lm.axis_x = {8, 0, 0};
    lm.axis_y = {0, 8, 0};
    lm.bitmaps = {{6, std::vector<std::uint8_t>(8, 0x55), {8, 8}, 1, {0, 0}, {7, 7}}};
    m.lightmaps.push_back(std::move(lm));
    LightmapPage page;
    page.lightmaps = {i32(l)};
    page.data = {16, 4};
    m.pages.push_back(std::move(page));
  }
  return m;
}

}  // namespace qv7::testing
