#pragma once
// GameFolderBuilder: lays out an installed game on disk for tests and for
// sample data: package folders in any letter case, plain and localised
// package files, decoy files and folders, and the language marker file.
// Parent folders are created as needed.
//
//   TempDir dir;
//   GameFolderBuilder game(dir.path());
//   game.package("System/Core.u", core_package.bytes);
//   game.package("Textures/Detail.det_utx", detail.bytes);
//   game.file("Help/readme.txt", "decoy");
//   game.language_marker("det");
//
// `TempGameFolder` (support/temp_game_folder.h) bundles one with a
// temporary folder and a guard for the language switch.

#include <filesystem>
#include <string_view>

#include "support/byte_writer.h"

namespace qv7::testing {

inline constexpr std::string_view kLanguageMarkerFile = ".vorlak-language";

class GameFolderBuilder {
 public:
  explicit GameFolderBuilder(std::filesystem::path root) : root_(std::move(root)) {}

  const std::filesystem::path& root() const { return root_; }

  // Writes a file at `relative` below the root; returns its full path.
  std::filesystem::path file(const std::filesystem::path& relative, const ByteVec& bytes) const;
  std::filesystem::path file(const std::filesystem::path& relative, std::string_view text) const;
  // A package file: the same, named for what it holds.
  std::filesystem::path package(const std::filesystem::path& relative, const ByteVec& bytes) const {
    return file(relative, bytes);
  }
  std::filesystem::path folder(const std::filesystem::path& relative) const;
  // The marker file that names the preferred language, written as given.
  std::filesystem::path language_marker(std::string_view text) const;

 private:
  std::filesystem::path root_;
};

}  // namespace qv7::testing
