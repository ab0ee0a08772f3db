#pragma once
// The files a run reads or writes for its game: its packages, the .ini and
// localisation files of its System folder, the settings file. An output of
// the run that is one of them, under its own path or through any link,
// would put an image or a sound in the game's place, so each program
// compares its outputs with them before it does any work. So would a new
// file beside one of them whose name differs from it only in letter case:
// the game finds its files ignoring case, and of two such names it takes
// one (for a package, the first in byte order, capitals first), which may
// be the new file.
//
//   core::GameFiles files;
//   files.add("the game's package", "g/Maps/Demo.unr");
//   files.check_outputs(outputs);
//   // "QV7_AUDIO_OUT g/Maps/Demo.unr and the game's package g/Maps/Demo.unr name one file"
//   // "the image g/Maps/DEMO.unr and the game's package g/Maps/Demo.unr differ only in
//   //  letter case, which the game ignores"

#include <filesystem>
#include <map>
#include <span>
#include <string>
#include <string_view>

#include "core/file_identity.h"
#include "core/game_config.h"
#include "core/output_path.h"
#include "core/result.h"

namespace qv7::core {

inline constexpr std::string_view kGameSettingsRole = "the game's settings file";
inline constexpr std::string_view kGameConfigurationRole = "the game's configuration file";
inline constexpr std::string_view kGameLocalisationRole = "the game's localisation file";

class GameFiles {
 public:
  // Looks at the file and its folder once, now; `role` is what the error
  // calls it. The file's place is its path as the run meets it: its folder
  // (whatever path leads to that) and its own name, not a link's target.
  // A file or a place added again under another path or role keeps its
  // first. A device, and a path that cannot be looked at, are left out of
  // the files (as file_identity); a folder that cannot be looked at, out
  // of the places.
  void add(std::string_view role, const std::filesystem::path& path);

  // The first output that is one of the files, or whose place is one of
  // theirs in another letter case, ends the check, naming the output
  // first: "the image o.png and the game's package g/System/Core.u name
  // one file", "the image g/System/CORE.u and the game's package
  // g/System/Core.u differ only in letter case, which the game ignores".
  // An output's place is that of the path its write makes or replaces,
  // after its links. A device is never one of them, nor in their place: it
  // is written straight through and no new file is made.
  Result<void, std::string> check_outputs(std::span<const NamedOutput> outputs) const;
  // The same for one output whose place is looked at already.
  Result<void, std::string> check_output(const NamedOutput& output, const OutputPlace& place) const;

 private:
  std::map<FileIdentity, NamedOutput> files_;
  std::map<FolderEntry, NamedOutput> places_;
};

// The configuration files of the game's System folder (config.system_dir):
// the settings file the run writes when a setting changes, whether or not
// it is there yet; every other .ini file of the folder; and the
// localisation files, <name>.<language> for each language a lookup tries
// (localisation_languages).
void add_config_files(GameFiles& files, const GameConfig& config);

}  // namespace qv7::core
