#include "export_fixtures.h"

#include <fstream>

#include "assets/sound.h"
#include "support/bink_encoder.h"
#include "support/native_writer.h"

namespace qv7::pkg::fixtures {
namespace {

using testing::ByteWriter;
using testing::TagSpec;
namespace tag_type = testing::tag_type;

constexpr std::uint16_t kFileVersion = 69;  // sounds without an envelope

ByteVec bytes_of(std::string_view text) { return ByteVec(text.begin(), text.end()); }

}  // namespace

fs::path fresh_folder(const std::string& test_name) {
  const fs::path folder = fs::path(QV7_BINARY_DIR) / "tmp" / "tools" / test_name;
  fs::remove_all(folder);
  fs::create_directories(folder);
  return folder;
}

fs::path write_file(const fs::path& folder, const std::string& sub, const std::string& file_name,
                    const ByteVec& bytes) {
  fs::create_directories(folder / sub);
  const fs::path path = folder / sub / file_name;
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return path;
}

std::function<ByteVec(std::uint64_t)> body_with_native(
    std::vector<TagSpec> tags, std::int32_t none_name,
    std::function<void(ByteWriter&, std::uint64_t base)> native) {
  return [tags = std::move(tags), none_name, native = std::move(native)](std::uint64_t offset) {
    ByteWriter w;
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
  const ByteVec beep = testing::encode_bink(testing::sine_wave(440, 12000, 22050, 2205, false), mono);
  testing::BinkEncodeSettings stereo{.sample_rate = 44100, .stereo = true, .dct = false};
  const ByteVec hum =
      testing::encode_bink(testing::sine_wave(220, 8000, 44100, 4410, true, 0.25), stereo);
  const ByteVec riff = bytes_of(std::string_view("RIFF\x24\x00\x00\x00WAVEfmt \x10\x00\x00\x00", 24));

  struct Entry {
    ObjRef outer;
    std::string name;
    std::string format;
    ByteVec file;
  };
  const Entry entries[] = {
      {fx, "Beep", "bik", beep},
      {0, "Hum", "bik", hum},
      {0, "Crackle", "bik", bytes_of("not a bink file at all")},
      {fx, "Chime", "wav", riff},
      {0, "Shout", "BIK", bytes_of("BIKi")},
      {0, "Sneaky", "../up", bytes_of("\xFF\xFEzz")},
  };
  for (const Entry& e : entries) {
    assets::Sound sound;
    sound.format_name = b.name(e.format);
    b.add_export({.class_ref = sound_class,
                  .outer = e.outer,
                  .name = b.name(e.name),
                  .body_writer = body_with_native({}, none, [=](ByteWriter& w, std::uint64_t base) {
                    testing::write_sound(w, kFileVersion, sound, e.file, base);
                  })});
    const std::string path = e.outer == fx ? "Noises.Fx." + e.name : "Noises." + e.name;
    fixture.sounds.push_back({path, e.format, e.file});
  }
  // Native data cut short: passed over without a word.
  b.add_export({.class_ref = sound_class,
                .name = b.name("Cut"),
                .body = [&] {
                  ByteWriter w;
                  w.bytes(testing::property_list({}, none)).compact(b.name("wav")).u8(9);
                  return w.take();
                }()});
  // Not a sound: not counted even though its bytes would decode as one.
  b.add_export({.class_ref = music_class,
                .name = b.name("Tune"),
                .body_writer = body_with_native({}, none, [&](ByteWriter& w, std::uint64_t base) {
                  testing::write_sound(w, kFileVersion, assets::Sound{}, riff, base);
                })});
  write_file(fixture.game, "Sounds", "Noises.uax", b.build().bytes);
  return fixture;
}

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
                    testing::write_sound(w, kFileVersion, sound, i == count ? good : ByteVec(i, 0x42), base);
                  })});
  }
  write_file(game, "Sounds", "Broken.uax", b.build().bytes);
  return game;
}

}  // namespace qv7::pkg::fixtures
