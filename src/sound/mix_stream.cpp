/*
 * Turns ticks of 16-bit samples into a WAV file: open() writes a first header, add_tick() gathers
 * bytes in a buffer that flush() hands to the file, and finish() pads or corrects the sizes and
 * commits. Lengths are counted in single samples, so a stereo tick of 800 frames is 1600 samples
 * or 3200 bytes. The first write error is kept in failed_, which stops further writing until
 * finish() reports it.
 */
#include "sound/mix_stream.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include <fmt/format.h>

namespace qv7::sound {
namespace {

// About twenty ticks of the mix are held before a write.
constexpr std::size_t kMixBufferBytes = 64 * 1024;

std::string_view as_text(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

std::uint64_t mix_limit(const MixLength& length) { return std::min(length.limit, kMaxMixTicks); }

audio::WavHeader mix_header(std::uint64_t samples) {
  // Every caller keeps to the limit, whose bytes fit the 32-bit sizes.
  return audio::wav_header(static_cast<std::uint16_t>(kMixChannels), kMixRate,
                           static_cast<std::uint32_t>(samples * 2));
}

}  // namespace

core::Result<void, std::string> check_mix_length(const std::string& path, const MixLength& length) {
  const std::uint64_t limit = mix_limit(length);
  if (length.planned && *length.planned > limit) {
    return core::Err(fmt::format("{}: a mix of {} ticks does not fit a WAV file (at most {} ticks)", path,
                                 *length.planned, limit));
  }
  return {};
}

core::Result<MixStream, std::string> MixStream::open(const std::string& path, const MixLength& length) {
  QV7_TRY_VOID(check_mix_length(path, length));
  core::Result<core::OutputFile, core::FileError> opened = core::OutputFile::open(path);
  if (!opened.ok()) return core::Err(opened.error().text());
  MixStream stream(path, std::move(opened).value(), length, mix_limit(length));
  const audio::WavHeader header = mix_header(stream.declared_);
  if (auto written = stream.file_.write(as_text(header)); !written.ok()) return core::Err(written.error().text());
  return stream;
}

// With a plan of 100 ticks declared_ is 160000 samples; a device is capped there, a regular file
// only at the limit. The later members are worked out from file_ and declared_, so their order in
// the class matters.
MixStream::MixStream(std::string path, core::OutputFile file, const MixLength& length, std::uint64_t limit)
    : path_(std::move(path)),
      file_(std::move(file)),
      declared_(length.planned.value_or(limit) * kSamplesPerTick),
      // A file that is written over gets its real sizes at the end; a device
      // or FIFO keeps the ones written first, and its data keeps to them.
      capacity_(file_.rewritable() ? limit * kSamplesPerTick : declared_),
      padded_(!file_.rewritable() && length.planned.has_value()),
      at_limit_(capacity_ == limit * kSamplesPerTick) {
  // Leaves room for one tick on top of a buffer just short of the threshold: at 3200 bytes a tick,
  // the 21st makes 67200 bytes, passes 65536 and sets off the write.
  buffer_.reserve(kMixBufferBytes + kMixBytesPerTick);
}

void MixStream::add_tick(std::span<const std::int16_t> samples, std::ostream& err) {
  // samples_ never passes capacity_, because each tick is cut to the room left, so this cannot
  // wrap below zero.
  const std::uint64_t room = capacity_ - samples_;
  if (samples.size() > room) {
    if (!warned_) {
      warned_ = true;
      const std::uint64_t ticks = capacity_ / kSamplesPerTick;
      err << (at_limit_ ? fmt::format("warning: {}: the mix stops at {} ticks, the most a WAV file holds\n", path_,
                                      ticks)
                        : fmt::format("warning: {}: the mix stops at {} ticks, the length its header gives\n",
                                      path_, ticks));
    }
    samples = samples.first(static_cast<std::size_t>(room));
  }
  // Counted even after a failed write, so the limit and its warning still come at the same tick.
  samples_ += samples.size();
  if (failed_) return;
  audio::append_pcm16(buffer_, samples);
  if (buffer_.size() >= kMixBufferBytes) flush();
}

void MixStream::flush() {
  if (failed_ || buffer_.empty()) return;
  if (auto written = file_.write(as_text(buffer_)); !written.ok()) failed_ = std::move(written).error();
  buffer_.clear();
}

core::Result<void, std::string> MixStream::finish() {
  // A planned device or FIFO gets the silence that its header still owes.
  while (padded_ && !failed_ && samples_ < declared_) {
    // Half the buffer size in samples is 65536 bytes, so long padding goes out in pieces. A plan
    // of 100 ticks ended after 90 owes 16000 samples, done in one pass.
    const std::uint64_t silent = std::min<std::uint64_t>(declared_ - samples_, kMixBufferBytes / 2);
    buffer_.resize(buffer_.size() + static_cast<std::size_t>(silent) * 2, 0);
    samples_ += silent;
    flush();
  }
  flush();
  if (failed_) return core::Err(failed_->text());
  if (file_.rewritable()) {
    const audio::WavHeader header = mix_header(samples_);
    if (auto sized = file_.write_at(0, as_text(header)); !sized.ok()) return core::Err(sized.error().text());
  }
  // Reached only when the data and the sizes are written; an earlier error returns without
  // committing.
  if (auto committed = file_.commit(); !committed.ok()) return core::Err(committed.error().text());
  return {};
}

}  // namespace qv7::sound
