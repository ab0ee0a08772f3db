/*
 * Builds small game folders on disk whose packages mix good exports with ones broken in a chosen
 * way, for the package tool's tests to run over. Each game function empties its own folder,
 * registers names, imports and exports with a PackageBuilder, then writes the built bytes out as a
 * package file. Most native data goes through body_with_native, which hands its writer the body's
 * offset in the file. Name indexes and object references belong to the builder that gave them, so
 * a second package registers its own. Tests compare reports with golden files and fixed counts, so
 * changing the exports changes those results.
 */
#include "export_fixtures.h"


#include "assets/sound.h"
#include "support/bink_encoder.h"
#include "support/file_bytes.h"
#include "support/native_writer.h"

namespace qv7::pkg::fixtures {
namespace {

using testing::ByteWriter;
using testing::TagSpec;
namespace tag_type = testing::tag_type;

// Given both to the package builder and to write_sound. The two must agree, as the sound layout
// depends on the version.
constexpr std::uint16_t kFileVersion = 69;  // sounds without an envelope

// A plain literal ends at its first NUL when it turns into a string_view, so a caller whose text
// holds NULs passes a view with an explicit length.
ByteVec bytes_of(std::string_view text) { return ByteVec(text.begin(), text.end()); }

}  // namespace

// Deletes whatever an earlier run left before making the folder, so a stale package cannot slip
// into a count. The name alone picks the folder: two tests passing the same one would delete each
// other's files.
fs::path fresh_folder(const std::string& test_name) {
  const fs::path folder = fs::path(QV7_BINARY_DIR) / "tmp" / "tools" / test_name;
  fs::remove_all(folder);
  fs::create_directories(folder);
  return folder;
}

fs::path write_file(const fs::path& folder, const std::string& sub, const std::string& file_name,
                    const ByteVec& bytes) {
  const fs::path path = folder / sub / file_name;
  testing::write_file_bytes(path, bytes);
  return path;
}

// The result owns its tags and native writer, so it can be called after this function has
// returned. The writer already holds the property list when `native` runs, yet `base` is still the
// start of the whole body: a position in the file is `base` plus everything written so far, not
// just the native bytes.
std::function<ByteVec(std::uint64_t)> body_with_native(
    std::vector<TagSpec> tags, std::int32_t none_name,
    std::function<void(ByteWriter&, std::uint64_t base)> native) {
  return [tags = std::move(tags), none_name, native = std::move(native)](std::uint64_t offset) {
    ByteWriter w;
    // The index must be that of "None" in the package the body goes into, as it closes the
    // property list.
    w.bytes(testing::property_list(tags, none_name));
    native(w, offset);
    return w.take();
  };
}

SoundFixture sound_game(const std::string& test_name) {
  SoundFixture fixture;
  fixture.game = fresh_folder(test_name);
  PackageBuilder b;
  b.file_version(kFileVersion);
  const std::int32_t none = b.name("None");
  const ObjRef core = b.add_import("Core", "Package", "Core");
  const ObjRef engine = b.add_import("Core", "Package", "Engine");
  const ObjRef package_class = b.add_import("Core", "Class", "Package", core);
  const ObjRef sound_class = b.add_import("Core", "Class", "Sound", engine);
  const ObjRef music_class = b.add_import("Core", "Class", "Music", engine);
  const ObjRef fx = b.add_export({.class_ref = package_class, .name = b.name("Fx")});

  testing::BinkEncodeSettings mono;
  const ByteVec beep =
      testing::encode_bink(testing::sine_wave(440, 12000, 22050, 2205, false), mono);
  // The rate and the stereo flag repeat those given to sine_wave below; change them together.
  testing::BinkEncodeSettings stereo{.sample_rate = 44100, .stereo = true, .dct = false};
  const ByteVec hum =
      testing::encode_bink(testing::sine_wave(220, 8000, 44100, 4410, true, 0.25), stereo);
  // A WAV header with nothing behind it: the RIFF size claims 36 more bytes and the fmt chunk
  // claims 16, but the file stops after 20. The explicit length keeps the NULs inside the size
  // fields.
  const ByteVec riff =
      bytes_of(std::string_view("RIFF\x24\x00\x00\x00WAVEfmt \x10\x00\x00\x00", 20));

  struct Entry {
    ObjRef outer;
    std::string name;
    std::string format;
    ByteVec file;
  };
  // An outer of 0 puts the sound at the top level of the package. In the last entry the literal is
  // split before "6n" because a hex escape would otherwise take the 6 as a further digit, and its
  // length of 16 is spelled out because the text holds NULs.
  const Entry entries[] = {
      {fx, "Beep", "bik", beep},
      {0, "Hum", "bik", hum},
      {0, "Crackle", "bik", bytes_of("not a bink file at all")},
      {fx, "Chime", "wav", riff},
      {0, "Shout", "BIK", bytes_of("BIKi")},
      {0, "Sneaky", "../up", bytes_of("\xFF\xFEzz")},
      // Terminal escapes in the format name and in the first bytes: a screen
      // clear, a window title ended by BEL, NULs and the C1 control CSI.
      {0, "Alarm", "ogg\x1B[2J", bytes_of(std::string_view("\x1B]0;title\x07\0\0\xC2\x9B" "6n", 16))},
  };
  for (const Entry& e : entries) {
    assets::Sound sound;
    sound.format_name = b.name(e.format);
    // The body writer captures by value, so it holds its own copies of `sound` and of the entry
    // behind the reference `e`, both of which change with each pass of the loop.
    b.add_export({.class_ref = sound_class,
                  .outer = e.outer,
                  .name = b.name(e.name),
                  .body_writer = body_with_native({}, none, [=](ByteWriter& w, std::uint64_t base) {
                    testing::write_sound(w, kFileVersion, sound, e.file, base);
                  })});
    // The leading part is the stem of the file written below, so the two must be renamed together.
    // Beep lies in the Fx group and becomes "Noises.Fx.Beep"; Hum has no outer and becomes
    // "Noises.Hum".
    const std::string path = e.outer == fx ? "Noises.Fx." + e.name : "Noises." + e.name;
    fixture.sounds.push_back({path, e.format, e.file});
  }
  // Native data cut short: passed over without a word.
  b.add_export({.class_ref = sound_class, .name = b.name("Cut"), .body = [&] {
                  ByteWriter w;
                  // The format name is whole, but a single byte follows it and the body ends
                  // there, before any sound file.
                  w.bytes(testing::property_list({}, none)).compact(b.name("wav")).u8(9);
                  return w.take();
                }()});
  // Not a sound: not counted even though its bytes would decode as one.
  b.add_export({.class_ref = music_class,
                .name = b.name("Tune"),
                .body_writer = body_with_native({}, none, [&](ByteWriter& w, std::uint64_t base) {
                  // This writer holds references to locals, which is sound only because the
                  // package is built before the function returns.
                  testing::write_sound(w, kFileVersion, assets::Sound{}, riff, base);
                })});
  write_file(fixture.game, "Sounds", "Noises.uax", b.build().bytes);

  // A sound whose property list is cut short, after one that decodes.
  PackageBuilder wrecked;
  wrecked.file_version(kFileVersion);
  const std::int32_t wrecked_none = wrecked.name("None");
  const ObjRef wrecked_engine = wrecked.add_import("Core", "Package", "Engine");
  const ObjRef wrecked_sound = wrecked.add_import("Core", "Class", "Sound", wrecked_engine);
  assets::Sound chime;
  // Taken from `wrecked` and not from `b`: the same text may have another index in the other
  // package.
  chime.format_name = wrecked.name("wav");
  wrecked.add_export(
      {.class_ref = wrecked_sound,
       .name = wrecked.name("Fine"),
       .body_writer = body_with_native({}, wrecked_none, [=](ByteWriter& w, std::uint64_t base) {
         testing::write_sound(w, kFileVersion, chime, riff, base);
       })});
  wrecked.add_export({.class_ref = wrecked_sound, .name = wrecked.name("Torn"), .body = {0x7F}});
  write_file(fixture.game, "Sounds", "Wrecked.uax", wrecked.build().bytes);
  return fixture;
}

// Makes count + 1 exports, since the loop includes `count` itself, and the last one is the good
// sound although its name starts with "Bad" too. With a count of 3, Bad0 to Bad2 fail and Bad3
// decodes; with 0 there is only the good one.
fs::path broken_sounds_game(const std::string& test_name, int count) {
  const fs::path game = fresh_folder(test_name);
  PackageBuilder b;
  b.file_version(kFileVersion);
  const std::int32_t none = b.name("None");
  const ObjRef engine = b.add_import("Core", "Package", "Engine");
  const ObjRef sound_class = b.add_import("Core", "Class", "Sound", engine);
  const ByteVec good = testing::encode_bink(testing::sine_wave(300, 5000, 22050, 441, false),
                                            testing::BinkEncodeSettings{});
  for (int i = 0; i <= count; ++i) {
    assets::Sound sound;
    sound.format_name = b.name("bik");
    b.add_export({.class_ref = sound_class,
                  .name = b.name("Bad" + std::to_string(i)),
                  .body_writer = body_with_native({}, none, [=](ByteWriter& w, std::uint64_t base) {
                    // Sound number i stores i copies of one byte, so Bad0 is an empty file and
                    // each later one is a byte longer.
                    testing::write_sound(w, kFileVersion, sound,
                                         i == count ? good : ByteVec(i, 0x42), base);
                  })});
  }
  write_file(game, "Sounds", "Broken.uax", b.build().bytes);
  return game;
}

}  // namespace qv7::pkg::fixtures

namespace qv7::pkg::fixtures {
namespace {

using testing::ByteWriter;
using testing::MipBytes;
using testing::TagSpec;
namespace tag_type = testing::tag_type;

// An object property stores its reference as a compact index, so the tag's length varies with the
// reference.
ByteVec ref_bytes(ObjRef ref) {
  ByteWriter w;
  w.compact(ref);
  return w.take();
}

}  // namespace

fs::path texture_game(const std::string& test_name) {
  const fs::path game = fresh_folder(test_name);
  PackageBuilder b;
  const std::int32_t none = b.name("None");
  const std::int32_t format_name = b.name("Format");
  const std::int32_t palette_name = b.name("Palette");
  const ObjRef core = b.add_import("Core", "Package", "Core");
  const ObjRef engine = b.add_import("Core", "Package", "Engine");
  const ObjRef other = b.add_import("Core", "Package", "OtherTextures");
  const ObjRef package_class = b.add_import("Core", "Class", "Package", core);
  const ObjRef texture_class = b.add_import("Core", "Class", "Texture", engine);
  const ObjRef palette_class = b.add_import("Core", "Class", "Palette", engine);
  const ObjRef wave_class = b.add_import("Core", "Class", "WaveTexture", engine);
  const ObjRef cube_class = b.add_import("Core", "Class", "Cubemap", engine);
  const ObjRef fire_class = b.add_import("Core", "Class", "FireTexture", engine);
  // No package called OtherTextures is written to this folder, so the reference has nothing here
  // to resolve to.
  const ObjRef foreign_palette = b.add_import("Engine", "Palette", "Shared", other);

  // Three entries in the order red, green and half-transparent blue, which makes 2 the last valid
  // pixel index.
  const std::vector<assets::Color> colors = {
      {.b = 0, .g = 0, .r = 255, .a = 255},
      {.b = 0, .g = 255, .r = 0, .a = 255},
      {.b = 255, .g = 0, .r = 0, .a = 128},
  };
  const ObjRef pal = b.add_export(
      {.class_ref = palette_class,
       .name = b.name("Pal"),
       .body_writer = body_with_native({}, none, [colors](ByteWriter& w, std::uint64_t) {
         testing::write_list(w, colors, testing::write_color);
       })});
  const ObjRef grp = b.add_export({.class_ref = package_class,
                                   .name = b.name("Grp"),
                                   .body = testing::property_list({}, none)});

  const auto format_tag = [&](std::uint8_t format) {
    return TagSpec{.name = format_name, .type = tag_type::kByte, .data = {format}};
  };
  const auto palette_tag = [&](ObjRef ref) {
    return TagSpec{.name = palette_name, .type = tag_type::kObject, .data = ref_bytes(ref)};
  };
  // Adds one texture-like export: the tags, then the mips, then `after` as raw bytes for classes
  // that store more behind their mips. The inner writer copies `mips` and `after`, as these
  // parameters are gone once the call returns.
  const auto texture = [&](ObjRef cls, ObjRef outer, std::string_view name,
                           std::vector<TagSpec> tags, std::vector<MipBytes> mips,
                           ByteVec after = {}) {
    b.add_export({.class_ref = cls,
                  .outer = outer,
                  .name = b.name(name),
                  .body_writer = body_with_native(std::move(tags), none,
                                                  [mips, after](ByteWriter& w, std::uint64_t base) {
                                                    testing::write_mips(w, mips, base);
                                                    w.bytes(after);
                                                  })});
  };
  const std::uint8_t kRgba8 = 5;

  // P8 by default (no "Format"), with this package's palette; index 3 lies
  // past the palette's end.
  texture(texture_class, grp, "Checker", {palette_tag(pal)},
          {{.pixels = {0, 1, 2, 3}, .width = 2, .height = 2},
           {.pixels = {1}, .width = 1, .height = 1}});
  // Stored blue, green, red, alpha.
  texture(texture_class, 0, "Glass", {format_tag(kRgba8)},
          {{.pixels = {10, 20, 30, 40, 50, 60, 70, 255}, .width = 2, .height = 1}});
  // Like Checker it has no format tag, but its palette is the import from the absent package.
  texture(texture_class, 0, "Orphan", {palette_tag(foreign_palette)},
          {{.pixels = {0, 1, 2, 3}, .width = 2, .height = 2}});
  // The mip list is present but empty, so the export can be read and still has no picture to give.
  texture(texture_class, 0, "Hollow", {format_tag(kRgba8)}, {});
  // This export and the next hold the same single pixel and differ only in the format value, so
  // any difference in how they are treated comes from that value.
  texture(texture_class, 0, "Future", {format_tag(12)},
          {{.pixels = {1, 2, 3, 4}, .width = 1, .height = 1}});
  texture(texture_class, 0, "Blank", {format_tag(6)},
          {{.pixels = {1, 2, 3, 4}, .width = 1, .height = 1}});
  // Ripple and Sky store identical data in the format Glass uses; only their class sets them apart
  // from a plain texture.
  texture(wave_class, 0, "Ripple", {format_tag(kRgba8)},
          {{.pixels = {1, 2, 3, 4}, .width = 1, .height = 1}});
  texture(cube_class, 0, "Sky", {format_tag(kRgba8)},
          {{.pixels = {1, 2, 3, 4}, .width = 1, .height = 1}});
  // Fire records follow the mips: one record.
  texture(fire_class, 0, "Flame", {format_tag(kRgba8)},
          {{.pixels = {0, 0, 200, 255}, .width = 1, .height = 1}},
          ByteVec{1, 1, 2, 3, 4, 5, 6, 7, 8});
  // A name that would climb out of the output folder if it were a path.
  texture(texture_class, 0, "../../Escape", {format_tag(kRgba8)},
          {{.pixels = {1, 2, 3, 255}, .width = 1, .height = 1}});
  // Two paths that give one file name: the later one wins.
  texture(texture_class, grp, "Tile", {format_tag(kRgba8)},
          {{.pixels = {0, 0, 1, 255}, .width = 1, .height = 1}});
  // The red byte is 1 in Grp.Tile and 2 here, so the pixel in the output file shows which of the
  // two was kept.
  texture(texture_class, 0, "Grp_Tile", {format_tag(kRgba8)},
          {{.pixels = {0, 0, 2, 255}, .width = 1, .height = 1}});
  write_file(game, "Textures", "Walls.utx", b.build().bytes);

  // A package whose only non-texture export does not decode.
  PackageBuilder bad;
  // Must stay the first name registered: the property list of "Torn" below passes a literal 0 as
  // the index of "None".
  bad.name("None");
  const ObjRef bad_core = bad.add_import("Core", "Package", "Core");
  const ObjRef bad_package_class = bad.add_import("Core", "Class", "Package", bad_core);
  bad.add_export({.class_ref = bad_package_class, .name = bad.name("Wreck"), .body = {0x7F}});
  const ObjRef bad_engine = bad.add_import("Core", "Package", "Engine");
  const ObjRef bad_texture_class = bad.add_import("Core", "Class", "Texture", bad_engine);
  ByteVec cut_mips = testing::property_list({}, 0);
  cut_mips.push_back(1);  // one mip, and nothing of it
  bad.add_export({.class_ref = bad_texture_class, .name = bad.name("Torn"), .body = cut_mips});
  write_file(game, "Textures", "Damaged.utx", bad.build().bytes);
  return game;
}

}  // namespace qv7::pkg::fixtures

namespace qv7::pkg::fixtures {

// Both packages come from one local builder function, with the odd classes added only to Beta, so
// that Alpha holds textures alone.
fs::path tails_game(const std::string& test_name) {
  using testing::ByteWriter;
  using testing::MipBytes;
  const fs::path game = fresh_folder(test_name);
  // Four pixels of one byte each; with no format tag the texture takes the default paletted
  // format.
  const std::vector<MipBytes> one_mip = {{.pixels = {1, 2, 3, 4}, .width = 2, .height = 2}};

  struct Tail {
    std::string name;
    ByteVec after;           // bytes after the mip list
    bool cut_short = false;  // the mip count says one more than there is
  };
  const auto build = [&](const std::vector<Tail>& tails, bool extras) {
    PackageBuilder b;
    const std::int32_t none = b.name("None");
    const ObjRef engine = b.add_import("Core", "Package", "Engine");
    const ObjRef texture_class = b.add_import("Core", "Class", "Texture", engine);
    for (const Tail& t : tails) {
      b.add_export(
          {.class_ref = texture_class,
           .name = b.name(t.name),
           .body_writer = body_with_native({}, none, [=](ByteWriter& w, std::uint64_t base) {
             testing::ListKnobs knobs;
             // One mip is written while the count says two, so a reader runs out of data at the
             // second. Such an entry must leave `after` empty, or those bytes would be read as the
             // start of the missing mip.
             if (t.cut_short) knobs.count = 2;
             testing::write_mips(w, one_mip, base, knobs);
             w.bytes(t.after);
           })});
    }
    if (extras) {
      const ObjRef palette_class = b.add_import("Core", "Class", "Palette", engine);
      const ObjRef sound_class = b.add_import("Core", "Class", "Sound", engine);
      const ObjRef music_class = b.add_import("Core", "Class", "Music", engine);
      const ByteVec empty_list = [] {
        ByteWriter w;
        w.compact(0);
        return w.take();
      }();
      // An empty property list and a zero count. The same bytes go under three classes, so
      // whatever differs in their results comes from the class.
      ByteVec body = testing::property_list({}, none);
      body.insert(body.end(), empty_list.begin(), empty_list.end());
      b.add_export({.class_ref = palette_class, .name = b.name("Pal"), .body = body});
      b.add_export({.class_ref = sound_class, .name = b.name("Bang"), .body = body});
      b.add_export({.class_ref = music_class, .name = b.name("Song"), .body = body});
      b.add_export({.class_ref = texture_class, .name = b.name("Wreck"), .body = {0x7F}});
    }
    return b.build().bytes;
  };

  // Gives 9 exact, 2 with bytes over and 9 cut short, 20 in all, the number the check test looks
  // for in its report on Alpha.
  std::vector<Tail> alpha;
  for (int i = 0; i < 9; ++i) alpha.push_back({"Exact" + std::to_string(i), {}});
  alpha.push_back({"Three", {0xAA, 0xBB, 0xCC}});
  ByteVec sixty(60);
  // Each byte holds its own position, 0 to 59, so a dump of the leftovers shows where it starts
  // and stops.
  for (std::size_t i = 0; i < sixty.size(); ++i) sixty[i] = static_cast<std::uint8_t>(i);
  alpha.push_back({"Sixty", sixty});
  for (int i = 0; i < 9; ++i) alpha.push_back({"Cut" + std::to_string(i), {}, true});
  write_file(game, "Textures", "Alpha.utx", build(alpha, false));
  // One texture with 3 bytes over plus the four extras makes five exports. The check command goes
  // through Beta before Alpha, although it is written second.
  write_file(game, "Maps", "Beta.unr", build({{"Other", {1, 2, 3}}}, true));
  return game;
}

}  // namespace qv7::pkg::fixtures
