#pragma once
// The demo game: a small installed game written from code, byte for byte in
// the real formats, so the programs have something to load, check and draw
// on a machine without the real game. It holds script packages (the root
// class, the engine's actor classes and a few game classes), a texture
// package, a static-mesh package, a sound package, an animation package, the map "Demo" (a closed,
// lit room with objects in it and a small sky zone), the map "Hall" that a
// player travels to from it, and the System folder's .ini and localisation
// files.
//
// Everything is a pure function of the code: two runs give the same bytes.
//
//   for (const DemoFile& f : demo_game_files()) game.file(f.path, f.bytes);

#include <filesystem>
#include <string_view>
#include <vector>

#include "support/byte_writer.h"

namespace qv7::testing {

// Package names (file stems) of the demo game.
inline constexpr std::string_view kDemoCorePackage = "Core";
inline constexpr std::string_view kDemoEnginePackage = "Engine";
inline constexpr std::string_view kDemoGamePackage = "DemoGame";
inline constexpr std::string_view kDemoTexturePackage = "DemoTextures";
inline constexpr std::string_view kDemoMeshPackage = "DemoMeshes";
inline constexpr std::string_view kDemoSoundPackage = "DemoSounds";
inline constexpr std::string_view kDemoAnimPackage = "DemoFigures";
inline constexpr std::string_view kDemoMapPackage = "Demo";
inline constexpr std::string_view kDemoHallPackage = "Hall";

// Every package file uses this version (sounds carry an envelope from 127 on).
inline constexpr std::uint16_t kDemoFileVersion = 128;

struct DemoFile {
  std::filesystem::path path;  // relative to the game folder
  ByteVec bytes;
};

// Every file of the demo game, in a fixed order.
std::vector<DemoFile> demo_game_files();
// The same files, built on the first call and shared by every later one in
// the process: for fixtures that only read them. Building the demo game is
// a large share of a test's time under the sanitizers.
const std::vector<DemoFile>& shared_demo_game_files();

// A package's bytes with one byte of a name in its name table made 0xFF:
// the byte at `offset` of `name` as the table stores it (an operator's
// name, say, which no native then answers, while the bytecode still calls
// the operator by its native index). Empty when the package holds no such
// name or `offset` is not inside it.
ByteVec with_damaged_name(ByteVec package, std::string_view name, std::size_t offset);
// The same of the demo game's Core package.
ByteVec demo_core_with_damaged_name(std::string_view name, std::size_t offset);

// Writes every file (the shared ones) below `root`, creating folders as
// needed. Returns false when a file cannot be written; `error` then says
// which.
bool write_demo_game(const std::filesystem::path& root, std::string* error = nullptr);

}  // namespace qv7::testing
