#include "sound/mix_file.h"

#include <utility>

#include <fmt/format.h>

#include "core/env.h"
#include "script/vm.h"
#include "world/lib/play_camera.h"

namespace qv7::sound {

std::optional<MixFileRun> MixFileRun::from_env(std::ostream& err, const MixLength& length) {
  std::optional<std::string> path = core::env_text(kAudioOutSwitch);
  if (!path || path->empty()) return std::nullopt;
  // The runner's own report drains the queue after the loop: the mix reads
  // the commands and leaves them where they are.
  core::Result<SoundPlayer, std::string> player = SoundPlayer::open_loopback({.intake = EventIntake::Follow});
  if (!player.ok()) {
    err << fmt::format("sound: no mix written ({})\n", player.error());
    return std::nullopt;
  }
  return MixFileRun(*path, std::move(player).value(), length);
}

MixFileRun::MixFileRun(const std::string& path, SoundPlayer player, const MixLength& length)
    : player_(std::move(player)), stream_(MixStream::open(path, length)) {}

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
  if (stream_.ok()) stream_->add_tick(tick, err);
}

core::Result<void, std::string> MixFileRun::finish() {
  player_.close();
  if (!stream_.ok()) return core::Err(stream_.error());
  return stream_->finish();
}

}  // namespace qv7::sound
