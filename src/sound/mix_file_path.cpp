/*
 * Checks a command's output files, the mix among them, as its run starts. The path comes from one
 * lookup that treats an unset switch and an empty one alike, so with neither is there a mix to
 * check or to list.
 */
#include "sound/mix_file_path.h"

#include <utility>

#include "core/env.h"
#include "sound/mix_file.h"

namespace qv7::sound {

core::Result<void, std::string> check_mix_file_path(const MixLength& length) {
  const std::optional<core::NamedOutput> output = mix_file_output();
  if (!output) return {};
  QV7_TRY_VOID(check_mix_length(output->path, length));
  return core::check_output_file(output->path);
}

std::optional<core::NamedOutput> mix_file_output() {
  std::optional<std::string> path = core::env_text(kAudioOutSwitch);
  if (!path || path->empty()) return std::nullopt;
  return core::NamedOutput{std::string(kAudioOutSwitch), std::move(*path)};
}

core::Result<std::vector<core::NamedOutput>, std::string> check_outputs_and_mix(
    std::vector<core::NamedOutput> outputs, const MixLength& length) {
  for (const core::NamedOutput& output : outputs) QV7_TRY_VOID(core::check_output_file(output.path));
  QV7_TRY_VOID(check_mix_file_path(length));
  // Added before the distinctness check, so a mix sharing its path with one of the command's own
  // outputs is caught.
  if (std::optional<core::NamedOutput> mix = mix_file_output()) outputs.push_back(std::move(*mix));
  QV7_TRY_VOID(core::check_distinct_outputs(outputs));
  return outputs;
}

}  // namespace qv7::sound
