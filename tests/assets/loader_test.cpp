// The asset loader: sharing and caching of decoded assets (failures too),
// keys that ignore ASCII case, the cursor's file-offset base, and the
// decoder table of native class names.

#include "assets/loader.h"

#include <gtest/gtest.h>

#include <vector>

#include <fmt/format.h>

#include "core/keyed_hash.h"
#include "decode_checks.h"
#include "loader_fixture.h"
#include "package/object.h"
#include "support/native_writer.h"

namespace qv7::assets {
namespace {

using testing::ByteVec;
using testing::ByteWriter;
using testing::LoaderFixture;
using testing::MaterialPackageWriter;
using testing::ObjRef;

// Designated initializers must follow the declaration order of the struct, so blue comes first and
// red third.
constexpr Color kRed{.b = 0, .g = 0, .r = 255, .a = 255};

// The bytes 0xC3 0x84 are the UTF-8 form of a capital letter that has a lower-case partner. They
// must come through unchanged, because folding covers A to Z alone. In the literal the escape \x84
// ends at P since P is no hex digit; a following letter from A to F would be swallowed into it.
TEST(AssetKey, LowerCasesOnlyAsciiLetters) {
  const AssetKey key = lowercase_key("Tex\xC3\x84Pkg-Z", 7);
  EXPECT_EQ(key.package, "tex\xC3\x84pkg-z");
  EXPECT_EQ(key.export_, 7u);
  EXPECT_EQ(lowercase_key("ABC", 1), lowercase_key("abc", 1));
  EXPECT_NE(lowercase_key("abc", 1), lowercase_key("abc", 2));
  // Keys that compare equal must also hash equal, or a lookup in the other case would search the
  // wrong bucket and miss the entry.
  EXPECT_EQ(AssetKeyHash{}(lowercase_key("ABC", 1)), AssetKeyHash{}(lowercase_key("abc", 1)));
}

// Each cache draws its hash keys when its loader is made: no two caches,
// of one loader or of two, share keys, nor does any share the process's.
TEST(LoaderCaches, EachHashesWithKeysOfItsOwn) {
  package::PackageSet set;
  const Loader first(set);
  // Both loaders stand over the same set, so a difference between their keys cannot come from the
  // set.
  const Loader second(set);
  const std::vector<core::HashKeys> keys = {
      core::process_hash_keys(),          first.texture_cache.hash_keys(),
      first.alpha_texture_cache.hash_keys(), first.asset_cache.hash_keys(),
      second.texture_cache.hash_keys(),   second.alpha_texture_cache.hash_keys(),
      second.asset_cache.hash_keys()};
  // Starting j at i + 1 compares each unordered pair once and no entry with itself: 7 key sets
  // give 7 * 6 / 2 = 21 comparisons.
  for (std::size_t i = 0; i < keys.size(); ++i) {
    for (std::size_t j = i + 1; j < keys.size(); ++j) EXPECT_NE(keys[i], keys[j]) << i << " and " << j;
  }
}

class LoaderTest : public LoaderFixture {};

// Pointer identity together with the use counts shows that the second request is answered from the
// cache and not decoded again. The count goes from 2 (cache and first) to 3 once second holds the
// asset too, while the cache stays at one entry.
TEST_F(LoaderTest, ReturnsTheSameSharedAssetOnEveryRequest) {
  MaterialPackageWriter tex;
  const ObjRef palette = tex.add_palette("Pal", {kRed, kRed});
  write("Textures/Tex.utx", tex.build());
  Loader& l = open();
  const auto pkg = package("Tex");

  const Asset first = load_asset(l, pkg, index_of(palette));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(native_kind_of(*first), NativeKind::Palette);
  EXPECT_EQ(native_as<PaletteData>(first)->colors, (std::vector<Color>{kRed, kRed}));
  EXPECT_EQ(first.use_count(), 2);  // the cache and this caller
  const Asset second = load_asset(l, pkg, index_of(palette));
  EXPECT_EQ(second.get(), first.get());
  EXPECT_EQ(first.use_count(), 3);
  EXPECT_EQ(l.asset_cache.size(), 1u);
}

TEST_F(LoaderTest, PackageNamesDifferingInCaseShareOneEntry) {
  MaterialPackageWriter tex;
  const ObjRef palette = tex.add_palette("Pal", {kRed});
  const testing::BuiltPackage built = tex.build();
  // The folder holds just Engine.u here. The two packages are parsed directly from the same bytes
  // under names that differ in case, so they are separate Package objects and nothing but the
  // cache key can tie them together.
  Loader& l = open();
  auto parse = [&](std::string name) {
    auto parsed = package::parse_package(name, name + ".utx", built.bytes);
    EXPECT_TRUE(parsed.ok());
    return std::make_shared<const package::Package>(std::move(parsed).value());
  };
  const auto upper = parse("TexPKG");
  const auto lower = parse("texpkg");
  const Asset a = load_asset(l, upper, index_of(palette));
  ASSERT_NE(a, nullptr);
  // The request passes a different Package object and still gets the asset decoded from the first
  // one: the entry is found by the lower-cased package name and the export index, not by the
  // package's address.
  EXPECT_EQ(load_asset(l, lower, index_of(palette)).get(), a.get());
  EXPECT_EQ(l.asset_cache.size(), 1u);
}

// There are three ways to end with no asset here: a decoder that fails (broken) and two classes
// for which no decoder runs (shader and scripted). All three must give null and leave an entry, so
// a second request finds the stored answer.
TEST_F(LoaderTest, FailuresAndExportsWithoutNativeDataAreCachedAsNone) {
  MaterialPackageWriter tex;
  // The mip's lazy array claims more bytes than the export holds.
  ByteWriter overrun;
  // The bytes are one mip, a skip offset of 0, a count of 64 and then 8 bytes of data.
  overrun.compact(1).i32(0).compact(64).bytes(ByteVec(8, 1));
  const ObjRef broken = tex.add_texture({.name = "Broken", .native_bytes = overrun.take()});
  const ObjRef shader = tex.add_material("Shader", "S", {});
  const ObjRef scripted = tex.add_texture({.name = "Scripted", .class_name = "ScriptedTexture"});
  const ObjRef empty_palette = tex.add_palette("Empty", {});
  write("Textures/Tex.utx", tex.build());
  Loader& l = open();
  const auto pkg = package("Tex");

  for (ObjRef ref : {broken, shader, scripted}) {
    SCOPED_TRACE(ref);
    EXPECT_EQ(load_asset(l, pkg, index_of(ref)), nullptr);
    // The lookup result has two layers: the optional tells whether the key is in the cache, the
    // pointer inside whether there is an asset. A present entry holding null is the remembered
    // failure. The package was loaded as "Tex", but its key is stored in lower case.
    const auto stored = l.asset_cache.find(lowercase_key("tex", index_of(ref)));
    ASSERT_TRUE(stored.has_value());  // remembered, and never retried
    EXPECT_EQ(*stored, nullptr);
    EXPECT_EQ(load_asset(l, pkg, index_of(ref)), nullptr);
  }
  // An index past the table is refused without an entry.
  EXPECT_EQ(load_asset(l, pkg, pkg->exports.size()), nullptr);
  // One entry for each reference of the loop; the index past the table added none, and the empty
  // palette has not been asked for yet.
  EXPECT_EQ(l.asset_cache.size(), 3u);
  // An empty palette list still decodes; only a missing count fails.
  EXPECT_NE(load_asset(l, pkg, index_of(empty_palette)), nullptr);
}

TEST_F(LoaderTest, DecodersSeeFileOffsets) {
  MaterialPackageWriter tex;
  const ObjRef sound = tex.script().add_object(tex.engine_class("Sound"), 0, "Bang", {});
  // This sound gets the name index 5000 below, which lies past the package's name table. The
  // decoder must replace it with a placeholder text and still succeed.
  const ObjRef bad_name = tex.script().add_object(tex.engine_class("Sound"), 0, "Odd", {});
  const ObjRef palette = tex.add_palette("Pal", {});
  const std::int32_t wav = tex.name("wav");
  const ByteVec file = {'R', 'I', 'F', 'F'};
  for (auto [ref, format] : {std::pair{sound, wav}, std::pair{bad_name, 5000}}) {
    // A structured binding cannot be captured by every compiler the tests
    // build with, so the lambda gets a plain copy.
    const std::int32_t format_name = format;
    // A sound's bytes depend on where the export lands in the file, so the body comes from a
    // callback that is handed that offset. format_name is captured by value because it ends with
    // this loop pass, before the package is built; the names captured by reference live until the
    // end of the test.
    tex.script().builder().export_at(ref).body_writer = [&, format_name](std::uint64_t offset) {
      ByteWriter w;
      w.compact(tex.script().none());
      Sound s;
      s.format_name = format_name;
      testing::write_sound(w, 69, s, file, offset);
      return w.take();
    };
  }
  // Palette with no native bytes: only its property list.
  tex.script().builder().export_at(palette).body = testing::compact_bytes(tex.script().none());
  write("Textures/Tex.utx", tex.build());
  Loader& l = open();
  const auto pkg = package("Tex");

  // The temporary shared pointer dies at the end of this statement. The raw pointer stays valid
  // because the loader's cache still holds the asset.
  const Sound* decoded = native_as<Sound>(load_asset(l, pkg, index_of(sound)));
  ASSERT_NE(decoded, nullptr);
  EXPECT_EQ(decoded->format, "wav");
  ASSERT_EQ(decoded->data.length, file.size());
  // The decoded offset counts from the start of the package file, not of the export, so it indexes
  // pkg->data directly. A cursor without the right base would make this slice land elsewhere.
  const ByteVec embedded(pkg->data.begin() + static_cast<std::ptrdiff_t>(decoded->data.offset),
                         pkg->data.begin() + static_cast<std::ptrdiff_t>(decoded->data.offset + file.size()));
  EXPECT_EQ(embedded, file);
  EXPECT_EQ(native_as<Sound>(load_asset(l, pkg, index_of(bad_name)))->format, "<bad name>");

  // The palette decoder meets an empty cursor whose base is the export's end.
  const package::ExportEntry& entry = pkg->exports[index_of(palette)];
  const std::uint64_t end = static_cast<std::uint64_t>(entry.serial_offset + entry.serial_size);
  package::Reader empty(package::Bytes{}, end);
  // Calling the decoder directly exposes the error text, which load_asset reduces to null. The
  // first thing missing is the one-byte start of the colour count, at the very end of the export.
  EXPECT_EQ(testing::error_text(decode_native("Palette", *pkg, empty)), testing::eof_text(end, 1));
  EXPECT_EQ(load_asset(l, pkg, index_of(palette)), nullptr);
}

TEST(DecodeNative, EveryTableNameReachesADecoder) {
  package::Package pkg;
  struct Case {
    std::string_view name;
    // A kind is given where a bare mip list is a complete body. FireTexture has none because its
    // data also carries fire records.
    std::optional<NativeKind> kind;  // of a valid mip list; none: not tried
  };
  const Case cases[] = {
      {"Font", {}},           {"Sound", {}},          {"Polys", {}},
      {"Model", {}},          {"Level", {}},          {"Palette", {}},
      {"Texture", NativeKind::Texture}, {"Cubemap", NativeKind::Texture},
      {"MovieTexture", NativeKind::Texture},          {"VertMesh", {}},
      {"WetTexture", NativeKind::ProceduralTexture},  {"IceTexture", NativeKind::ProceduralTexture},
      {"FireTexture", {}},    {"WaveTexture", NativeKind::ProceduralTexture},
      {"WaterTexture", NativeKind::ProceduralTexture}, {"StaticMesh", {}},
      {"StaticMeshInstance", {}}, {"KMeshProps", {}},  {"ConvexVolume", {}},
      {"TerrainInfo", {}},    {"TerrainSector", {}},  {"SkeletalMesh", {}},
      {"MeshAnimation", {}},
  };
  ByteWriter mips;
  // The mips are written for base 0x100 and must be read at the same base, since the skip offset
  // of their lazy array is an absolute position.
  testing::write_mips(mips, {{.pixels = {1, 2, 3, 4}, .width = 1, .height = 1}}, 0x100);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    package::Reader empty(package::Bytes{}, 0x40);
    auto result = decode_native(c.name, pkg, empty);
    ASSERT_FALSE(result.ok());  // every decoder needs at least one byte
    const auto* eof = std::get_if<package::PackageError::Eof>(&result.error().kind);
    ASSERT_NE(eof, nullptr) << result.error().text();
    // The failure position equals the cursor's base, so the decoder failed on its very first read
    // and added the base to the position it reports.
    EXPECT_EQ(eof->at, 0x40u);
    if (!c.kind) continue;
    package::Reader r(mips.data(), 0x100);
    auto decoded = decode_native(c.name, pkg, r);
    ASSERT_TRUE(decoded.ok()) << decoded.error().text();
    // The result has three layers: an error, a success without data for a name that has no
    // decoder, and a success with data.
    ASSERT_TRUE(decoded->has_value());
    EXPECT_EQ(native_kind_of(**decoded), *c.kind);
  }
  // Names outside the table, other spellings included, read nothing.
  for (std::string_view name : {"texture", "BitmapMaterial", "LodMesh", "Mesh", "Music", "ProceduralTexture",
                                "FractalTexture", "ScriptedTexture", "Actor", ""}) {
    SCOPED_TRACE(name);
    package::Reader r(mips.data(), 0x100);
    // An unknown name is a success with an empty optional, not an error, and the cursor must stay
    // at 0. The lookup is case-sensitive: "texture" misses although "Texture" is in the table.
    auto result = decode_native(name, pkg, r);
    ASSERT_TRUE(result.ok());
    EXPECT_FALSE(result->has_value());
    EXPECT_EQ(r.pos(), 0u);
  }
}

// CampFire is not a name in the decoder table, so the loader has to find the native class it
// derives from. Getting a ProceduralTexture with its fire record shows that the fire decoder ran
// and not the plain texture one.
TEST_F(LoaderTest, ScriptSubclassOfFireIsDecodedAsFire) {
  MaterialPackageWriter tex;
  const ObjRef fire = tex.add_texture({.name = "Camp",
                                       .class_name = "CampFire",
                                       .format = testing::kFormatP8,
                                       .width = 1,
                                       .height = 1,
                                       .pixels = {0},
                                       .fire_records = {{1, 2, 3, 4, 5, 6, 7, 8}}});
  write("Textures/Tex.utx", tex.build());
  Loader& l = open();
  const ProceduralTexture* decoded = native_as<ProceduralTexture>(load_asset(l, package("Tex"), index_of(fire)));
  ASSERT_NE(decoded, nullptr);
  EXPECT_EQ(decoded->mips.size(), 1u);
  EXPECT_EQ(decoded->fire_records.size(), 1u);
}

TEST(NativeKinds, NamesFollowTheVariantOrder) {
  EXPECT_EQ(native_kind_name(NativeKind::Palette), "Palette");
  EXPECT_EQ(native_kind_name(NativeKind::ProceduralTexture), "ProceduralTexture");
  EXPECT_EQ(native_kind_name(NativeKind::VertMesh), "VertMesh");
  // The variant holds the model behind a box that owns it. native_kind_of goes by the alternative
  // that is held, and native_as looks through the box, giving a pointer to the model itself, or
  // null when another type is asked for.
  NativeData model = Boxed<BspModel>(std::make_unique<const BspModel>());
  EXPECT_EQ(native_kind_of(model), NativeKind::Model);
  EXPECT_NE(native_as<BspModel>(model), nullptr);
  EXPECT_EQ(native_as<LevelData>(model), nullptr);
}

}  // namespace
}  // namespace qv7::assets
