#pragma once
// OpenAL Soft reads its settings once, from its configuration files, when a
// process first calls it. Some of its defaults make a mix differ from run
// to run or from the mix the rules give (dithering adds noise of one step
// to every sample, silence included), and a user's file may turn on HRTF or
// another resampler. So before that first call the player points the
// library at a file of its own (ALSOFT_CONF, the last file OpenAL Soft
// reads, overriding the others) while the first device opens (the library
// reads its files then, not before), and afterwards puts the variable back
// as it was and removes the file:
//
//   [general]
//   dither = false
//   output-limiter = false
//   hrtf = false
//   resampler = linear
//   stereo-mode = speakers
//   volume-adjust = 0
//
// The loopback context also asks for no HRTF and no output limiter through
// its attributes, which OpenAL Soft 1.19 takes.

namespace qv7::sound {

// Held around every device opening; only the first in the process writes
// the file and sets the variable, and its end restores them.
class PinnedOpenalSettings {
 public:
  PinnedOpenalSettings();
  ~PinnedOpenalSettings();
  PinnedOpenalSettings(const PinnedOpenalSettings&) = delete;
  PinnedOpenalSettings& operator=(const PinnedOpenalSettings&) = delete;

 private:
  bool first_ = false;
};

}  // namespace qv7::sound
