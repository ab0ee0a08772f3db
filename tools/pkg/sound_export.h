#pragma once
// qv7-pkg sounds: statistics of a package's sounds per stored format, the
// Bink sounds decoded with their quality figures, and optionally every sound
// written out (Bink as 16-bit PCM WAV, anything else as stored).

#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "pkg/table_reports.h"

namespace qv7::pkg {

// Names of sounds to decode and write must hold this text (ASCII case
// ignored); statistics count every sound regardless.
inline constexpr std::string_view kSoundFilterSwitch = "QV7_SOUND_FILTER";

// The extension of a stored sound of this format: the format text when it is
// 1 to 16 ASCII letters or digits, otherwise "bin".
std::string stored_sound_extension(std::string_view format);

// `err` names the other packages that cannot be loaded.
CommandResult cmd_sounds(const std::string& game_folder, const std::string& package_name,
                         const std::optional<std::string>& out_folder, std::ostream& out,
                         std::ostream& err);

}  // namespace qv7::pkg
