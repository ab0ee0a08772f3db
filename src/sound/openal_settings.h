#pragma once
// OpenAL Soft reads its settings once, from its configuration files, when a
// process first calls it. Some of its defaults make a mix differ from run
// to run or from the mix the rules give (dithering adds noise of one step
// to every sample, silence included), and a user's file may turn on HRTF or
// another resampler. So the player points the library at a file of its own
// (ALSOFT_CONF, the last file OpenAL Soft reads, overriding the others):
//
//   [general]
//   dither = false
//   output-limiter = false
//   hrtf = false
//   resampler = linear
//   stereo-mode = speakers
//   volume-adjust = 0
//
// The variable is set as the process starts, before main, while it has a
// single thread: changing the environment while another thread may read it
// is undefined behaviour, and by the time a device opens, the GPU driver,
// the window system and the sound library itself have threads of their
// own. Nothing changes the environment after that.
//
// The file is a memory file (memfd), named /proc/self/fd/<n> for the
// library, which reads it in this process: it has no name in any folder,
// so nothing is left behind however the process ends, Ctrl-C, a kill or a
// crash included. Only where no memory file can be made or /proc is not
// there does it go into the temporary folder (qv7-openal-XXXXXX), removed
// once the first device has opened (the library has read it then) or,
// when no device opens, as the process ends; the variable is left naming
// it, since the library reads its files only once.
//
// The loopback context also asks for no HRTF and no output limiter through
// its attributes, which OpenAL Soft 1.19 takes.

namespace qv7::sound {

// Held around every device opening, one at a time; the first one's end
// removes a settings file in the temporary folder.
class PinnedOpenalSettings {
 public:
  PinnedOpenalSettings();
  ~PinnedOpenalSettings();
  PinnedOpenalSettings(const PinnedOpenalSettings&) = delete;
  PinnedOpenalSettings& operator=(const PinnedOpenalSettings&) = delete;
};

}  // namespace qv7::sound
