#pragma once
// Writing the export commands' files: the output folder is created when the
// first file needs it, and every file appears whole or not at all.

#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "core/result.h"

namespace qv7::pkg {

class OutputFolder {
 public:
  explicit OutputFolder(std::filesystem::path folder) : folder_(std::move(folder)) {}

  const std::filesystem::path& path() const { return folder_; }

  // The path `write(leaf, ...)` writes.
  std::filesystem::path file(std::string_view leaf) const;

  // Creates the folder with its missing parents. The error is the file
  // system's, as "{path}: {message}".
  core::Result<void, std::string> create();

  // Writes `bytes` as the file `leaf` of the folder (creating the folder
  // first), through a temporary file renamed over the target.
  core::Result<void, std::string> write(std::string_view leaf, std::span<const std::uint8_t> bytes);

 private:
  std::filesystem::path folder_;
  bool created_ = false;
};

}  // namespace qv7::pkg
