#pragma once
// Golden text files of the level tests (tests/world/level/golden): the lines
// must equal the file, or rewrite it when QV7_WRITE_GOLDEN is set (review
// the diff after a deliberate change).

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "support/golden_file.h"

namespace qv7::world {

inline void expect_golden_lines(const std::vector<std::string>& lines, std::string_view name) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  const std::filesystem::path path =
      std::filesystem::path(QV7_SOURCE_DIR) / "tests" / "world" / "level" / "golden" / name;
  testing::expect_golden_file(text, path);
}

}  // namespace qv7::world
