#pragma once
// Golden text files: what a test printed must equal the file kept in the
// source tree, or, with QV7_WRITE_GOLDEN set, is written over it (review the
// diff after a deliberate change).

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "support/file_bytes.h"

namespace qv7::testing {

inline void expect_golden_file(const std::string& text, const std::filesystem::path& path) {
  if (std::getenv("QV7_WRITE_GOLDEN")) write_file_bytes(path, text);
  std::ifstream in(path, std::ios::binary);
  const std::string golden{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  EXPECT_EQ(text, golden) << "printed:\n" << text;
}

}  // namespace qv7::testing
