#pragma once
// A fresh folder in the system's temporary folder for one benchmark's
// generated game, removed with everything in it afterwards.

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace qv7::bench {

struct TempFolder {
  std::filesystem::path root;

  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "qv7-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    root = pattern;
  }
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
};

}  // namespace qv7::bench
