#pragma once
// Seed writing for the fuzz targets. A target asked for seeds (the folder in
// QV7_FUZZ_SEEDS) writes valid inputs from the test builders and the demo
// game there before fuzzing starts, so the fuzzer begins past the first
// checks of every format instead of having to find the way in.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "support/demo_game.h"
#include "support/file_bytes.h"

namespace qv7::fuzzing {

// The seed folder, created; none when no seeds are asked for.
inline std::optional<std::filesystem::path> seed_folder() {
  const char* dir = std::getenv("QV7_FUZZ_SEEDS");
  if (!dir || !*dir) return std::nullopt;
  const std::filesystem::path seeds(dir);
  std::filesystem::create_directories(seeds);
  return seeds;
}

inline void write_seed(const std::filesystem::path& dir, const std::string& name,
                       std::span<const std::uint8_t> bytes) {
  testing::write_file_bytes(dir / name, bytes);
}

// Writes each text as a seed named <prefix><index>.
inline void write_text_seeds(const std::filesystem::path& dir, std::string_view prefix,
                             std::span<const std::string_view> texts) {
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(texts[i].data());
    write_seed(dir, std::string(prefix) + std::to_string(i), std::span(bytes, texts[i].size()));
  }
}

enum class DemoPackages { Scripts, Assets, All };

// The demo game's package files: the script packages (.u), the others
// (textures, meshes, sounds, the map) or all of them.
inline std::vector<testing::DemoFile> demo_packages(DemoPackages which) {
  std::vector<testing::DemoFile> out;
  for (testing::DemoFile& f : testing::demo_game_files()) {
    const std::string ext = f.path.extension().string();
    if (ext.size() < 2 || ext[1] != 'u') continue;  // .ini and .int files
    const bool script = ext == ".u";
    if (which == DemoPackages::All || script == (which == DemoPackages::Scripts)) {
      out.push_back(std::move(f));
    }
  }
  return out;
}

// Writes the demo packages as seeds named "demo_<file name>".
inline void write_demo_package_seeds(const std::filesystem::path& dir, DemoPackages which) {
  for (const testing::DemoFile& f : demo_packages(which)) {
    write_seed(dir, "demo_" + f.path.filename().string(), f.bytes);
  }
}

}  // namespace qv7::fuzzing
