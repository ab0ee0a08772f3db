#pragma once
// The two outputs the sound player mixes into, both OpenAL Soft devices
// with one context each: the default output device (what a player hears),
// and the loopback device, which mixes only when asked and hands the
// samples back (what files and tests hear).
//
// The loopback mix is 48 kHz, stereo, signed 16-bit, and gives the same
// bytes on every run: before OpenAL Soft first starts in the process, its
// settings are pinned (openal_settings.h): no dithering (its noise would
// sound in silence), no output limiter, no HRTF.

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "core/result.h"

namespace qv7::sound {

inline constexpr std::uint32_t kMixRate = 48000;
inline constexpr std::uint32_t kMixChannels = 2;

class OutputDevice;
struct OutputDeviceClose {
  void operator()(OutputDevice* device) const;
};
using OutputDeviceHandle = std::unique_ptr<OutputDevice, OutputDeviceClose>;

// The loopback device. Errors: "no loopback device" when OpenAL Soft lacks
// the extension or refuses the format.
core::Result<OutputDeviceHandle, std::string> open_loopback_device();

// The system's default output device; on failure, the reason the run is
// silent ("no sound device", or OpenAL's own "no output" device, which
// plays to nothing).
core::Result<OutputDeviceHandle, std::string> open_default_device();

// Makes the device's context the current one: every AL call after it acts
// on this device's sources and buffers.
void make_current(OutputDevice& device);
bool is_loopback(const OutputDevice& device);

// Mixes `frames` frames of the loopback device into `out` (2 samples a
// frame, left first). Does nothing on another device.
void render_frames(OutputDevice& device, std::span<std::int16_t> out, std::uint32_t frames);

// Stops and restarts the device's mixing (a default device goes quiet
// without losing its sources' places). Nothing on the loopback device,
// which only mixes when asked.
void pause_device(OutputDevice& device);
void resume_device(OutputDevice& device);

}  // namespace qv7::sound
