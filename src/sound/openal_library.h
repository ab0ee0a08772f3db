#pragma once
// OpenAL Soft, opened on first use rather than linked: the runner starts
// for every command, and loading the library with the sound back ends it
// pulls in at start-up cost more than many of its commands take. Only the
// sound player's sources include this header.

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

namespace qv7::sound {

#define QV7_OPENAL_FUNCTIONS(X)                              \
  X(alcIsExtensionPresent, LPALCISEXTENSIONPRESENT)          \
  X(alcGetProcAddress, LPALCGETPROCADDRESS)                  \
  X(alcOpenDevice, LPALCOPENDEVICE)                          \
  X(alcCloseDevice, LPALCCLOSEDEVICE)                        \
  X(alcCreateContext, LPALCCREATECONTEXT)                    \
  X(alcDestroyContext, LPALCDESTROYCONTEXT)                  \
  X(alcMakeContextCurrent, LPALCMAKECONTEXTCURRENT)          \
  X(alcGetCurrentContext, LPALCGETCURRENTCONTEXT)            \
  X(alcGetString, LPALCGETSTRING)                            \
  X(alDopplerFactor, LPALDOPPLERFACTOR)                      \
  X(alDistanceModel, LPALDISTANCEMODEL)                      \
  X(alGetError, LPALGETERROR)                                \
  X(alGenBuffers, LPALGENBUFFERS)                            \
  X(alDeleteBuffers, LPALDELETEBUFFERS)                      \
  X(alBufferData, LPALBUFFERDATA)                            \
  X(alGenSources, LPALGENSOURCES)                            \
  X(alDeleteSources, LPALDELETESOURCES)                      \
  X(alSourcei, LPALSOURCEI)                                  \
  X(alSourcef, LPALSOURCEF)                                  \
  X(alSource3f, LPALSOURCE3F)                                \
  X(alSourcePlay, LPALSOURCEPLAY)                            \
  X(alSourceStop, LPALSOURCESTOP)                            \
  X(alSourcePause, LPALSOURCEPAUSE)                          \
  X(alGetSourcei, LPALGETSOURCEI)

struct OpenalLibrary {
#define QV7_OPENAL_POINTER(name, type) type name = nullptr;
  QV7_OPENAL_FUNCTIONS(QV7_OPENAL_POINTER)
#undef QV7_OPENAL_POINTER
};

// The library with every function found; null when it is not installed or
// lacks one. Loaded once per process.
const OpenalLibrary* find_openal();
// The loaded library, for code that runs only once a device is open.
const OpenalLibrary& oal();

}  // namespace qv7::sound
