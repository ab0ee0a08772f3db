// The demo game folder: written identically on every run, and every export
// of every package decodes with no byte left over (script bodies by export
// decoding, native data by its decoder). Then the facts the renderer and the
// tools rely on: the map's level, model, lightmaps, actors and their
// references across packages, the textures' pixels and the sounds.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "assets/bsp_model.h"
#include "assets/level.h"
#include "assets/loader.h"
#include "assets/materials.h"
#include "assets/mip_rgba8.h"
#include "assets/polys.h"
#include "assets/sound.h"
#include "assets/static_mesh.h"
#include "assets/texture_mips.h"
#include "audio/bink.h"
#include "audio/wav.h"
#include "core/game_config.h"
#include "core/localize.h"
#include "package/object.h"
#include "package/props.h"
#include "package/set.h"
#include "support/demo_game.h"
#include "support/temp_dir.h"

namespace qv7::assets {
namespace {

using package::DecodedExport;
using package::Package;
using package::PackageSet;
using package::Reader;
using package::SharedPackage;

// A reader over an export's bytes after its decoded part.
Reader rest_reader(const DecodedExport& d) { return Reader(d.rest, d.rest_offset); }

// Runs the loader's decoder of the export's native class over the rest of
// the export; gives the error text, or "" with `left` set to the bytes left
// unread.
std::string decode_native_rest(const Package& pkg, const DecodedExport& d, std::size_t& left) {
  Reader r = rest_reader(d);
  // The result has two layers: a failed outer result means the bytes were malformed, an empty
  // inner value means no decoder is known for the class. `left` is written on success alone, so a
  // caller has to look at the returned text before it trusts the count.
  auto decoded = decode_native(d.class_name, pkg, r);
  if (!decoded.ok()) return decoded.error().text();
  if (!decoded->has_value()) return "no decoder for " + d.class_name;
  left = r.remaining();
  return "";
}

// Fixture over one demo game folder shared by the whole suite, with a package set opened afresh
// for each test. Tests only read the folder; a test that wrote to it would change what later tests
// see. The helpers return values, so they can't use gtest's fatal assertions: they record a
// failure and hand back an empty value, and the caller asserts where it can't go on.
class DemoGameTest : public ::testing::Test {
 protected:
  // The pointer is set before the write is asserted, so TearDownTestSuite has the directory to
  // delete even when writing the game fails.
  static void SetUpTestSuite() {
    dir_ = new testing::TempDir();
    ASSERT_TRUE(testing::write_demo_game(dir_->path()));
  }
  // Clearing the pointer leaves nothing dangling if the suite is set up again in the same process,
  // as with --gtest_repeat.
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }

  // A fatal failure here makes gtest skip the test body, which is why the tests use `set_` without
  // checking it.
  void SetUp() override {
    auto set = package::package_set_open(dir_->path(), std::string_view("int"));
    ASSERT_TRUE(set.ok()) << set.error().text();
    set_ = std::move(*set);
  }

  // Gives null after recording the failure; callers assert the pointer before they dereference it.
  SharedPackage load(std::string_view name) {
    auto p = package::package_set_load(set_, name);
    EXPECT_TRUE(p.ok()) << name;
    return p.ok() ? *p : nullptr;
  }
  // Decodes export `i`, counted from zero. The class chain has to be worked out first, because
  // decode_export takes it as input. After a failure the default DecodedExport lets the test run
  // on, so later property lookups may fail too; the first message is the one to read.
  DecodedExport decode(const Package& pkg, std::size_t i) {
    package::ClassChain chain = package::class_of_export(set_, pkg, i);
    auto d = package::decode_export(pkg, i, *chain);
    EXPECT_TRUE(d.ok()) << package::object_path(pkg, package::export_ref(i)) << ": "
                        << (d.ok() ? "" : d.error().text());
    return d.ok() ? std::move(*d) : DecodedExport{};
  }
  // The export's own class comes first and the root last, so front() is the class the export was
  // made from.
  std::vector<std::string> chain_of(const Package& pkg, std::size_t i) {
    return *package::class_of_export(set_, pkg, i);
  }
  // The export a reference of `pkg` names, wherever it lives.
  std::pair<SharedPackage, std::size_t> resolve(const SharedPackage& pkg, package::ObjRef ref) {
    // An export of `pkg` itself and an import from another package are handled alike. The index
    // returned belongs to the returned package, not to `pkg`, so the two must be used together.
    auto found = package::resolve_package_ref(set_, pkg, ref);
    EXPECT_TRUE(found.has_value()) << "reference " << ref << " of " << pkg->name;
    return found ? *found : std::pair<SharedPackage, std::size_t>{nullptr, 0};
  }
  // Decodes the export's properties, then runs `decoder` over the bytes that follow them. Bytes
  // the decoder leaves unread are not reported here; EveryExportOfEveryPackageDecodesExactly
  // checks for those. T needs a default constructor for the failure case.
  template <class T, class Decoder>
  T native(const Package& pkg, std::size_t i, Decoder decoder) {
    DecodedExport d = decode(pkg, i);
    Reader r = rest_reader(d);
    auto result = decoder(r);
    EXPECT_TRUE(result.ok());
    return result.ok() ? std::move(*result) : T{};
  }
  // The fallback 0 is also a valid export index, so after a miss the test goes on with the first
  // export; only the recorded failure tells the two apart.
  std::size_t find(const Package& pkg, std::string_view path) {
    auto i = package::find_export_by_path(pkg, path);
    EXPECT_TRUE(i.has_value()) << path;
    return i.value_or(0);
  }
  // Gives null when the export does not carry the property. Callers decide what that means: a
  // missing "Location" is a failure, a missing "Format" stands for 0.
  const package::Tag* tag(const Package& pkg, const DecodedExport& d, std::string_view name) {
    return package::find_tag(pkg, d.properties, name, 0);
  }

  // Static because gtest's suite hooks are static, and a pointer so that the directory is made and
  // removed by those hooks rather than during static initialisation.
  static testing::TempDir* dir_;
  PackageSet set_;
};
testing::TempDir* DemoGameTest::dir_ = nullptr;

// Needs no folder on disk, hence TEST and not the fixture. The sizes are asserted first because
// the loop indexes `b` by the length of `a`, and the order of the files counts as part of the
// result.
TEST(DemoGameFiles, TwoRunsGiveTheSameBytes) {
  const std::vector<testing::DemoFile> a = testing::demo_game_files();
  const std::vector<testing::DemoFile> b = testing::demo_game_files();
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].path, b[i].path);
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing two whole files; the path is
    // enough to find it.
    EXPECT_TRUE(a[i].bytes == b[i].bytes) << a[i].path;
  }
}

// A file that can't be opened reads as empty and so differs from any non-empty generated file.
// Extra files in the folder go unnoticed here; the package count in the next sweep over the set
// covers packages.
TEST_F(DemoGameTest, FilesOnDiskAreTheGeneratedBytes) {
  for (const testing::DemoFile& f : testing::demo_game_files()) {
    std::ifstream in(dir_->path() / f.path, std::ios::binary);
    // Stream buffer iterators copy raw bytes, where istream_iterator would skip whitespace. Binary
    // mode likewise stops newline translation on platforms that do it.
    const testing::ByteVec on_disk{std::istreambuf_iterator<char>(in), {}};
    EXPECT_TRUE(on_disk == f.bytes) << f.path;
  }
}

TEST_F(DemoGameTest, ConfigurationNamesTheGameAndTheStartMap) {
  core::GameConfig config = core::load_game_config(dir_->path());
  // A missing key turns into "<unset>", which equals none of the expected values and reads clearly
  // in the failure message.
  auto get = [&](std::string_view section, std::string_view key) {
    return std::string(core::config_get(config, section, key).value_or("<unset>"));
  };
  EXPECT_EQ(get("Engine.Engine", "DefaultGame"), "DemoGame.DemoGameInfo");
  EXPECT_EQ(get("Engine.Engine", "Console"), "DemoGame.DemoConsole");
  EXPECT_EQ(get("Engine.Engine", "GUIController"), "DemoGame.DemoGUIController");
  EXPECT_EQ(get("URL", "LocalMap"), "Demo.unr");
  EXPECT_EQ(config.ini_language, "int");
  // User.ini wins over Default.ini.
  EXPECT_EQ(get("DemoGame.DemoCounter", "Caption"), "My counter");
  EXPECT_EQ(get("DemoGame.DemoCounter", "Step"), "0.25");
  EXPECT_EQ(core::localize(config, "Core", "General", "Product").value_or("<unset>"), "qv7 demo game");
}

// Walks the packages the set lists and picks the check by how far export decoding got. An Unparsed
// body means only the leading part was decoded, so the loader's native decoder must finish the
// job; for other bodies nothing may remain.
TEST_F(DemoGameTest, EveryExportOfEveryPackageDecodesExactly) {
  const std::vector<std::filesystem::path> files = package::package_list(set_);
  EXPECT_EQ(files.size(), 13u);
  std::set<std::string> native_classes;
  std::size_t exports = 0;
  for (const auto& file : files) {
    SharedPackage pkg = load(file.stem().string());
    ASSERT_TRUE(pkg);
    for (std::size_t i = 0; i < pkg->exports.size(); ++i, ++exports) {
      const std::string path = package::object_path(*pkg, package::export_ref(i));
      DecodedExport d = decode(*pkg, i);
      if (std::holds_alternative<package::object_data::Unparsed>(d.body)) {
        native_classes.insert(d.class_name);
        // Starts at zero so that a failed decode is reported once, by its error text, and not a
        // second time as leftover bytes.
        std::size_t left = 0;
        EXPECT_EQ(decode_native_rest(*pkg, d, left), "") << path;
        EXPECT_EQ(left, 0u) << path;
      } else {
        EXPECT_TRUE(d.rest.empty()) << path << " leaves " << d.rest.size() << " bytes";
      }
    }
  }
  // This floor keeps the loop from passing without having checked much, for instance if packages
  // opened with empty export tables.
  EXPECT_GT(exports, 150u);
  // Comparing the exact set works both ways: it fails when the demo game loses its only example of
  // a native class, and when it gains a class that should be listed here.
  EXPECT_EQ(native_classes, (std::set<std::string>{"Font", "Level", "MeshAnimation", "Model", "Palette", "Polys",
                                                   "SkeletalMesh", "Sound", "StaticMesh", "StaticMeshInstance",
                                                   "Texture"}));
}

TEST_F(DemoGameTest, ClassChainsReachTheRootThroughTheScriptPackages) {
  SharedPackage map = load("Demo");
  ASSERT_TRUE(map);
  // Keys are actor names inside "TheLevel". The whole chain is compared in order, so a skipped or
  // repeated parent fails as surely as a wrong one.
  const std::map<std::string, std::vector<std::string>> expected = {
      {"PlayerStart0", {"PlayerStart", "NavigationPoint", "Actor", "Object"}},
      {"SkyZoneInfo0", {"SkyZoneInfo", "ZoneInfo", "Info", "Actor", "Object"}},
      {"Light1", {"Light", "Actor", "Object"}},
      {"StaticMeshActor3", {"StaticMeshActor", "Actor", "Object"}},
  };
  for (const auto& [name, chain] : expected) {
    EXPECT_EQ(chain_of(*map, find(*map, "TheLevel." + name)), chain) << name;
  }
  SharedPackage meshes = load("DemoMeshes");
  ASSERT_TRUE(meshes);
  EXPECT_EQ(chain_of(*meshes, find(*meshes, "Crate")),
            (std::vector<std::string>{"StaticMesh", "Primitive", "Object"}));
  SharedPackage textures = load("DemoTextures");
  ASSERT_TRUE(textures);
  EXPECT_EQ(chain_of(*textures, find(*textures, "SkyPanner")),
            (std::vector<std::string>{"TexPanner", "TexModifier", "Modifier", "Material", "Object"}));
}

TEST_F(DemoGameTest, GameCodeDecodesToTokens) {
  SharedPackage game = load("DemoGame");
  ASSERT_TRUE(game);
  for (const char* path : {"DemoCounter.SumTo", "DemoCounter.Classify", "DemoCounter.Half",
                           "DemoCounter.Twice", "DemoCounter.Triple", "DemoCounter.MidPoint",
                           "DemoCounter.Spread", "DemoCounter.Counting"}) {
    const DecodedExport d = decode(*game, find(*game, path));
    // Functions and states each wrap a StructData, so one of the two lookups below sets `s` and
    // any other kind of body leaves it null. The pointer reaches into `d`, which must outlive its
    // use.
    const package::StructData* s = nullptr;
    if (auto* f = std::get_if<package::object_data::Function>(&d.body)) s = &f->structure;
    if (auto* st = std::get_if<package::object_data::State>(&d.body)) s = &st->structure;
    ASSERT_NE(s, nullptr) << path;
    EXPECT_GT(s->script_size, 0u) << path;
    EXPECT_GE(s->script.size(), 2u) << path;
  }
}

TEST_F(DemoGameTest, MapHoldsALitClosedRoomWithASkyZone) {
  SharedPackage map = load("Demo");
  ASSERT_TRUE(map);
  ASSERT_EQ(package::export_class_name(*map, 0), "Level");
  const LevelData level = native<LevelData>(*map, 0, [](Reader& r) { return decode_level(r); });
  // A positive object reference is an export index plus one, so reference 5 is export 4. Zero must
  // be ruled out before the subtraction, as the cast would turn -1 into a huge index.
  ASSERT_GT(level.model, 0);
  const auto model_index = static_cast<std::size_t>(level.model - 1);
  ASSERT_EQ(package::export_class_name(*map, model_index), "Model");
  const BspModel m = native<BspModel>(*map, model_index, [](Reader& r) { return decode_model(r); });

  // Six faces of the room and six of the sky box, each a drawable quad.
  ASSERT_EQ(m.nodes.size(), 12u);
  ASSERT_EQ(m.sections.size(), 12u);
  ASSERT_EQ(m.lightmaps.size(), 6u);
  ASSERT_EQ(m.pages.size(), 1u);
  EXPECT_EQ(m.pages[0].lightmaps, (std::vector<std::int32_t>{0, 1, 2, 3, 4, 5}));
  // That is 1,048,576: four bytes for each texel of a 512 by 512 page. The same 512 scales the
  // lightmap coordinates further down, so a change of page size has to be made in both places.
  EXPECT_EQ(m.pages[0].data[0], 512u * 512u * 4u);
  ASSERT_EQ(m.zones.size(), 3u);
  // A zone's number is its index in `m.zones`. Zone 2 belonging to the SkyZoneInfo is what lets
  // the node loop below tell sky faces from room faces by `zone1`.
  EXPECT_EQ(package::export_class_name(*map, static_cast<std::size_t>(m.zones[1].actor - 1)), "ZoneInfo");
  EXPECT_EQ(package::export_class_name(*map, static_cast<std::size_t>(m.zones[2].actor - 1)), "SkyZoneInfo");
  std::size_t sky_nodes = 0;
  for (const BspNode& n : m.nodes) {
    EXPECT_EQ(n.vertex_count, 4);
    // Section -1 would mean a node with nothing to draw; the range is asserted because the next
    // line indexes with it.
    ASSERT_GE(n.section, 0);
    ASSERT_LT(static_cast<std::size_t>(n.section), m.sections.size());
    const BspSection& s = m.sections[static_cast<std::size_t>(n.section)];
    EXPECT_EQ(s.vertices.size(), 4u);
    EXPECT_EQ(m.surfaces[static_cast<std::size_t>(n.surface)].flags & kPolyFlagsHidden, 0u);
    // Every material reference names a texture-package object.
    auto [pkg, index] = resolve(map, s.material);
    ASSERT_TRUE(pkg);
    EXPECT_EQ(pkg->name, "DemoTextures");
    // Sky faces carry no baked light and so name no page, while room faces must use page 0, the
    // only one there is. Counting the sky nodes shows that both branches were taken.
    if (n.zone1 == 2) {
      ++sky_nodes;
      EXPECT_EQ(s.page, -1);
    } else {
      EXPECT_EQ(s.page, 0);
    }
    // Every corner lies on the node's plane.
    for (const BspSectionVertex& v : s.vertices) {
      // A point is on the plane when its dot product with the normal equals `w`: plane (0, 0, 1)
      // with w 64 holds the points whose z is 64.
      EXPECT_NEAR(v.position.x * n.plane.x + v.position.y * n.plane.y + v.position.z * n.plane.z,
                  n.plane.w, 1e-3);
    }
  }
  EXPECT_EQ(sky_nodes, 6u);

  // A lit corner's lightmap coordinates, in page texels, are its place in
  // its surface's lightmap: the texels the baked light was worked out for.
  for (const ModelLightmap& lm : m.lightmaps) {
    // Lightmaps name a surface, sections hang off nodes, so the node is the link between them. The
    // loop has no break: were a surface split over several nodes, the last would be the one
    // checked.
    const BspNode* node = nullptr;
    for (const BspNode& n : m.nodes) {
      if (n.surface == lm.surface) node = &n;
    }
    ASSERT_NE(node, nullptr);
    auto dot = [](Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; };
    for (const BspSectionVertex& v : m.sections[static_cast<std::size_t>(node->section)].vertices) {
      const Vec3 d{v.position.x - lm.base.x, v.position.y - lm.base.y, v.position.z - lm.base.z};
      // Dividing by the squared length of the axis gives the distance in steps of that axis, which
      // are texels. With axis (32, 0, 0) and d = (96, 0, 0) this is 3072 / 1024 = 3 texels.
      const float lx = dot(d, lm.axis_x) / dot(lm.axis_x, lm.axis_x);
      const float ly = dot(d, lm.axis_y) / dot(lm.axis_y, lm.axis_y);
      // The stored coordinate is a fraction of the page. A lightmap placed at x offset 10 with lx
      // = 3 must have u = 13 / 512, which the multiplication turns back into texel 13.
      EXPECT_NEAR(v.light_uv.u * 512.0f, static_cast<float>(lm.offset.x) + lx, 1e-3);
      EXPECT_NEAR(v.light_uv.v * 512.0f, static_cast<float>(lm.offset.y) + ly, 1e-3);
      // Corners must fall exactly on the lightmap's edges, with no tolerance, so the room's
      // dimensions and the axes have to divide without rounding error.
      EXPECT_TRUE(lx == 0 || lx == static_cast<float>(lm.size.x));
      EXPECT_TRUE(ly == 0 || ly == static_cast<float>(lm.size.y));
    }
  }

  // Every lightmap is reached by some light, every light reaches some
  // lightmap, and no light reaches everything (the props cast shadows).
  std::set<std::int32_t> lights;
  for (const ModelLightmap& lm : m.lightmaps) {
    EXPECT_FALSE(lm.bitmaps.empty());
    for (const LightmapBitmap& b : lm.bitmaps) {
      lights.insert(b.light);
      EXPECT_EQ(package::export_class_name(*map, static_cast<std::size_t>(b.light - 1)), "Light");
      std::size_t set_bits = 0;
      // Each set bit is a texel the light reaches. For a 4 by 8 lightmap the count must lie
      // between 1 and 31: 0 would be a light that should not be listed, 32 a light that nothing
      // blocks.
      for (std::uint8_t byte : b.bits) set_bits += static_cast<std::size_t>(__builtin_popcount(byte));
      EXPECT_GT(set_bits, 0u);
      EXPECT_LT(set_bits, static_cast<std::size_t>(lm.size.x * lm.size.y));
    }
  }
  EXPECT_EQ(lights.size(), 3u);
  // The set hands its values out in ascending order without repeats, so the model's own light list
  // must be sorted and free of duplicates to match.
  const std::vector<std::int32_t> model_lights(lights.begin(), lights.end());
  EXPECT_EQ(m.lights, model_lights);
  ASSERT_GT(m.polys, 0);
  const auto polys = native<std::vector<Poly>>(*map, static_cast<std::size_t>(m.polys - 1),
                                               [](Reader& r) { return decode_polys(r); });
  EXPECT_EQ(polys.size(), 12u);
}

TEST_F(DemoGameTest, LevelActorsAndTheirReferences) {
  SharedPackage map = load("Demo");
  ASSERT_TRUE(map);
  const LevelData level = native<LevelData>(*map, 0, [](Reader& r) { return decode_level(r); });
  std::map<std::string, int> classes;
  std::size_t meshes_checked = 0;
  for (std::int32_t ref : level.actors) {
    // Rules out empty slots (0) and imports (negative): each actor must be an export of the map
    // itself.
    ASSERT_GT(ref, 0);
    const auto i = static_cast<std::size_t>(ref - 1);
    const std::vector<std::string> chain = chain_of(*map, i);
    ASSERT_NE(std::find(chain.begin(), chain.end(), "Actor"), chain.end());
    // Counts by the actor's own class, not its parents, so a SkyZoneInfo does not also count as a
    // ZoneInfo.
    ++classes[chain.front()];
    const DecodedExport d = decode(*map, i);
    const package::Tag* location = tag(*map, d, "Location");
    ASSERT_NE(location, nullptr) << chain.front();
    // Twelve bytes hold the three 32-bit components of a vector.
    EXPECT_EQ(location->data.size(), 12u);
    if (chain.front() != "StaticMeshActor") continue;
    // The mesh resolves into the mesh package and its instance matches it.
    const package::Tag* mesh_tag = tag(*map, d, "StaticMesh");
    const package::Tag* inst_tag = tag(*map, d, "StaticMeshInstance");
    ASSERT_TRUE(mesh_tag && inst_tag);
    // The two references are followed differently: the mesh may live in another package and goes
    // through resolve, while the instance belongs to this one placement and must be an export of
    // the map.
    auto mesh_ref = package::tag_object_ref(*mesh_tag);
    auto inst_ref = package::tag_object_ref(*inst_tag);
    ASSERT_TRUE(mesh_ref.has_value() && inst_ref.has_value());
    auto [mesh_pkg, mesh_index] = resolve(map, *mesh_ref);
    ASSERT_TRUE(mesh_pkg);
    EXPECT_EQ(mesh_pkg->name, "DemoMeshes");
    const StaticMeshData mesh = native<StaticMeshData>(*mesh_pkg, mesh_index,
                                                       [](Reader& r) { return decode_static_mesh(r); });
    ASSERT_GT(*inst_ref, 0);
    const StaticMeshInstanceData inst = native<StaticMeshInstanceData>(
        *map, static_cast<std::size_t>(*inst_ref - 1), [](Reader& r) { return decode_static_mesh_instance(r); });
    // Colours are matched to vertices by index, so the two lists must be equally long. The three
    // lights agree with the three Light actors counted at the end.
    EXPECT_EQ(inst.colors.size(), mesh.vertices.size());
    EXPECT_EQ(inst.lights.size(), 3u);
    // Sections cover the index list and name vertices that exist.
    std::size_t covered = 0;
    // Sections must lie end to end. With sections of 4 and 2 triangles the first starts at index
    // 0, the second at 12, and the total of 18 must be the length of the index list. The start is
    // compared before the section's own indices are added.
    for (const StaticMeshSection& s : mesh.sections) {
      EXPECT_EQ(s.first_index, covered);
      covered += 3u * s.triangle_count;
    }
    EXPECT_EQ(covered, mesh.indices.size());
    for (std::uint16_t v : mesh.indices) EXPECT_LT(v, mesh.vertices.size());
    ASSERT_EQ(mesh.uv_streams.size(), 1u);
    EXPECT_EQ(mesh.uv_streams[0].uvs.size(), mesh.vertices.size());
    // Its "Materials" list has one element per section.
    const DecodedExport mesh_export = decode(*mesh_pkg, mesh_index);
    const package::Tag* materials = tag(*mesh_pkg, mesh_export, "Materials");
    ASSERT_NE(materials, nullptr);
    // An array property's data opens with its element count as a compact index. Only that count is
    // read; MaterialsResolveToTexturesWithTheirBlendAndPan follows the elements themselves.
    Reader r(materials->data);
    auto count = r.read_compact_index();
    ASSERT_TRUE(count.ok());
    EXPECT_EQ(static_cast<std::size_t>(*count), mesh.sections.size());
    ++meshes_checked;
  }
  EXPECT_EQ(meshes_checked, 10u);
  // The exact census of the map: placing or removing an actor in the demo game means changing this
  // table too. The ten StaticMeshActors agree with `meshes_checked`, which proves the mesh checks
  // above ran for each of them.
  EXPECT_EQ(classes, (std::map<std::string, int>{{"LevelInfo", 1},
                                                 {"ZoneInfo", 1},
                                                 {"SkyZoneInfo", 1},
                                                 {"PlayerStart", 1},
                                                 {"Light", 3},
                                                 {"StaticMeshActor", 10},
                                                 {"BlockingVolume", 1},
                                                 {"DemoLift", 1},
                                                 {"DemoRider", 1},
                                                 {"DemoSpinner", 1},
                                                 {"SmartStart", 1},
                                                 {"DemoCounter", 1},
                                                 {"DemoSpark", 1},
                                                 {"DemoTrigger", 1},
                                                 {"PhysicsVolume", 1},
                                                 {"MountVolume", 1},
                                                 {"DemoBeacon", 1},
                                                 {"DemoProbe", 1},
                                                 {"DemoWarden", 1},
                                                 {"DemoWalker", 1},
                                                 {"DemoWalkerController", 1},
                                                 {"PathNode", 4},
                                                 {"DemoPatrol", 1},
                                                 {"DemoPatrolController", 1},
                                                 {"DemoFlightPoint", 3},
                                                 {"DemoFloater", 1},
                                                 {"InterpolationManager", 1},
                                                 {"Controller", 1},
                                                 {"DemoCharacter", 1},
                                                 {"DemoHeldProp", 1},
                                                 {"FluidSurfaceInfo", 1},
                                                 {"Emitter", 1},
                                                 {"DemoDummy", 2},
                                                 {"SpellCursor", 1},
                                                 {"SpellGesture", 1},
                                                 {"DemoDecoration", 1}}));
}

TEST_F(DemoGameTest, MaterialsResolveToTexturesWithTheirBlendAndPan) {
  SharedPackage map = load("Demo");
  ASSERT_TRUE(map);
  Loader loader(set_);
  const LevelData level = native<LevelData>(*map, 0, [](Reader& r) { return decode_level(r); });
  const BspModel m = native<BspModel>(*map, static_cast<std::size_t>(level.model - 1),
                                      [](Reader& r) { return decode_model(r); });
  std::set<std::string> textures;
  std::size_t panning = 0;
  for (const BspSection& s : m.sections) {
    // Follows the section's material to the texture at its end and gives that texture's package
    // and export index. The later calls that ask about the texture itself take this pair, while
    // blend and pan are asked of the material, since a modifier on the way would be lost.
    auto texture = resolve_material_texture(loader, map, s.material);
    ASSERT_TRUE(texture.has_value());
    EXPECT_EQ(texture->first->name, "DemoTextures");
    textures.insert(package::object_path(*texture->first, package::export_ref(texture->second)));
    EXPECT_TRUE(texture_rgba(loader, texture->first, texture->second));
    EXPECT_EQ(material_blend_mode(loader, map, s.material), blend_code::kOpaque);
    // A result means there is a panner on the way to the texture. The velocity is compared
    // exactly, so it must come through as the very float that was written.
    if (auto pan = texture_panner(loader, map, s.material)) {
      EXPECT_EQ(*pan, (PanVelocity{0.05f, 0.0f}));
      ++panning;
    }
  }
  EXPECT_EQ(panning, 6u);  // the sky box
  EXPECT_EQ(textures, (std::set<std::string>{"DemoTextures.FloorTiles", "DemoTextures.Plaster",
                                             "DemoTextures.Sky", "DemoTextures.Stone"}));

  SharedPackage meshes = load("DemoMeshes");
  ASSERT_TRUE(meshes);
  for (const char* mesh : {"Pillar", "Crate", "Plinth"}) {
    const std::size_t i = find(*meshes, mesh);
    const StaticMeshData data = native<StaticMeshData>(*meshes, i, [](Reader& r) { return decode_static_mesh(r); });
    // These references are relative to the mesh package, so `meshes` and not `map` has to be
    // passed along when they are resolved.
    const std::vector<package::ObjRef> materials = mesh_materials(loader, meshes, i);
    ASSERT_EQ(materials.size(), data.sections.size()) << mesh;
    for (package::ObjRef ref : materials) {
      auto texture = resolve_material_texture(loader, meshes, ref);
      ASSERT_TRUE(texture.has_value()) << mesh;
      SharedTexture rgba = texture_rgba(loader, texture->first, texture->second);
      ASSERT_TRUE(rgba) << mesh;
      EXPECT_FALSE(rgba->masked);
      EXPECT_EQ(material_blend_mode(loader, meshes, ref), blend_code::kOpaque) << mesh;
    }
  }
}

TEST_F(DemoGameTest, TexturesDecodeInEveryFormat) {
  SharedPackage textures = load("DemoTextures");
  ASSERT_TRUE(textures);
  std::set<std::uint8_t> formats;
  std::size_t decoded = 0;
  for (std::size_t i = 0; i < textures->exports.size(); ++i) {
    const DecodedExport d = decode(*textures, i);
    // Palettes and material modifiers share the package with the textures and are passed over.
    if (d.class_name != "Texture") continue;
    const package::Tag* format_tag = tag(*textures, d, "Format");
    // A texture without a "Format" property, or with an empty one, counts as format 0.
    const std::uint8_t format = format_tag && !format_tag->data.empty() ? format_tag->data[0] : 0;
    formats.insert(format);
    std::optional<std::vector<Color>> palette;
    // Only paletted textures have this property. The palette must be a positive reference, an
    // export of the same package, because it is decoded from `textures` directly.
    if (const package::Tag* p = tag(*textures, d, "Palette")) {
      auto ref = package::tag_object_ref(*p);
      ASSERT_TRUE(ref.has_value() && *ref > 0);
      palette = native<std::vector<Color>>(*textures, static_cast<std::size_t>(*ref - 1),
                                           [](Reader& r) { return read_color_array(r); });
    }
    Reader r = rest_reader(d);
    auto mips = read_texture_mips(r);
    ASSERT_TRUE(mips.ok());
    ASSERT_EQ(mips->size(), 2u);
    const Mip& top = mips->front();
    // Mip offsets count from the start of the package file, not from the export, so the bytes are
    // cut out of the package data and not out of `d.rest`.
    const auto bytes = std::span<const std::uint8_t>(textures->data).subspan(top.data.offset, top.data.length);
    std::optional<std::span<const Color>> pal;
    // The span only borrows the colours, so `palette` has to stay alive until the decode call.
    // Without a palette `pal` stays empty.
    if (palette) pal = std::span<const Color>(*palette);
    auto rgba = decode_mip_rgba8(*texture_format_from_byte(format), top.width, top.height, bytes, pal);
    ASSERT_TRUE(rgba.has_value()) << package::object_path(*textures, package::export_ref(i));
    // Not one flat colour: each texture shows a pattern.
    std::set<std::uint32_t> colours;
    for (std::size_t p = 0; p + 3 < rgba->size(); p += 4) {
      // Packs red, green and blue and leaves alpha out, so a texture varying in alpha alone still
      // counts as flat. Bytes 0x10, 0x20, 0x30 give 0x302010.
      colours.insert((*rgba)[p] | (*rgba)[p + 1] << 8 | (*rgba)[p + 2] << 16);
    }
    EXPECT_GT(colours.size(), 8u);
    ++decoded;
  }
  // The two totals keep the loop honest: nine textures must have been decoded, and between them
  // they must cover these four formats.
  EXPECT_EQ(decoded, 9u);
  EXPECT_EQ(formats, (std::set<std::uint8_t>{0, 3, 5, 8}));
}

TEST_F(DemoGameTest, SoundsHoldWavAndBinkFiles) {
  // Hum (WAV, half a second), Chime (Bink, three tenths), Crackle (WAV, a fifth).
  SharedPackage sounds = load("DemoSounds");
  ASSERT_TRUE(sounds);
  ASSERT_EQ(sounds->exports.size(), 3u);
  std::vector<Sound> by_export;
  for (std::size_t i = 0; i < sounds->exports.size(); ++i) {
    // The layout depends on the package's file version, so the decoder is given it. Results are
    // stored in export order, which makes `by_export[i]` the sound of export i.
    by_export.push_back(native<Sound>(*sounds, i, [&](Reader& r) { return decode_sound(sounds->file_version, r); }));
  }
  auto format = [&](const Sound& s) {
    return std::string(package::name_text(*sounds, static_cast<std::uint64_t>(s.format_name)));
  };
  // Like a mip, a sound holds only a range of the package file; the bytes are taken from the
  // package data.
  auto file = [&](const Sound& s) {
    return std::span<const std::uint8_t>(sounds->data).subspan(s.data.offset, s.data.length);
  };
  const struct {
    std::size_t index;
    const char* format;
    float seconds;
  } cases[] = {{0, "wav", 0.5f}, {2, "wav", 0.2f}};
  for (const auto& c : cases) {
    EXPECT_EQ(format(by_export[c.index]), c.format);
    auto wav = audio::wav_duration(file(by_export[c.index]));
    ASSERT_TRUE(wav.has_value());
    EXPECT_NEAR(*wav, c.seconds, 1e-3);
  }
  EXPECT_EQ(format(by_export[1]), "bik");
  auto bink = audio::decode_bink_audio(file(by_export[1]));
  ASSERT_TRUE(bink.ok()) << bink.error();
  // 22050 * 3 / 10 is 6615 samples; multiplying first keeps the integer division exact. It is a
  // lower bound, so extra samples at the end are accepted.
  EXPECT_GE(bink->samples.size(), 22050u * 3 / 10);
}

}  // namespace
}  // namespace qv7::assets
