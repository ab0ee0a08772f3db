/*
 * Commands are measured, checked against the script memory budget and appended to a bounded queue,
 * which a drain hands over whole while resetting its charge.
 */
#include "world/lib/audio_state.h"

#include <utility>

namespace qv7::world {
namespace {

// Capacity, not length, since that is what the strings reserve.
std::size_t text_bytes(const AudioEvent& event) {
  if (const auto* play = std::get_if<AudioEvent::Play>(&event.command)) {
    return play->sound.package.capacity() + play->who.capacity();
  }
  if (const auto* stop = std::get_if<AudioEvent::Stop>(&event.command)) {
    return stop->sound.package.capacity();
  }
  if (const auto* music = std::get_if<AudioEvent::Music>(&event.command)) {
    return music->song.capacity();
  }
  return 0;
}

}  // namespace

bool queue_audio_event(AudioState& audio, AudioEvent event) {
  const std::size_t bytes = sizeof(AudioEvent) + text_bytes(event);
  if (!script::script_memory_fits(bytes)) return false;
  // A full queue still answers true: false is kept for the budget, so callers can tell the two
  // apart.
  if (audio.events.size() >= kMaxAudioEvents) return true;
  audio.events_charge.count(static_cast<std::int64_t>(bytes));
  audio.events.push_back(std::move(event));
  return true;
}

std::vector<AudioEvent> take_audio_events(AudioState& audio) {
  audio.events_charge.settle(0);
  return std::exchange(audio.events, {});
}

}  // namespace qv7::world
