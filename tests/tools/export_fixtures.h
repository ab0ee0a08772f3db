#pragma once
// Game folders for the export commands' tests: packages of sounds and
// textures made with the builders, written under a folder of the test's own.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "support/byte_writer.h"
#include "support/package_builder.h"
#include "support/tag_writer.h"

namespace qv7::pkg::fixtures {

namespace fs = std::filesystem;
using testing::ByteVec;
using testing::ObjRef;
using testing::PackageBuilder;

// A fresh, empty folder under the build tree for one test.
fs::path fresh_folder(const std::string& test_name);

// Writes `bytes` as `folder/sub/file_name`, creating the folders.
fs::path write_file(const fs::path& folder, const std::string& sub, const std::string& file_name,
                    const ByteVec& bytes);

// An export body: a property list, then native data written by `native`
// given the absolute file offset of the body's first byte.
std::function<ByteVec(std::uint64_t)> body_with_native(
    std::vector<testing::TagSpec> tags, std::int32_t none_name,
    std::function<void(testing::ByteWriter&, std::uint64_t base)> native);

// One stored sound of the sounds fixture.
struct StoredSound {
  std::string path;    // dotted path of the export
  std::string format;  // the stored format text
  ByteVec file;        // the stored bytes
};

// Sounds/Noises.uax: Bink sounds (mono DCT, stereo RDFT, one that fails), a
// WAV, formats "BIK" and "../up" written as they are stored, a sound whose
// native data is cut short and an export of another class.
struct SoundFixture {
  fs::path game;
  std::vector<StoredSound> sounds;  // the ones whose native data decodes
};
SoundFixture sound_game(const std::string& test_name);

// Sounds/Broken.uax: `count` Bink sounds that do not decode, then one that does.
fs::path broken_sounds_game(const std::string& test_name, int count);

// Textures/Walls.utx: see the texture tests for what each export shows.
fs::path texture_game(const std::string& test_name);

// Textures/Alpha.utx and Maps/Beta.unr for "tails" over the class Texture:
// in Alpha nine textures read to their end, one with 3 bytes over, one with 60
// bytes over and nine whose mip list is cut short; in Beta one with 3 bytes
// over, a palette, a sound, a music export (no decoder) and an export that
// does not decode.
fs::path tails_game(const std::string& test_name);

}  // namespace qv7::pkg::fixtures
