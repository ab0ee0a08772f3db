#pragma once
// PNG output of rendered frames and exported textures: 8-bit RGBA, rows top
// to bottom without gaps.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "core/result.h"

namespace qv7::core {

// Encodes width x height RGBA8 pixels as a PNG file image in memory.
// Fails when the sizes are zero or the buffer is not 4 * width * height bytes.
Result<std::vector<std::uint8_t>, std::string> encode_png(std::uint32_t width,
                                                          std::uint32_t height,
                                                          std::span<const std::uint8_t> rgba);

// Writes the image to `path`, replacing an existing file, and prints
// "wrote {path}" on the error stream after success. The file appears whole
// or not at all: it is written beside the target and renamed over it.
// The error is the text to print after "error: ".
Result<void, std::string> write_png(const std::filesystem::path& path, std::uint32_t width,
                                    std::uint32_t height, std::span<const std::uint8_t> rgba);

}  // namespace qv7::core
