#include "sound/mix_file.h"

#include <utility>

#include <fmt/format.h>

#include "audio/wav.h"
#include "core/env.h"
#include "core/file_io.h"
#include "script/vm.h"
#include "world/lib/play_camera.h"

namespace qv7::sound {

std::optional<MixFileRun> MixFileRun::from_env(std::ostream& err) {
  std::optional<std::string> path = core::env_text(kAudioOutSwitch);
  if (!path || path->empty()) return std::nullopt;
  // The runner's own report drains the queue after the loop: the mix reads
  // the commands and leaves them where they are.
  core::Result<SoundPlayer, std::string> player = SoundPlayer::open_loopback({.intake = EventIntake::Follow});
  if (!player.ok()) {
    err << fmt::format("sound: no mix written ({})\n", player.error());
    return std::nullopt;
  }
  return MixFileRun(std::move(*path), std::move(player).value());
}

MixFileRun::MixFileRun(std::string path, SoundPlayer player) : path_(std::move(path)), player_(std::move(player)) {}

void MixFileRun::after_tick(script::Vm& vm, std::ostream& err) {
  std::ostream nowhere(nullptr);
  // Asking the game for its view runs script; those statements are the
  // listener's, not the level's, and the run's summary counts without them.
  const std::uint64_t statements = vm.statements_executed;
  const core::Result<core::Camera, std::string> camera = world::choose_play_camera(vm, nowhere);
  vm.statements_executed = statements;
  player_.update(vm, camera.ok() ? camera.value() : core::Camera{});
  for (const std::string& line : player_.take_log_lines()) err << line << '\n';
  const std::vector<std::int16_t> tick = player_.render_tick();
  samples_.insert(samples_.end(), tick.begin(), tick.end());
}

core::Result<void, std::string> MixFileRun::finish() {
  player_.close();
  const std::vector<std::uint8_t> bytes = mix_wav_bytes(samples_);
  const auto written = core::write_file_replacing(
      path_, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  if (!written.ok()) return core::Err(written.error().text());
  return {};
}

std::vector<std::uint8_t> mix_wav_bytes(const std::vector<std::int16_t>& samples) {
  return audio::write_wav(samples, static_cast<std::uint16_t>(kMixChannels), kMixRate);
}

}  // namespace qv7::sound
