#pragma once
// The QV7_AUDIO_OUT file is opened once the level has loaded and written
// as the run goes: its path and the length the run plans are checked as
// the run starts, so that a long run is not lost to a folder that is not
// there (core/output_path.h) or ends with a file that cannot hold it.

#include <string>

#include "core/result.h"
#include "sound/mix_stream.h"

namespace qv7::sound {

// Nothing to check when the switch is unset or empty (no file is written).
// Errors: "{path}: a mix of {n} ticks does not fit a WAV file (at most
// {limit} ticks)" for a plan past the limit, else "{path}: {reason}".
core::Result<void, std::string> check_mix_file_path(const MixLength& length = {});

}  // namespace qv7::sound
