#pragma once
// The QV7_AUDIO_OUT file is written when the run ends: its path is checked
// as the run starts, so that a long run is not lost to a folder that is not
// there (core/output_path.h).

#include <optional>
#include <string>

#include "core/output_path.h"
#include "core/result.h"

namespace qv7::sound {

// Nothing to check when the switch is unset or empty (no file is written).
// Error: "{path}: {reason}".
core::Result<void, std::string> check_mix_file_path();

// The file as one of the command's outputs, for the check that no two of
// them are one file (core::check_distinct_outputs); none when no file is
// written.
std::optional<core::NamedOutput> mix_file_output();

}  // namespace qv7::sound
