#pragma once
// The QV7_AUDIO_OUT file is opened once the level has loaded and written
// as the run goes: its path and the length the run plans are checked as
// the run starts, so that a long run is not lost to a folder that is not
// there (core/output_path.h) or ends with a file that cannot hold it.

#include <optional>
#include <string>
#include <vector>

#include "core/output_path.h"
#include "core/result.h"
#include "sound/mix_stream.h"

namespace qv7::sound {

// Nothing to check when the switch is unset or empty (no file is written).
// Errors: "{path}: a mix of {n} ticks does not fit a WAV file (at most
// {limit} ticks)" for a plan past the limit, else "{path}: {reason}".
core::Result<void, std::string> check_mix_file_path(const MixLength& length = {});

// The file as one of the command's outputs, for the check that no two of
// them are one file (core::check_distinct_outputs); none when no file is
// written.
std::optional<core::NamedOutput> mix_file_output();

// A command's own outputs and its mix, checked before its run: each output
// (core::check_output_file), then the mix for `length`
// (check_mix_file_path), then that no two of them are one file
// (core::check_distinct_outputs). The first failure is the error; else the
// outputs with the mix after them, for the check against the game's files
// once the game folder is open (package/game_files.h).
core::Result<std::vector<core::NamedOutput>, std::string> check_outputs_and_mix(
    std::vector<core::NamedOutput> outputs, const MixLength& length = {});

}  // namespace qv7::sound
