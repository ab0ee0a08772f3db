// qv7-pkg lightmaps over builder packages: static mesh instances and BSP
// models with and without sections, lightmaps and pages, subclasses of both,
// native data that does not decode, and an export that ends the command.

#include <gtest/gtest.h>

#include <fstream>
#include <limits>
#include <sstream>

#include "export_fixtures.h"
#include "pkg/pkg_main.h"
#include "support/native_mesh_writer.h"
#include "support/script_package.h"

namespace qv7::pkg {
namespace {

namespace fs = std::filesystem;
using assets::BspModel;
using assets::StaticMeshInstanceData;
using testing::ByteWriter;

const fs::path kGoldenDir = fs::path(QV7_SOURCE_DIR) / "tests" / "tools" / "golden";

struct Outcome {
  int code;
  std::string out;
  std::string err;
};

// Runs the command inside the test's process, with string streams for its two outputs, so a
// failure comes back as a code and text.
Outcome run(std::vector<std::string> args) {
  std::ostringstream out, err;
  const int code = pkg_main(args, out, err);
  return {code, out.str(), err.str()};
}

// Binary mode keeps line ends as they are. A file that cannot be opened reads as an empty string,
// so a missing golden file fails the comparison with any report that printed something.
std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Compares with a golden file, or rewrites it when QV7_WRITE_GOLDEN is set.
void expect_golden(const std::string& text, const std::string& file) {
  const fs::path path = kGoldenDir / file;
  // The variable only has to be set, even to nothing. The stream is a temporary, closed at the end
  // of this statement, so the comparison below already reads the new file and, after a rewrite,
  // fails only if that was not written in full.
  if (std::getenv("QV7_WRITE_GOLDEN")) std::ofstream(path, std::ios::binary) << text;
  EXPECT_EQ(text, read_text(path)) << "printed:\n" << text;
}

assets::BspSectionVertex vertex(float x, float y, float z, float lu, float lv) {
  return {.position = {x, y, z}, .uv = {0, 0}, .light_uv = {lu, lv}, .floats_a = {0, 0, 1}};
}

// A node takes a run of vertex_count vertices from first_vertex on, counted inside its section.
// Nothing here checks the range, which lets the models below hold runs that leave it.
assets::BspNode node(std::int32_t surface, std::int32_t section, std::int32_t first_vertex,
                     std::uint8_t vertex_count) {
  assets::BspNode n;
  n.surface = surface;
  n.section = section;
  n.first_vertex = first_vertex;
  n.vertex_count = vertex_count;
  return n;
}

assets::LightmapPage page(std::vector<std::int32_t> lightmaps, std::uint64_t data0,
                          std::uint64_t data1) {
  assets::LightmapPage p;
  p.lead = 2;
  p.lightmaps = std::move(lightmaps);
  p.data = {data0, data1};
  p.trailer = {.byte_a = 1, .float_a = 0.5f, .float_b = 2.0f, .int_a = -3};
  return p;
}

// A room: six pages (four shown), four lightmaps (two with their vertices,
// three with their layout). The first lightmap's surface has a node without a
// valid section before the one whose vertex run is cut by its section's end.
BspModel room_model() {
  BspModel m;
  m.surfaces.resize(3);
  m.surfaces[0].scale = 32;
  m.surfaces[1].scale = 0.25f;
  m.surfaces[2].scale = 1e16f;
  // Surface 0 has three nodes: section 7 is past the three there are, -1 is before them, and the
  // third starts at vertex 1 of section 1 and asks for 5, where only vertices 1, 2 and 3 are left
  // of 4. Surface 1 takes both vertices of section 0.
  m.nodes = {node(0, 7, 0, 3), node(0, -1, 0, 3), node(0, 1, 1, 5), node(1, 0, 0, 2)};
  assets::BspSection lit;
  lit.vertices = {vertex(0, 0, 0, 0, 0), vertex(64, 0, 0, 0.5f, 0)};
  lit.page = 0;
  assets::BspSection cut;
  cut.vertices = {vertex(1, 2, 3, 0.125f, 0.25f), vertex(-4, 5.5f, 6, 1, 0),
                  vertex(7, 8, 9, 1e-5f, 0.75f), vertex(10, 11, 12, 1, 1)};
  cut.page = 5;
  assets::BspSection dark;
  dark.vertices = {vertex(0, 0, 0, 0, 0)};
  dark.page = -1;
  m.sections = {lit, cut, dark};
  m.lights = {4, 5};

  assets::ModelLightmap first;
  first.flags = 3;
  first.surface = 0;
  first.offset = {16, 32};
  first.size = {8, 4};
  // Quarters are exact in a float, so the entries 0, 0.25, 0.5 and so on are all different and
  // carry no rounding error.
  for (std::size_t i = 0; i < first.matrix.size(); ++i) first.matrix[i] = static_cast<float>(i) / 4;
  first.base = {-128, 64.5f, 0};
  first.axis_x = {16, 0, 0};
  first.axis_y = {0, 0, -16};
  // The first bitmap's 4 bytes are the 8 times 4 bits of its size, and its max is the size less
  // one; the second has a size but no bits.
  first.bitmaps = {
      {.light = 6, .bits = {1, 2, 3, 4}, .size = {8, 4}, .word_a = 1, .min = {0, 0}, .max = {7, 3}},
      {.light = 7, .bits = {}, .size = {1, 1}, .word_a = 1, .min = {2, 2}, .max = {2, 2}}};
  // The surface is past the surface list: no scale and no vertices.
  assets::ModelLightmap stray;
  stray.surface = 9;
  stray.size = {2, 2};
  // Read as signed, this width is -1, and times 2 it no longer fits 32 bits, while there is a
  // single byte of bits.
  stray.bitmaps = {
      {.light = 0, .bits = {0xFF}, .size = {0xFFFFFFFF, 2}, .word_a = 1, .min = {}, .max = {}}};
  assets::ModelLightmap bare;
  bare.flags = 255;
  bare.surface = 1;
  bare.offset = {-1, 0};
  // Surface 2 exists and has a scale, but no node names it, so this lightmap finds no vertices.
  assets::ModelLightmap unseen;
  unseen.surface = 2;
  m.lightmaps = {first, stray, bare, unseen};
  // Page 3, for example, lists lightmap 3 and holds 48 and 3, so no two pages are alike. Pages 4
  // and 5 list numbers past the four lightmaps.
  for (std::uint64_t p = 0; p < 6; ++p) {
    m.pages.push_back(page({static_cast<std::int32_t>(p)}, 16 * p, p));
  }
  return m;
}

// Sections, one page and no lightmaps: a summary and a page, nothing more.
BspModel unlit_model() {
  BspModel m;
  assets::BspSection s;
  s.page = -1;
  m.sections = {s, s};
  m.pages = {page({}, 0, 0)};
  return m;
}

// Two lightmaps whose nodes' vertex runs start outside their section: one
// before its start, one at its end.
BspModel stray_runs_model() {
  BspModel m;
  m.surfaces.resize(2);
  m.surfaces[0].scale = -0.0f;
  m.surfaces[1].scale = 3e-5f;
  // The section has vertices 0 and 1. The first run starts at -1, though a part of it would lie
  // inside; the second starts at 2, one past the last.
  m.nodes = {node(0, 0, -1, 3), node(1, 0, 2, 3)};
  assets::BspSection s;
  s.vertices = {vertex(1, 1, 1, 0, 0), vertex(2, 2, 2, 0, 0)};
  s.page = -1;
  m.sections = {s};
  assets::ModelLightmap before;
  before.base = {std::numeric_limits<float>::infinity(), 1e-4f, 1e16f};
  assets::ModelLightmap at_end;
  at_end.surface = 1;
  m.lightmaps = {before, at_end};
  return m;
}

StaticMeshInstanceData instance(std::vector<assets::Color> colors,
                                std::vector<assets::InstanceLight> lights) {
  StaticMeshInstanceData data;
  data.colors = std::move(colors);
  data.aux_word = 0xABCDEF01;
  data.lights = std::move(lights);
  return data;
}

// Maps/Lit.unr: instances and models in a script package that also defines a
// subclass of each.
fs::path lightmap_game(const std::string& test_name) {
  const fs::path game = fixtures::fresh_folder(test_name);
  testing::ScriptPackageWriter script;
  testing::PackageBuilder& b = script.builder();
  const std::int32_t none = b.name("None");
  const testing::ObjRef instance_class = script.import_class("Engine", "StaticMeshInstance");
  const testing::ObjRef model_class = script.import_class("Engine", "Model");
  const testing::ObjRef sub_instance =
      script.add_class({.name = "SubInstance", .super = instance_class});
  const testing::ObjRef sub_model = script.add_class({.name = "SubModel", .super = model_class});

  // Adds an export with an empty property list followed by what native writes, so the command gets
  // past the properties and meets the native data.
  const auto add = [&](testing::ObjRef cls, std::string_view name,
                       std::function<void(ByteWriter&, std::uint64_t)> native) {
    b.add_export({.class_ref = cls,
                  .name = b.name(name),
                  .body_writer = fixtures::body_with_native({}, none, std::move(native))});
  };
  const auto add_instance = [&](testing::ObjRef cls, std::string_view name,
                                StaticMeshInstanceData data) {
    // The writer is kept in the export and can run after this call has returned, so it holds its
    // own copy of the data.
    add(cls, name, [data](ByteWriter& w, std::uint64_t) {
      testing::write_static_mesh_instance(w, data);
    });
  };
  const auto add_model = [&](testing::ObjRef cls, std::string_view name, BspModel model) {
    add(cls, name, [model](ByteWriter& w, std::uint64_t base) {
      testing::write_bsp_model(w, model, base);
    });
  };

  const assets::Color grey{.b = 1, .g = 2, .r = 3, .a = 255};
  add_instance(instance_class, "Statue",
               instance({grey, {}},
                        {{.light = 7, .bytes = {1, 2, 3}, .aux = 0xFFFFFFFF},
                         {.light = 0, .bytes = {}, .aux = 2},
                         {.light = -2, .bytes = {9}, .aux = 0x80000000},
                         {.light = 1, .bytes = {}, .aux = 0},
                         {.light = 2, .bytes = {}, .aux = 0}}));
  // Lights counted as more than there are: does not decode, not counted.
  add(instance_class, "Torn", [](ByteWriter& w, std::uint64_t) {
    testing::write_static_mesh_instance(w, instance({}, {}), {.count = 3});
  });
  add_model(model_class, "Room", room_model());
  add_instance(instance_class, "Blank", instance({}, {}));
  add_instance(sub_instance, "Derived", instance({grey}, {}));
  add_model(model_class, "Empty", BspModel{});
  add_instance(instance_class, "Vase", instance({{}}, {{.light = 3, .bytes = {5, 5}, .aux = 1}}));
  add_model(sub_model, "Carved", stray_runs_model());
  add_instance(instance_class, "Bust", instance({}, {{}}));
  // Statue, Blank, Vase, Bust and this one are the five whole instances of the class itself; Torn
  // is miscounted and Derived belongs to the subclass.
  add_instance(instance_class, "Fifth", instance({grey}, {}));
  add_model(model_class, "Unlit", unlit_model());
  // Data ending inside the first page: not reported.
  add(model_class, "Cut", [](ByteWriter& w, std::uint64_t base) {
    // Written to a buffer of its own first, with the same base, so the bytes are those of a whole
    // model up to the five cut from the end.
    ByteWriter whole;
    testing::write_bsp_model(whole, room_model(), base);
    fixtures::ByteVec bytes = whole.take();
    bytes.resize(bytes.size() - 5);
    w.bytes(bytes);
  });
  fixtures::write_file(game, "Maps", "Lit.unr", script.build().bytes);

  // One instance, then an export whose property list does not decode.
  testing::PackageBuilder wreck;
  const std::int32_t wreck_none = wreck.name("None");
  const testing::ObjRef engine = wreck.add_import("Core", "Package", "Engine");
  const testing::ObjRef wreck_instance =
      wreck.add_import("Core", "Class", "StaticMeshInstance", engine);
  const testing::ObjRef wreck_model = wreck.add_import("Core", "Class", "Model", engine);
  wreck.add_export({.class_ref = wreck_instance,
                    .name = wreck.name("Kept"),
                    .body_writer = fixtures::body_with_native(
                        {}, wreck_none, [grey](ByteWriter& w, std::uint64_t) {
                          testing::write_static_mesh_instance(w, instance({grey}, {}));
                        })});
  // Added after Kept, so one line is already printed when this export ends the command.
  wreck.add_export({.class_ref = wreck_model, .name = wreck.name("Broken"), .body = {0x7F}});
  fixtures::write_file(game, "Maps", "Wreck.unr", wreck.build().bytes);
  return game;
}

TEST(Lightmaps, ReportMatchesGoldenFile) {
  const fs::path game = lightmap_game("lightmaps_golden");
  // The file is Lit.unr: the map is found although the case of its name differs. Torn and Cut do
  // not decode, yet the code is 0 and nothing goes to the error stream.
  const Outcome o = run({"lightmaps", game.string(), "lit"});
  ASSERT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(o.err, "");
  expect_golden(o.out, "lightmaps.txt");
}

TEST(Lightmaps, FailuresEndTheCommandAfterWhatWasPrinted) {
  const fs::path game = lightmap_game("lightmaps_failures");
  const Outcome wreck = run({"lightmaps", game.string(), "Wreck"});
  EXPECT_EQ(wreck.code, 1);
  EXPECT_EQ(wreck.out,
            "Wreck.Kept: 1 colors (first Some(Color { b: 1, g: 2, r: 3, a: 255 })), 0 lights: "
            "[]\n");
  EXPECT_TRUE(wreck.err.starts_with("error: ")) << wreck.err;

  // With no such map there is nothing to print before the error, unlike in the wreck's run.
  const Outcome missing = run({"lightmaps", game.string(), "Nowhere"});
  EXPECT_EQ(missing.code, 1);
  EXPECT_EQ(missing.out, "");
  EXPECT_TRUE(missing.err.starts_with("error: ")) << missing.err;
}

}  // namespace
}  // namespace qv7::pkg
