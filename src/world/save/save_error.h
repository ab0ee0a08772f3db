#pragma once
// Why a slot file was not written, and the error-log line that says so.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/result.h"

namespace qv7::world {

struct World;

// The file, and the system's reason or why the save was refused.
struct SaveError {
  std::filesystem::path file;
  std::string reason;
  // "{file}: {reason}", the path as text with invalid bytes as U+FFFD.
  std::string text() const;
};

using SaveResult = core::Result<void, SaveError>;

// Appends "save: slot {slot} not written: {detail}" to the World's error
// log, and gives the line: a failed save is a fault of the run, though the
// script that asked for it only learns false.
std::string log_unwritten_save(World& world, std::int32_t slot, std::string_view detail);

}  // namespace qv7::world
