#pragma once
// Bytes as two-digit lower-case hexadecimal values joined by single blanks,
// the byte column of the dump and hex reports: "0a 00 ff".

#include <cstdint>
#include <span>
#include <string>

namespace qv7::pkg {

std::string hex_bytes(std::span<const std::uint8_t> bytes);

}  // namespace qv7::pkg
