#pragma once
// Shared checks for native-data decoders: results, error texts, and the
// property that every truncation of a valid encoding fails cleanly with an
// end-of-data error that points into the missing bytes.

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <variant>

#include "package/package_error.h"
#include "package/reader.h"
#include "support/byte_writer.h"

namespace qv7::testing {

// The error text of a failed result, or "ok" for a success.
template <class R>
std::string error_text(R&& result) {
  return result.ok() ? std::string("ok") : result.error().text();
}

// Runs `decode(reader)` over every proper prefix of `bytes` (placed at
// absolute offset `base`). Each must fail with Eof whose read began inside
// the prefix and reached past its end.
template <class Decode>
void expect_every_truncation_fails(const ByteVec& bytes, std::uint64_t base, Decode decode) {
  for (std::size_t len = 0; len < bytes.size(); ++len) {
    package::Reader reader(std::span(bytes.data(), len), base);
    auto result = decode(reader);
    ASSERT_FALSE(result.ok()) << "prefix of " << len << " bytes decoded";
    const auto* eof = std::get_if<package::PackageError::Eof>(&result.error().kind);
    ASSERT_NE(eof, nullptr) << "prefix " << len << ": " << result.error().text();
    EXPECT_LE(eof->at, base + len) << "prefix " << len;
    EXPECT_GT(eof->at + eof->need, base + len) << "prefix " << len;
  }
}

// Decodes all of `bytes` at `base` and checks every byte was consumed.
template <class Decode>
auto decode_all(const ByteVec& bytes, std::uint64_t base, Decode decode) {
  package::Reader reader(bytes, base);
  auto result = decode(reader);
  EXPECT_TRUE(result.ok()) << error_text(result);
  if (result.ok()) {
    EXPECT_EQ(reader.pos(), bytes.size());
  }
  return result;
}

inline std::string eof_text(std::uint64_t at, std::uint64_t need) {
  return package::PackageError::eof(at, need).text();
}

}  // namespace qv7::testing
