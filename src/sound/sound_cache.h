#pragma once
// The decoded sounds, kept so that a sound is decoded once however often
// it plays: by SoundRef, bounded by the bytes of their samples (the least
// recently played leaves first). A sound that fails to decode is kept as a
// failure, so it is not tried again. Each entry holds the OpenAL buffers
// made from it, mono for sounds placed in space and stereo for sounds heard
// at the listener; a playing source keeps its buffer alive after its entry
// leaves.
//
// Make the player's context current before any call: buffers are made and
// deleted on it.

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "audio/wav_read.h"
#include "core/result.h"
#include "world/lib/audio_state.h"

namespace qv7::sound {

// An OpenAL buffer, deleted when the last holder lets it go.
class SoundBuffer {
 public:
  SoundBuffer(std::uint32_t id, std::uint64_t frames, std::uint32_t sample_rate)
      : id_(id), frames_(frames), sample_rate_(sample_rate) {}
  ~SoundBuffer();
  SoundBuffer(const SoundBuffer&) = delete;
  SoundBuffer& operator=(const SoundBuffer&) = delete;
  std::uint32_t id() const { return id_; }
  std::uint64_t frames() const { return frames_; }
  std::uint32_t sample_rate() const { return sample_rate_; }

 private:
  std::uint32_t id_;
  std::uint64_t frames_;
  std::uint32_t sample_rate_;
};
using SharedSoundBuffer = std::shared_ptr<const SoundBuffer>;

enum class BufferLayout { Mono, Stereo };

// The decoded samples of a sound, or why it has none.
using DecodeSound = std::function<core::Result<audio::PcmSound, std::string>(const world::SoundRef&)>;

// 32 MiB: a minute of 48 kHz stereo and its mono buffer, or several
// minutes of the 22 kHz mono sounds a game's effects mostly are.
inline constexpr std::uint64_t kDecodedCacheBytes = std::uint64_t{32} << 20;

class SoundCache {
 public:
  explicit SoundCache(std::uint64_t byte_bound = kDecodedCacheBytes) : byte_bound_(byte_bound) {}

  // The sound's buffer in that layout: decoded by `decode` on its first
  // use only. The error text of a failed decode, each later call included.
  core::Result<SharedSoundBuffer, std::string> buffer(const world::SoundRef& sound, BufferLayout layout,
                                                      const DecodeSound& decode);

  std::uint64_t decodes() const { return decodes_; }
  std::uint64_t bytes() const { return bytes_; }
  std::size_t size() const { return entries_.size(); }
  // Drops every entry (buffers that play live on with their sources).
  void clear();

 private:
  struct Entry {
    std::optional<audio::PcmSound> pcm;
    std::string error;
    SharedSoundBuffer mono, stereo;
    std::uint64_t bytes = 0;
    std::list<world::SoundRef>::iterator recency;
  };
  void evict_to(std::uint64_t bound, const world::SoundRef& keep);

  std::uint64_t byte_bound_;
  std::uint64_t bytes_ = 0;
  std::uint64_t decodes_ = 0;
  std::list<world::SoundRef> recency_;  // most recent first
  std::unordered_map<world::SoundRef, Entry, world::SoundRefHash> entries_;
};

}  // namespace qv7::sound
