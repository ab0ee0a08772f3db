/*
 * Turns a sound reference into an OpenAL buffer, decoding on a miss and converting the samples to
 * the layout asked for. An entry keeps its decoded samples beside its buffers, so asking later for
 * the other layout converts again without a second decode. The map, the recency list and the byte
 * total change together: an entry has one list node, and the total is the sum of the entries'
 * sizes.
 */
#include "sound/sound_cache.h"

#include "sound/openal_library.h"

#include <climits>
#include <utility>
#include <vector>

namespace qv7::sound {
namespace {

constexpr std::uint64_t kBytesPerSample = 2;
// What a remembered failure counts against the bound: every name a script
// plays stays bounded, failing ones too.
constexpr std::uint64_t kFailedEntryBytes = 64;

std::vector<std::int16_t> samples_in_layout(const audio::PcmSound& pcm, BufferLayout layout) {
  const std::size_t frames = pcm.samples.size() / pcm.channels;
  std::vector<std::int16_t> out;
  if (layout == BufferLayout::Mono) {
    if (pcm.channels == 1) return pcm.samples;
    out.reserve(frames);
    for (std::size_t i = 0; i < frames; ++i) {
      // The sum is taken as int, so two loud samples cannot overflow: 30000 and 30000 add to 60000
      // and give 30000.
      const int sum = pcm.samples[2 * i] + pcm.samples[2 * i + 1];
      out.push_back(static_cast<std::int16_t>(sum / 2));
    }
    return out;
  }
  if (pcm.channels == 2) return pcm.samples;
  out.reserve(frames * 2);
  for (std::size_t i = 0; i < frames; ++i) {
    out.push_back(pcm.samples[i]);
    out.push_back(pcm.samples[i]);
  }
  return out;
}

core::Result<SharedSoundBuffer, std::string> make_buffer(const audio::PcmSound& pcm, BufferLayout layout) {
  const std::vector<std::int16_t> samples = samples_in_layout(pcm, layout);
  const std::uint64_t bytes = samples.size() * kBytesPerSample;
  // OpenAL takes size and rate as signed 32-bit values, so both are checked before the casts
  // below.
  if (bytes > static_cast<std::uint64_t>(INT_MAX)) return core::Err(std::string("sound too long"));
  if (pcm.sample_rate > static_cast<std::uint32_t>(INT_MAX)) return core::Err(std::string("sound rate too high"));
  ALuint id = 0;
  // Clears an error left by an earlier call, so that the check below sees only this one.
  oal().alGetError();
  oal().alGenBuffers(1, &id);
  if (oal().alGetError() != AL_NO_ERROR) return core::Err(std::string("no sound buffer left"));
  const ALenum format = layout == BufferLayout::Mono ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
  oal().alBufferData(id, format, samples.data(), static_cast<ALsizei>(bytes), static_cast<ALsizei>(pcm.sample_rate));
  if (oal().alGetError() != AL_NO_ERROR) {
    // No SoundBuffer owns the id yet, so it has to be deleted by hand here.
    oal().alDeleteBuffers(1, &id);
    return core::Err(std::string("sound data refused"));
  }
  const std::uint64_t frames = layout == BufferLayout::Mono ? samples.size() : samples.size() / 2;
  return SharedSoundBuffer(std::make_shared<const SoundBuffer>(id, frames, pcm.sample_rate));
}

}  // namespace

SoundBuffer::~SoundBuffer() {
  const ALuint id = id_;
  oal().alDeleteBuffers(1, &id);
}

core::Result<SharedSoundBuffer, std::string> SoundCache::buffer(const world::SoundRef& sound, BufferLayout layout,
                                                                const DecodeSound& decode) {
  auto found = entries_.find(sound);
  if (found == entries_.end()) {
    Entry entry;
    ++decodes_;
    core::Result<audio::PcmSound, std::string> decoded = decode(sound);
    if (decoded.ok() && !decoded.value().samples.empty()) {
      entry.pcm = std::move(decoded).value();
      entry.bytes = entry.pcm->samples.size() * kBytesPerSample;
    } else {
      entry.error = decoded.ok() ? std::string("no samples") : decoded.error();
      entry.bytes = kFailedEntryBytes;
    }
    recency_.push_front(sound);
    entry.recency = recency_.begin();
    bytes_ += entry.bytes;
    found = entries_.emplace(sound, std::move(entry)).first;
  } else {
    // Splicing moves the node itself, so the iterator stored in the entry stays valid.
    recency_.splice(recency_.begin(), recency_, found->second.recency);
  }
  Entry& entry = found->second;
  if (!entry.pcm) return core::Err(entry.error);
  SharedSoundBuffer& slot = layout == BufferLayout::Mono ? entry.mono : entry.stereo;
  if (!slot) {
    QV7_TRY(slot, make_buffer(*entry.pcm, layout));
    // Buffers count on top of the decoded samples: one second of 48 kHz stereo is 192000 bytes,
    // and its mono buffer adds 96000.
    const std::uint64_t added = slot->frames() * (layout == BufferLayout::Mono ? 1 : 2) * kBytesPerSample;
    entry.bytes += added;
    bytes_ += added;
  }
  SharedSoundBuffer kept = slot;
  evict_to(byte_bound_, sound);
  return kept;
}

// Drops entries from the least recent end. The sound just asked for is at the front, so reaching
// it means that it is alone, and it stays even when larger than the bound.
void SoundCache::evict_to(std::uint64_t bound, const world::SoundRef& keep) {
  while (bytes_ > bound && !recency_.empty() && !(recency_.back() == keep)) {
    const auto gone = entries_.find(recency_.back());
    bytes_ -= gone->second.bytes;
    entries_.erase(gone);
    recency_.pop_back();
  }
}

void SoundCache::clear() {
  entries_.clear();
  recency_.clear();
  bytes_ = 0;
}

}  // namespace qv7::sound
