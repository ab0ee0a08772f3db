#include "sound/mix_file_path.h"

#include <optional>

#include "core/env.h"
#include "core/output_path.h"
#include "sound/mix_file.h"

namespace qv7::sound {

core::Result<void, std::string> check_mix_file_path(const MixLength& length) {
  const std::optional<std::string> path = core::env_text(kAudioOutSwitch);
  if (!path || path->empty()) return {};
  QV7_TRY_VOID(check_mix_length(*path, length));
  return core::check_output_file(*path);
}

}  // namespace qv7::sound
