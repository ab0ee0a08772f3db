/*
 * Opens an OpenAL device, either a loopback one whose frames the caller pulls or the system's
 * default one, and sets up its context. Both ways look for the library first, hold the pinned
 * settings while opening, and end in with_context(). The handle owns a half-made device as well,
 * so an early return closes whatever was opened. Only a loopback device has a render function, and
 * the later calls tell the two kinds apart by it.
 */
#include "sound/output_device.h"

#include "sound/openal_library.h"

#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

#include "sound/openal_settings.h"

namespace qv7::sound {

class OutputDevice {
 public:
  ALCdevice* device = nullptr;
  ALCcontext* context = nullptr;
  LPALCRENDERSAMPLESSOFT render = nullptr;  // the loopback device's only
  // Both stay null where the device lacks the pause extension, and pausing then does nothing.
  LPALCDEVICEPAUSESOFT pause = nullptr;
  LPALCDEVICERESUMESOFT resume = nullptr;
};

// Takes things down in reverse order: the context stops being current before it is destroyed, and
// the device closes only once its context is gone. Either may be null after a failed opening.
void OutputDeviceClose::operator()(OutputDevice* output) const {
  if (!output) return;
  if (output->context) {
    if (oal().alcGetCurrentContext() == output->context) oal().alcMakeContextCurrent(nullptr);
    oal().alcDestroyContext(output->context);
  }
  if (output->device) oal().alcCloseDevice(output->device);
  delete output;
}

namespace {

// OpenAL Soft's own name for the output that plays to nothing.
constexpr const char* kOpenalNoOutputName = "No Output";

// The sound back ends OpenAL Soft tries print their own failures (a system
// without a sound card gives a dozen lines of them) straight to the error
// stream, where the run's one "silent" line should stand alone: the error
// stream is sent to nowhere while the default device opens.
class QuietErrorStream {
 public:
  QuietErrorStream() {
    // Text buffered earlier is pushed out first, so it still reaches the real error stream.
    std::fflush(stderr);
    saved_ = ::dup(STDERR_FILENO);
    const int nowhere = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    // Redirected only when the old stream was saved, since it could not be put back otherwise.
    if (saved_ >= 0 && nowhere >= 0) ::dup2(nowhere, STDERR_FILENO);
    if (nowhere >= 0) ::close(nowhere);
  }
  ~QuietErrorStream() {
    // Whatever was buffered while silenced goes to nowhere too, before the real stream returns.
    std::fflush(stderr);
    if (saved_ < 0) return;
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
  }
  QuietErrorStream(const QuietErrorStream&) = delete;
  QuietErrorStream& operator=(const QuietErrorStream&) = delete;

 private:
  int saved_ = -1;
};

template <class Function>
Function device_function(ALCdevice* device, const char* name) {
  return reinterpret_cast<Function>(oal().alcGetProcAddress(device, name));
}

// Takes the device over: if no context can be made, the handle ends here and closes it.
core::Result<OutputDeviceHandle, std::string> with_context(OutputDeviceHandle output, const ALCint* attributes,
                                                         const char* failure) {
  output->context = oal().alcCreateContext(output->device, attributes);
  if (!output->context) return core::Err(std::string(failure));
  if (oal().alcIsExtensionPresent(output->device, "ALC_SOFT_pause_device")) {
    output->pause = device_function<LPALCDEVICEPAUSESOFT>(output->device, "alcDevicePauseSOFT");
    output->resume = device_function<LPALCDEVICERESUMESOFT>(output->device, "alcDeviceResumeSOFT");
  }
  // The two settings below act on the current context, so this one has to be current first.
  make_current(*output);
  // Positions are given relative to the listener and nothing moves with a
  // velocity, but a game's scripts may set none of that: no Doppler shift.
  oal().alDopplerFactor(0.0f);
  oal().alDistanceModel(AL_LINEAR_DISTANCE_CLAMPED);
  return output;
}

}  // namespace

core::Result<OutputDeviceHandle, std::string> open_loopback_device() {
  if (!find_openal()) return core::Err(std::string("no loopback device"));
  // Taken before the first alc call, as the library reads its settings then. Being declared before
  // the handle, it outlives it, so a device that fails is closed with the lock still held.
  const PinnedOpenalSettings settings;
  // The null device asks about the library itself, as no device exists yet.
  if (!oal().alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback")) return core::Err(std::string("no loopback device"));
  const auto open = device_function<LPALCLOOPBACKOPENDEVICESOFT>(nullptr, "alcLoopbackOpenDeviceSOFT");
  const auto render = device_function<LPALCRENDERSAMPLESSOFT>(nullptr, "alcRenderSamplesSOFT");
  if (!open || !render) return core::Err(std::string("no loopback device"));
  OutputDeviceHandle output(new OutputDevice);
  output->device = open(nullptr);
  if (!output->device) return core::Err(std::string("no loopback device"));
  output->render = render;
  // Pairs of name and value, ended by a zero. Rate, stereo and 16-bit type must match the
  // interleaved samples that render_frames() hands out.
  const ALCint attributes[] = {ALC_FREQUENCY,         static_cast<ALCint>(kMixRate),
                               ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT,
                               ALC_FORMAT_TYPE_SOFT,  ALC_SHORT_SOFT,
                               ALC_HRTF_SOFT,         ALC_FALSE,
                               ALC_OUTPUT_LIMITER_SOFT, ALC_FALSE,
                               0};
  return with_context(std::move(output), attributes, "no loopback device");
}

core::Result<OutputDeviceHandle, std::string> open_default_device() {
  if (!find_openal()) return core::Err(std::string("no sound device"));
  const PinnedOpenalSettings settings;
  OutputDeviceHandle output(new OutputDevice);
  {
    // Descriptor 2 belongs to the whole process, so this block is kept to the one call that
    // prints.
    const QuietErrorStream quiet;
    output->device = oal().alcOpenDevice(nullptr);
  }
  if (!output->device) return core::Err(std::string("no sound device"));
  const ALCchar* name = oal().alcGetString(output->device, ALC_DEVICE_SPECIFIER);
  // An output that plays to nothing counts as no device; returning closes it.
  if (name && std::strcmp(name, kOpenalNoOutputName) == 0) return core::Err(std::string("no sound device"));
  return with_context(std::move(output), nullptr, "no sound device");
}

// The current context is shared by the process, so al calls meant for one output need it set
// first.
void make_current(OutputDevice& output) {
  if (oal().alcGetCurrentContext() != output.context) oal().alcMakeContextCurrent(output.context);
}

bool is_loopback(const OutputDevice& output) { return output.render != nullptr; }

void render_frames(OutputDevice& output, std::span<std::int16_t> out, std::uint32_t frames) {
  // 800 stereo frames need room for 1600 samples; a shorter span is left untouched rather than
  // overrun.
  if (!output.render || out.size() < std::size_t{frames} * kMixChannels) return;
  output.render(output.device, out.data(), static_cast<ALCsizei>(frames));
}

void pause_device(OutputDevice& output) {
  // A loopback device advances only when frames are rendered, so it has nothing to pause.
  if (output.pause && !output.render) output.pause(output.device);
}

void resume_device(OutputDevice& output) {
  if (output.resume && !output.render) output.resume(output.device);
}

}  // namespace qv7::sound
