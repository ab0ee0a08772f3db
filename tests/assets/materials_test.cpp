// Material chains across two packages (links in their order, cube maps,
// fractal textures, self-loops), blend codes, panners and mesh material
// slots.

#include "assets/materials.h"

#include <gtest/gtest.h>

#include <cmath>

#include "loader_fixture.h"

namespace qv7::assets {
namespace {

using testing::LoaderFixture;
using testing::MaterialPackageWriter;
using testing::ObjRef;
using testing::TagSpec;

// Tex.utx holds the textures; Mat.utx the materials, which name the
// textures through imports.
class MaterialsTest : public LoaderFixture {
 protected:
  // The base SetUp must run first, as it writes the Engine package with the material classes.
  void SetUp() override {
    LoaderFixture::SetUp();
    // The palette is added first and so becomes export 1. The order of these additions fixes the
    // references used later: Rock is 2, Moss 3, Face0 4 and Face4 5. Adding an object before or
    // between them would break face0, face4 and the literal 3 in the cube map test.
    const ObjRef pal = tex.add_palette("Pal", {{}, {}});
    for (const char* name : {"Rock", "Moss", "Face0", "Face4"}) {  // exports 2 to 5
      tex.add_texture({.name = name, .format = testing::kFormatP8, .width = 1, .height = 1, .pixels = {1},
                       .palette = pal});
    }
    rock = mat.import_texture("Tex", "Rock");
    moss = mat.import_texture("Tex", "Moss");
  }

  // Writes both packages and opens the set; `mat_ref` is relative to Mat.
  void finish() {
    // Objects must be added before this call, because build() turns both writers into bytes. The
    // loader and mat_pkg are set from here on, so texture_of and the other queries work after it
    // and not before.
    write("Textures/Tex.utx", tex.build());
    write("Textures/Mat.utx", mat.build());
    open();
    mat_pkg = package("Mat");
  }

  // The texture's object name, or "" for none.
  std::string texture_of(ObjRef ref) {
    // The result is a pair of the package that holds the texture and its zero-based export index.
    // The name must be looked up in that package and not in mat_pkg, after export_ref turns the
    // index back into a reference.
    auto found = resolve_material_texture(*loader, mat_pkg, ref);
    if (!found) return "";
    return std::string(package::object_name(*found->first, package::export_ref(found->second)));
  }

  MaterialPackageWriter tex;
  MaterialPackageWriter mat;
  ObjRef rock = 0;  // imports of Mat
  ObjRef moss = 0;
  static constexpr ObjRef face0 = 4;  // exports of Tex
  static constexpr ObjRef face4 = 5;
  package::SharedPackage mat_pkg;
};

// Each material isolates one rule for choosing the next link. The expected texture name tells
// which link was followed, with Rock and Moss set against each other where two links compete, and
// "" where the chain ends without a texture.
TEST_F(MaterialsTest, ResolvesLinksInTheirOrderAcrossPackages) {
  const ObjRef shader = mat.add_material("Shader", "S", {mat.object_tag("Diffuse", rock)});
  const ObjRef blend = mat.add_material("FinalBlend", "B", {mat.object_tag("Material", shader)});
  // SourceTexture comes before Diffuse whatever the order in the list.
  const ObjRef ordered = mat.add_material(
      "Combiner", "C", {mat.object_tag("Diffuse", rock), mat.object_tag("SourceTexture", moss)});
  // An array under another name is no link; Materials links through a
  // non-zero first element.
  const ObjRef arrays = mat.add_material(
      "Combiner", "A", {mat.object_array_tag("Diffuse", {rock}), mat.object_array_tag("Materials", {moss, rock})});
  // Just the first element of Materials counts. It is zero here, so there is no link, and Rock in
  // the second place is not tried.
  const ObjRef zero_first = mat.add_material("Combiner", "Z", {mat.object_array_tag("Materials", {0, rock})});
  // A zero object reference is the link: it ends the chain.
  const ObjRef zero_link = mat.add_material(
      "Combiner", "N", {mat.object_tag("SourceTexture", 0), mat.object_tag("Material", rock)});
  // A float under the name Diffuse is no link, as the tag's type must be an object. The search
  // goes on to SelfIllumination and finds Moss.
  const ObjRef other_types = mat.add_material(
      "Combiner", "T", {mat.float_tag("Diffuse", 1.0f), mat.object_tag("SelfIllumination", moss)});
  // The import names an object that Tex does not contain, so the chain from dangling breaks at the
  // package border and yields no texture.
  const ObjRef missing = mat.import_texture("Tex", "Nope");
  const ObjRef dangling = mat.add_material("Shader", "D", {mat.object_tag("Diffuse", missing)});
  finish();

  EXPECT_EQ(texture_of(rock), "Rock");
  EXPECT_EQ(texture_of(shader), "Rock");
  EXPECT_EQ(texture_of(blend), "Rock");
  EXPECT_EQ(texture_of(ordered), "Moss");
  EXPECT_EQ(texture_of(arrays), "Moss");
  EXPECT_EQ(texture_of(zero_first), "");
  EXPECT_EQ(texture_of(zero_link), "");
  EXPECT_EQ(texture_of(other_types), "Moss");
  EXPECT_EQ(texture_of(dangling), "");
  EXPECT_EQ(texture_of(0), "");
  auto found = resolve_material_texture(*loader, mat_pkg, shader);
  ASSERT_TRUE(found);
  // The chain began in Mat, yet the package returned is the one that holds the texture.
  EXPECT_EQ(found->first->name, "Tex");
}

TEST_F(MaterialsTest, CubemapsFractalsAndLoops) {
  // Faces 0 to 3 name Face0, face 4 names Face4 (exports of Tex itself).
  std::vector<TagSpec> five_faces;
  // The last argument is the array index of the tag. Just the entry at index 4 names Face4, so the
  // result shows which face was picked.
  for (std::uint32_t i = 0; i < 5; ++i) five_faces.push_back(tex.object_tag("Faces", i == 4 ? face4 : face0, i));
  const std::vector<TagSpec> four_faces(five_faces.begin(), five_faces.begin() + 4);
  tex.add_texture({.name = "Cube", .class_name = "Cubemap", .extra_tags = five_faces});
  // With entries 0 to 3 alone there is no face at index 4. The cube map then has no texture; the
  // lookup does not fall back to Face0.
  tex.add_texture({.name = "Short", .class_name = "Cubemap", .extra_tags = four_faces});
  tex.add_texture({.name = "Fire", .class_name = "FireTexture"});
  // Reference 3 is Moss in Tex. A wet texture with a SourceTexture leads on to it, while the fire
  // texture above, which has no such tag, is itself the answer.
  tex.add_texture({.name = "Wet", .class_name = "WetTexture", .extra_tags = {tex.object_tag("SourceTexture", 3)}});
  const ObjRef cube_ref = mat.import_object("Tex", "Cubemap", "Cube");
  const ObjRef short_ref = mat.import_object("Tex", "Cubemap", "Short");
  const ObjRef fire_ref = mat.import_object("Tex", "FireTexture", "Fire");
  const ObjRef wet_ref = mat.import_object("Tex", "WetTexture", "Wet");
  // One material that links to itself, and two that link to each other.
  const ObjRef self = mat.add_material("Shader", "Self", {});
  const ObjRef ping = mat.add_material("Combiner", "Ping", {});
  const ObjRef pong = mat.add_material("Combiner", "Pong", {mat.object_tag("Material", ping)});
  auto& exports = mat.script().builder();
  // A reference is known only once its object has been added, so a material cannot name itself in
  // add_material. Its property list is replaced afterwards. Ping needs the same, as it names the
  // later Pong, whereas Pong can name Ping directly.
  exports.export_at(self).body = testing::property_list({mat.object_tag("Diffuse", self)}, mat.script().none());
  exports.export_at(ping).body = testing::property_list({mat.object_tag("Material", pong)}, mat.script().none());
  finish();

  EXPECT_EQ(texture_of(cube_ref), "Face4");
  EXPECT_EQ(texture_of(short_ref), "");
  EXPECT_EQ(texture_of(fire_ref), "Fire");
  EXPECT_EQ(texture_of(wet_ref), "Moss");
  // A loop must end the walk and give no texture, whether it is one material long or two.
  EXPECT_EQ(texture_of(self), "");
  EXPECT_EQ(texture_of(ping), "");
  EXPECT_EQ(texture_of(pong), "");
  EXPECT_EQ(material_blend_mode(*loader, mat_pkg, self), blend_code::kOpaque);
}

// The cases fix how tags map to codes. OutputBlending 1 gives 1, both 3 and 5 give 3, and 2 gives
// 0. An Opacity object gives 2, and AlphaTest set to true gives 1.
TEST_F(MaterialsTest, BlendCodes) {
  auto shader = [&](const char* name, std::vector<TagSpec> tags) { return mat.add_material("Shader", name, tags); };
  const ObjRef additive5 = shader("Add5", {mat.byte_tag("OutputBlending", 5)});
  const ObjRef additive3 = shader("Add3", {mat.byte_tag("OutputBlending", 3)});
  const ObjRef masked = shader("Masked", {mat.byte_tag("OutputBlending", 1)});
  const ObjRef modulate = shader("Mod", {mat.byte_tag("OutputBlending", 2)});
  const ObjRef opacity = shader("Opacity", {mat.object_tag("Opacity", moss), mat.object_tag("Diffuse", rock)});
  // OutputBlending 0 decides nothing: the Opacity link is still considered and gives code 2.
  const ObjRef zero_opacity =
      shader("ZeroOpacity", {mat.byte_tag("OutputBlending", 0), mat.object_tag("Opacity", moss)});
  const ObjRef plain = shader("Plain", {mat.object_tag("Diffuse", rock)});
  const ObjRef alpha_test = mat.add_material("FinalBlend", "AT", {mat.bool_tag("AlphaTest", true)});
  // AlphaTest set to false does not settle the code, so the walk goes on through Material to the
  // opacity shader and takes its 2.
  const ObjRef no_alpha_test = mat.add_material(
      "FinalBlend", "NoAT", {mat.bool_tag("AlphaTest", false), mat.object_tag("Material", opacity)});
  // Only Diffuse and Material lead on.
  const ObjRef source_only = mat.add_material("Combiner", "Src", {mat.object_tag("SourceTexture", masked)});
  // The same shader reached through Material gives its code 1.
  const ObjRef via_material = mat.add_material("Combiner", "ViaMat", {mat.object_tag("Material", masked)});
  finish();

  const std::pair<ObjRef, std::uint8_t> cases[] = {
      {additive5, 3}, {additive3, 3},   {masked, 1},       {modulate, 0},     {opacity, 2},
      {zero_opacity, 2}, {plain, 0},    {alpha_test, 1},   {no_alpha_test, 2}, {source_only, 0},
      {via_material, 1}, {rock, 0},     {0, 0},
  };
  for (auto [ref, code] : cases) {
    EXPECT_EQ(material_blend_mode(*loader, mat_pkg, ref), code) << "ref " << ref;
  }
}

TEST_F(MaterialsTest, PannersSumAlongTheChain) {
  auto panner = [&](const char* name, std::vector<TagSpec> tags) { return mat.add_material("TexPanner", name, tags); };
  const ObjRef plain = panner("P", {mat.float_tag("PanRate", 0.5f), mat.object_tag("Material", rock)});
  // The rotator holds pitch, yaw and roll, where 16384 is a quarter turn. A yaw of a quarter turn
  // moves the rate from u to v: 0.5 * cos(90°) = 0 and 0.5 * sin(90°) = 0.5.
  const ObjRef turned = panner("Y", {mat.float_tag("PanRate", 0.5f), mat.rotator_tag("PanDirection", 0, 16384, 0),
                                     mat.object_tag("Material", rock)});
  const ObjRef pitched = panner("Pitch", {mat.float_tag("PanRate", 2.0f), mat.rotator_tag("PanDirection", 16384, 0, 0),
                                          mat.object_tag("Material", rock)});
  // This panner has no direction and adds (1, 0) to the (0, 0.5) of the one behind it, giving (1,
  // 0.5). The link here is Diffuse, so a panner is not tied to Material.
  const ObjRef chained = panner("Two", {mat.float_tag("PanRate", 1.0f), mat.object_tag("Diffuse", turned)});
  const ObjRef through_shader = mat.add_material("Shader", "S", {mat.object_tag("Diffuse", plain)});
  const ObjRef still = panner("Still", {mat.object_tag("Material", rock)});
  const ObjRef dead_end_shader = mat.add_material("Shader", "Dead", {});
  // The rate of 1 is dropped, because the shader behind this panner has no link and the chain ends
  // without a texture.
  const ObjRef dead_end = panner("DeadEnd", {mat.float_tag("PanRate", 1.0f), mat.object_tag("Material", dead_end_shader)});
  const ObjRef loop = panner("Loop", {mat.float_tag("PanRate", 1.0f)});
  // The panner now links to itself, which needs its own reference and so a replaced property list.
  // PanRate is repeated because the new list takes the place of the whole old one.
  mat.script().builder().export_at(loop).body = testing::property_list(
      {mat.float_tag("PanRate", 1.0f), mat.object_tag("Material", loop)}, mat.script().none());
  finish();

  auto pan = [&](ObjRef ref) { return texture_panner(*loader, mat_pkg, ref); };
  EXPECT_EQ(pan(plain), (PanVelocity{0.5f, 0.0f}));
  ASSERT_TRUE(pan(turned));
  EXPECT_NEAR(pan(turned)->u, 0.0f, 1e-6f);
  EXPECT_NEAR(pan(turned)->v, 0.5f, 1e-6f);
  // cos(pitch) of a quarter turn scales the rate to (almost) nothing.
  ASSERT_TRUE(pan(pitched));
  EXPECT_NEAR(pan(pitched)->u, 0.0f, 1e-6f);
  ASSERT_TRUE(pan(chained));
  EXPECT_NEAR(pan(chained)->u, 1.0f, 1e-6f);
  EXPECT_NEAR(pan(chained)->v, 0.5f, 1e-6f);
  EXPECT_EQ(pan(through_shader), (PanVelocity{0.5f, 0.0f}));
  EXPECT_FALSE(pan(still));     // a zero total is no motion
  EXPECT_FALSE(pan(dead_end));  // the chain never reaches a texture
  // The walk is cut off after 16 steps, each adding a rate of 1.0 along u. Reaching that limit
  // returns the sum, unlike a dead end, which returns nothing.
  EXPECT_EQ(pan(loop), (PanVelocity{16.0f, 0.0f}));
  EXPECT_FALSE(pan(rock));
  EXPECT_FALSE(pan(0));
}

TEST_F(MaterialsTest, MeshMaterialSlots) {
  const ObjRef s1 = mat.add_material("Shader", "S1", {});
  const ObjRef s3 = mat.add_material("Shader", "S3", {});
  auto mesh = [&](const char* name, std::vector<TagSpec> tags) {
    return mat.script().add_object(mat.engine_class("StaticMesh"), 0, name, tags);
  };
  // The middle slot has no material. It must come back as 0 and not be left out, or Rock would
  // move from slot 2 to slot 1.
  const ObjRef gaps = mesh("Gaps", {mat.material_slots_tag({s1, std::nullopt, rock})});
  const ObjRef none = mesh("None", {});
  const ObjRef empty = mesh("Empty", {mat.material_slots_tag({})});
  TagSpec cut = mat.material_slots_tag({s1, s3, s3});
  // Dropping 3 bytes from the end damages the last slot alone. The two slots read before it are
  // kept, so the result is {s1, s3} and not an empty list.
  cut.data.resize(cut.data.size() - 3);  // the third slot's list is cut short
  const ObjRef truncated = mesh("Cut", {cut});
  finish();

  // mesh_materials takes a zero-based export index, while the tests hold references that start at
  // 1.
  auto slots = [&](ObjRef ref) { return mesh_materials(*loader, mat_pkg, index_of(ref)); };
  EXPECT_EQ(slots(gaps), (std::vector<package::ObjRef>{s1, 0, rock}));
  EXPECT_TRUE(slots(none).empty());
  EXPECT_TRUE(slots(empty).empty());
  EXPECT_EQ(slots(truncated), (std::vector<package::ObjRef>{s1, s3}));
}

TEST(TagReaders, VectorAndRotatorNeedTwelveBytes) {
  testing::ByteWriter w;
  w.f32(1.5f).f32(-2.0f).f32(0.25f);
  const testing::ByteVec bytes = w.take();
  package::Tag tag;
  tag.data = bytes;
  EXPECT_EQ(tag_vector(tag), (core::Vec3{1.5f, -2.0f, 0.25f}));
  // The same twelve bytes are read as three integers, so the expected values are the bit patterns
  // of the floats: 1.5 is 0x3FC00000, -2.0 is 0xC0000000 and 0.25 is 0x3E800000.
  EXPECT_EQ(tag_rotator(tag), (std::array<std::int32_t, 3>{0x3FC00000, static_cast<std::int32_t>(0xC0000000), 0x3E800000}));
  package::OwnedTag owned;
  owned.data = bytes;
  EXPECT_EQ(tag_vector(owned), tag_vector(tag));
  // With 11 bytes the third component lacks one byte, and both readers must return nothing instead
  // of a partial value.
  tag.data = package::Bytes(bytes).first(11);
  EXPECT_FALSE(tag_vector(tag));
  EXPECT_FALSE(tag_rotator(tag));
}

}  // namespace
}  // namespace qv7::assets
