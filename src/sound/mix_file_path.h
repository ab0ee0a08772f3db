#pragma once
// The QV7_AUDIO_OUT file is written when the run ends: its path is checked
// as the run starts, so that a long run is not lost to a folder that is not
// there (core/output_path.h).

#include <string>

#include "core/result.h"

namespace qv7::sound {

// Nothing to check when the switch is unset or empty (no file is written).
// Error: "{path}: {reason}".
core::Result<void, std::string> check_mix_file_path();

}  // namespace qv7::sound
