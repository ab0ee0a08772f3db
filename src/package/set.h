#pragma once
// PackageSet: the package files of one installed game, indexed by name with
// the chosen localisation, loaded once each and kept for the run; and the
// questions that cross package boundaries: which export an import means, and
// the chain of class names from a class down to "Object".
//
//   PResult<PackageSet> set = open_game("/games/thing");
//   PResult<SharedPackage> core = package_set_load(*set, "Core");
//   ClassChain chain = class_chain(*set, "Engine", "Actor", nullptr);

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/keyed_hash.h"
#include "package/package.h"

namespace qv7::package {

// A class name, then its parent's, and so on up to "Object" when the data
// reaches it. Shared between the set's cache and every caller.
using ClassChain = std::shared_ptr<const std::vector<std::string>>;

// The folders of a game that hold package files (compared ignoring case).
inline constexpr std::string_view kPackageFolders[] = {
    "maps", "music", "system", "sounds", "textures", "animations", "staticmeshes"};
// Package file extensions (compared ignoring case).
inline constexpr std::string_view kPackageExtensions[] = {"u",   "unr", "utx", "usx",
                                                          "ukx", "uax", "umx"};
// The stem whose localised file names the set's language when it is not
// available in the chosen language.
inline constexpr std::string_view kDialogStem = "alldialog";
inline constexpr std::string_view kInternationalLanguage = "int";

// Told of a package file of the set that could not be loaded, once: the
// set keeps the failure, and the file is not read again.
using LoadFailureSink =
    std::function<void(const std::filesystem::path& file, const PackageError& error)>;

// Who tells the user that a package file could not be loaded.
enum class LoadFailureReport {
  // The set's sink: a package reached through references, which is skipped.
  sink,
  // The caller, which ends its command with the error or lists it itself: a
  // package the command line names, a walk over the folder's files.
  caller,
};

// Everything runs on one thread: the caches are plain maps, and no reference
// into them is held across a load or a recursive lookup. Their keys are file
// and package names, so they hash with the keyed hash and their order
// changes from run to run.
struct PackageSet {
  std::filesystem::path root;
  std::string language;  // the localisation code settled on
  // Lower-cased file stem to file path; fixed once the set is open.
  core::KeyedTextMap<std::filesystem::path> files;
  // Every package file the scan found, in the order it found them: those
  // of the index, and those it passes over (another language's, a second
  // file of one stem). Only the index's are read; all are the game's.
  std::vector<std::filesystem::path> scanned_files;
  // The package folders the scan listed, in its order, those without a
  // package file among them.
  std::vector<std::filesystem::path> scanned_folders;
  // Lower-cased package name to the loaded package.
  core::KeyedTextMap<SharedPackage> package_cache;
  // Lower-cased package name to the error its file gave.
  core::KeyedTextMap<PackageError> failed_loads;
  // "package.class", lower-cased, to its chain.
  core::KeyedTextMap<ClassChain> class_chains;
  // Hears of each failed load the caller leaves to it; may be empty.
  LoadFailureSink load_failure_sink;
};

// How the scan takes a file of a package folder: by its stem, ASCII
// lower-cased, which is the name the package is looked up by whatever its
// folder and extension, and the language code of a localised extension
// ("det" of "det_utx"; empty for a plain one).
struct PackageFileName {
  std::string stem;
  std::string language;
};
// None for a file the scan passes over (another extension, no stem).
std::optional<PackageFileName> package_file_name(std::string_view file_name);

// Opens the game folder with the language `core::choose_language` picks.
PResult<PackageSet> open_game(const std::filesystem::path& game_folder);

// Scans the game folder's package folders. `language` is the preferred
// localisation code, if any.
PResult<PackageSet> package_set_open(const std::filesystem::path& game_folder,
                                     std::optional<std::string_view> language);

// The package of that name (ASCII case ignored), read on first use. A file
// that cannot be loaded gives its error to this and every later call without
// being read again; the first call tells the set's sink of it, unless
// `report` leaves that to the caller. A name without a file is no failed load.
PResult<SharedPackage> package_set_load(PackageSet& set, std::string_view name,
                                        LoadFailureReport report = LoadFailureReport::sink);

// Forgets every loaded package and every failed load; later loads read the
// files again.
void package_set_clear_cache(PackageSet& set);

// One step of a walk over every package of a folder: held while the walk
// works on the named package, it lets that package go afterwards unless it
// was loaded already (by an earlier package's class chains). What the
// package's own class chains pull in (the script packages, in practice)
// stays loaded for the rest of the walk, as reading those again for every
// package would cost most of the walk.
class PackageVisit {
 public:
  PackageVisit(PackageSet& set, std::string_view name);
  ~PackageVisit();
  PackageVisit(const PackageVisit&) = delete;
  PackageVisit& operator=(const PackageVisit&) = delete;

 private:
  PackageSet& set_;
  std::string key_;
  bool loaded_before_;
};

// Every indexed file path, sorted component by component by bytes.
std::vector<std::filesystem::path> package_list(const PackageSet& set);

// The chain of the class `class_name` of package `package_name`. `at_hand`
// is used instead of loading when its name is `package_name`.
ClassChain class_chain(PackageSet& set, std::string_view package_name,
                       std::string_view class_name, const Package* at_hand);

// The chain of an export's class. `export_index` must be below the export
// count.
ClassChain class_of_export(PackageSet& set, const Package& package, std::size_t export_index);

// The export an object reference of `package` means, in whichever package
// defines it.
std::optional<std::pair<SharedPackage, std::size_t>> resolve_package_ref(
    PackageSet& set, const SharedPackage& package, ObjRef ref);

// The built-in parent of a class that the engine defines natively.
std::optional<std::string_view> native_kind(std::string_view class_name);

}  // namespace qv7::package
