/*
 * Scans the package folders of a game into an index from file stem to path, reads packages from
 * that index on demand, and answers lookups that cross from one package into another. Opening
 * settles the index and the language first; later calls read that index and fill the set's caches.
 * Class chains and import lookups both go through the package loader, so they share its cached
 * packages and its remembered failures. A chain follows the super references stored in the class
 * exports and falls back on a built-in parent table where the data gives none.
 */
#include "package/set.h"

#include <algorithm>
#include <array>
#include <map>

#include "core/fatal.h"
#include "core/file_io.h"
#include "core/game_config.h"
#include "package/ascii.h"
#include "package/records.h"

namespace qv7::package {
namespace {

// One row of the built-in class tree. The parent keeps its display spelling because it is copied
// into class chains as it stands.
struct NativeParent {
  std::string_view name;  // lower-cased
  std::string_view parent;
};

// A new row needs a lower-case name whose length lies within the two limits below, or the lookup
// cannot match it. The rows must not form a loop, since the walk up the parents has no guard of
// its own. "object" has no row, and that ends the walk.
constexpr std::array<NativeParent, 52> kNativeParents = {{
    {"font", "Object"},         {"field", "Object"},         {"polys", "Object"},
    {"sound", "Object"},        {"music", "Object"},         {"linker", "Object"},
    {"package", "Object"},      {"metadata", "Object"},      {"primitive", "Object"},
    {"levelbase", "Object"},    {"textbuffer", "Object"},    {"linkerload", "Object"},
    {"linkersave", "Object"},   {"kmeshprops", "Object"},    {"meshinstance", "Object"},
    {"meshanimation", "Object"}, {"terrainsector", "Object"}, {"staticmeshinstance", "Object"},
    {"enum", "Field"},          {"const", "Field"},          {"struct", "Field"},
    {"property", "Field"},      {"state", "Struct"},         {"function", "Struct"},
    {"class", "State"},         {"byteproperty", "Property"}, {"intproperty", "Property"},
    {"boolproperty", "Property"}, {"floatproperty", "Property"}, {"nameproperty", "Property"},
    {"strproperty", "Property"}, {"stringproperty", "Property"}, {"objectproperty", "Property"},
    {"structproperty", "Property"}, {"arrayproperty", "Property"}, {"mapproperty", "Property"},
    {"pointerproperty", "Property"}, {"delegateproperty", "Property"},
    {"fixedarrayproperty", "Property"}, {"classproperty", "ObjectProperty"},
    {"mesh", "Primitive"},      {"model", "Primitive"},      {"staticmesh", "Primitive"},
    {"convexvolume", "Primitive"}, {"terrainprimitive", "Primitive"},
    {"projectorprimitive", "Primitive"}, {"fluidsurfaceprimitive", "Primitive"},
    {"lodmesh", "Mesh"},        {"vertmesh", "LodMesh"},     {"skeletalmesh", "LodMesh"},
    {"level", "LevelBase"},     {"pendinglevel", "LevelBase"},
}};

// The length of "font", "enum" and "mesh".
constexpr std::size_t kShortestNativeName = 4;
// The length of "fluidsurfaceprimitive".
constexpr std::size_t kLongestNativeName = 21;

// The spelling of built-in class names that no package defines.
constexpr std::array<std::string_view, 16> kCanonicalClassNames = {
    "Object", "Field", "TextBuffer", "Package", "Struct",         "Enum",
    "Const",  "Property", "State",   "Function", "Class",         "ObjectProperty",
    "Primitive", "LevelBase", "Mesh", "LodMesh"};
// A length in characters, not the number of names above: the longest of them, "ObjectProperty",
// has 14, so a name of 16 or more cannot match and skips the search.
constexpr std::size_t kCanonicalNameLimit = 16;

// Real chains are a dozen classes deep; a damaged package could chain
// thousands of exports, and each link is one recursive call.
constexpr std::size_t kMaxClassChainDepth = 256;

// An import's outer chain longer than this is taken for garbage.
constexpr std::size_t kMaxImportPathNames = 32;

// The position of the "_" in a localised extension such as "det_utx".
constexpr std::size_t kLanguageCodeLength = 3;

// Compares exactly, so the caller must pass the extension already lower-cased.
bool is_package_extension(std::string_view ext) {
  return std::find(std::begin(kPackageExtensions), std::end(kPackageExtensions), ext) !=
         std::end(kPackageExtensions);
}

bool is_package_folder(std::string_view name) {
  return std::any_of(std::begin(kPackageFolders), std::end(kPackageFolders),
                     [&](std::string_view folder) { return ascii_iequals(folder, name); });
}

// The folder's entries sorted by name, so the first file found for a stem is
// the same on every file system whatever order it lists in.
std::vector<core::DirEntry> sorted_listing(const std::vector<core::DirEntry>& entries) {
  std::vector<core::DirEntry> sorted = entries;
  std::sort(sorted.begin(), sorted.end(),
            [](const core::DirEntry& a, const core::DirEntry& b) { return a.name < b.name; });
  return sorted;
}

// The game folder's own entries; the error code says why it cannot be listed.
std::optional<std::vector<core::DirEntry>> list_root(const std::filesystem::path& folder,
                                                     std::error_code& ec) {
  // On failure `ec` keeps the reason, which the caller puts into its error.
  std::filesystem::directory_iterator it(folder, ec);
  if (ec) return std::nullopt;
  std::vector<core::DirEntry> entries;
  for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
    if (ec) break;  // the rest cannot be read: keep what was listed
    std::error_code type_ec;
    const bool is_dir = it->is_directory(type_ec);
    // An entry whose type cannot be read is left out, and the listing goes on.
    if (type_ec) continue;
    entries.push_back({it->path(), core::utf8_lossy(it->path().filename().string()), is_dir});
  }
  // Drops an error that cut the listing short, so a partial listing counts as success.
  ec.clear();
  return entries;
}

// What one pass over the package folders gathers before the language is settled. Plain and
// localised files stay apart because the choice of language depends on which codes turned up.
struct FolderScan {
  core::KeyedTextMap<std::filesystem::path> plain;
  // Language code (ordered by bytes) to stem to path.
  std::map<std::string, core::KeyedTextMap<std::filesystem::path>> localised;
  std::vector<std::filesystem::path> found;
  std::vector<std::filesystem::path> folders;
};

void scan_package_file(const core::DirEntry& entry, FolderScan& scan) {
  const std::optional<PackageFileName> name = package_file_name(entry.name);
  if (!name) return;
  if (name->language.empty()) {
    // The first plain file of a stem wins. With folders "Maps" and "System", both holding a file
    // of stem "foo", the one in "Maps" is indexed because that folder sorts first.
    scan.plain.try_emplace(name->stem, entry.path);
  } else {
    // Here the last file wins: a later file of the same stem and language replaces the earlier
    // path.
    scan.localised[name->language][name->stem] = entry.path;
  }
  scan.found.push_back(entry.path);
}

// Settles the language from what the scan found. The wanted code is taken if it has files, and
// "int" even without any. Otherwise a sole localised language is used, and failing that "int". For
// example, wanting "frt" gives "det" when only "det" files exist, but "int" when both "det" and
// "est" do.
std::string choose_code(const FolderScan& scan, std::optional<std::string_view> wanted) {
  if (wanted) {
    const std::string code = ascii_lower(*wanted);
    if (code == kInternationalLanguage || scan.localised.count(code)) return code;
  }
  if (scan.localised.size() == 1) return scan.localised.begin()->first;
  return std::string(kInternationalLanguage);
}

std::string chain_key(std::string_view package_name, std::string_view class_name) {
  std::string key = ascii_lower(package_name);
  key += '.';
  key += ascii_lower(class_name);
  return key;
}

// Chains being computed, outermost first: the guard against super references
// that lead back into a chain, which only damaged packages hold.
struct ChainWalk {
  std::vector<std::string> keys;
};

// The super class named by a class export, when one can be read.
struct SuperClass {
  std::string package;
  std::string name;
};

// Reads the first field of the class's serialized data: its super field.
// None for a read failure; a SuperClass with an empty name for no super.
std::optional<SuperClass> read_super_class(const Package& package, std::size_t export_index) {
  Reader r = export_reader(package, export_index);
  // With this flag a state frame precedes the super field, so it must be read, though its contents
  // are dropped, to bring the reader to the right position.
  if (package.exports[export_index].object_flags & kObjectFlagHasStateFrame) {
    if (!read_state_frame(r).ok()) return std::nullopt;
  }
  auto super_field = r.read_compact_index();
  if (!super_field.ok()) return std::nullopt;
  const ObjRef ref = *super_field;
  if (ref == 0) return SuperClass{};
  // Assumes a super class in the same package, which holds for a positive reference; a negative
  // one names an import and gets its package below.
  SuperClass super{package.name, std::string(object_name(package, ref))};
  if (ref < 0) {
    // Import references count down from -1, so -1 is index 0 and -3 is index 2. Widening to 64
    // bits first keeps the negation from overflowing on the lowest 32-bit value.
    const auto import_index = static_cast<std::size_t>(-static_cast<std::int64_t>(ref) - 1);
    if (import_index < package.imports.size()) {
      super.package = std::string(outer_package_name(package, import_index));
    }
  }
  return super;
}

std::optional<std::size_t> find_class_export(const Package& package, std::string_view name) {
  for (std::size_t i = 0; i < package.exports.size(); ++i) {
    const ExportEntry& e = package.exports[i];
    // A class reference of 0 marks an export that is itself a class, so an ordinary object of the
    // same name is not taken for it.
    if (e.class_ref == 0 && ascii_iequals(name_text(package, e.object_name), name)) return i;
  }
  return std::nullopt;
}

// Appends `tail` to `chain`, stopping at the first name already there.
void append_chain(std::vector<std::string>& chain, const std::vector<std::string>& tail) {
  for (const std::string& name : tail) {
    const bool repeat = std::any_of(chain.begin(), chain.end(), [&](const std::string& seen) {
      return ascii_iequals(seen, name);
    });
    if (repeat) return;
    chain.push_back(name);
  }
}

// Expects a chain holding just the class name. "lodmesh" gains "Mesh", "Primitive" and "Object",
// and its own first entry is then respelled "LodMesh", since the caller's spelling may differ in
// case.
void append_native_parents(std::vector<std::string>& chain) {
  for (auto parent = native_kind(chain.back()); parent; parent = native_kind(*parent)) {
    chain.emplace_back(*parent);
  }
  if (chain.front().size() < kCanonicalNameLimit) {
    for (std::string_view canonical : kCanonicalClassNames) {
      if (ascii_iequals(canonical, chain.front())) chain.front() = std::string(canonical);
    }
  }
}

// `complete` turns false when the guard cut the chain: such a chain is not
// cached, so the cut depends on nothing but the damaged data.
ClassChain class_chain_walk(PackageSet& set, std::string_view package_name,
                            std::string_view class_name, const Package* at_hand, ChainWalk& walk,
                            bool& complete) {
  const std::string key = chain_key(package_name, class_name);
  if (auto it = set.class_chains.find(key); it != set.class_chains.end()) return it->second;
  if (walk.keys.size() >= kMaxClassChainDepth ||
      std::find(walk.keys.begin(), walk.keys.end(), key) != walk.keys.end()) {
    // Suppose A and B name each other as super. Asking for A reaches A again below B, so B's level
    // yields just "B" and A's yields "A", "B". Caching B's short result would make a later
    // question about B lose "A".
    complete = false;
    return std::make_shared<const std::vector<std::string>>();
  }

  std::vector<std::string> chain{std::string(class_name)};
  // Owns the loaded package while the raw pointer below is in use; a package at hand stays owned
  // by the caller.
  SharedPackage loaded;
  const Package* package = nullptr;
  if (at_hand && ascii_iequals(at_hand->name, package_name)) {
    package = at_hand;
  } else if (auto load = package_set_load(set, package_name); load.ok()) {
    loaded = *load;
    package = loaded.get();
  }
  std::optional<SuperClass> super;
  if (package) {
    if (auto index = find_class_export(*package, class_name)) super = read_super_class(*package, *index);
  }

  // No super could be read: the package did not load, it has no such class, or its data ended
  // early. The built-in table then supplies the parents.
  if (!super) {
    append_native_parents(chain);
  } else if (!super->name.empty()) {
    walk.keys.push_back(key);
    // The package at hand serves the first link alone; from here on packages come from the set.
    ClassChain tail = class_chain_walk(set, super->package, super->name, nullptr, walk, complete);
    walk.keys.pop_back();
    append_chain(chain, *tail);
  } else if (auto parent = native_kind(class_name)) {
    walk.keys.push_back(key);
    ClassChain tail = class_chain_walk(set, "Core", *parent, nullptr, walk, complete);
    walk.keys.pop_back();
    append_chain(chain, *tail);
  }

  auto shared = std::make_shared<const std::vector<std::string>>(std::move(chain));
  if (complete) set.class_chains.emplace(key, shared);
  return shared;
}

}  // namespace

// Splits at the last dot and lower-cases both halves. "AllDialog.det_uax" gives the stem
// "alldialog" and the language "det"; "foo.utx" gives "foo" and no language. A name without a dot
// has an empty extension and is passed over.
std::optional<PackageFileName> package_file_name(std::string_view file_name) {
  const std::size_t dot = file_name.rfind('.');
  std::string stem = ascii_lower(file_name.substr(0, dot));
  const std::string ext = dot == std::string_view::npos ? std::string() : ascii_lower(file_name.substr(dot + 1));
  if (stem.empty()) return std::nullopt;
  if (is_package_extension(ext)) return PackageFileName{std::move(stem), {}};
  // The first underscore must stand right after three characters, and what follows it must be a
  // package extension: "det_utx" passes, "de_utx" does not.
  if (ext.size() > kLanguageCodeLength + 1 && ext.find('_') == kLanguageCodeLength &&
      is_package_extension(std::string_view(ext).substr(kLanguageCodeLength + 1))) {
    return PackageFileName{std::move(stem), ext.substr(0, kLanguageCodeLength)};
  }
  return std::nullopt;
}

PResult<PackageSet> open_game(const std::filesystem::path& game_folder) {
  const std::optional<std::string> language = core::choose_language(game_folder);
  return package_set_open(game_folder, language ? std::optional<std::string_view>(*language)
                                                : std::nullopt);
}

// Builds the index in layers: plain files, then the chosen language over them, then other
// languages for stems still lacking a file. An unlistable game folder is the one error; a package
// folder that cannot be listed is skipped and not recorded.
PResult<PackageSet> package_set_open(const std::filesystem::path& game_folder,
                                     std::optional<std::string_view> language) {
  std::error_code ec;
  auto root_entries = list_root(game_folder, ec);
  if (!root_entries) {
    return core::Err{PackageError::io(core::utf8_lossy(game_folder.string()), ec.message())};
  }

  FolderScan scan;
  for (const core::DirEntry& folder : sorted_listing(*root_entries)) {
    if (!folder.is_directory || !is_package_folder(folder.name)) continue;
    auto entries = core::list_directory(folder.path);
    if (!entries) continue;
    scan.folders.push_back(folder.path);
    // A folder of a package's name is indexed as the package it stands in
    // for, so that loading it says why it cannot be read; the scan never
    // enters it.
    for (const core::DirEntry& entry : sorted_listing(*entries)) scan_package_file(entry, scan);
  }

  PackageSet set;
  set.root = game_folder;
  set.language = choose_code(scan, language);
  set.files = std::move(scan.plain);
  set.scanned_files = std::move(scan.found);
  set.scanned_folders = std::move(scan.folders);
  if (auto chosen = scan.localised.find(set.language); chosen != scan.localised.end()) {
    // Assignment, so the chosen language replaces a plain file of the same stem.
    for (const auto& [stem, path] : chosen->second) set.files[stem] = path;
  }
  // A copy, because the loop below may change the set's language while it still has to skip the
  // code chosen first.
  const std::string chosen_code = set.language;
  for (const auto& [code, stems] : scan.localised) {
    if (code == chosen_code) continue;
    // Visit the stems in order so the result never depends on hash order.
    std::map<std::string, std::filesystem::path> ordered(stems.begin(), stems.end());
    for (const auto& [stem, path] : ordered) {
      // Only fills gaps, in order of language code. If "alldialog" exists just as "det" and "est",
      // the "det" file is indexed and the language becomes "det"; the "est" file then finds the
      // stem taken and changes nothing.
      if (set.files.try_emplace(stem, path).second && stem == kDialogStem) set.language = code;
    }
  }
  return set;
}

// Looks in the loaded packages, then the kept failures, then the index, and reads a file only when
// the first two have no answer. A name without a file is not remembered and does not reach the
// sink.
PResult<SharedPackage> package_set_load(PackageSet& set, std::string_view name,
                                        LoadFailureReport report) {
  const std::string key = ascii_lower(name);
  if (auto it = set.package_cache.find(key); it != set.package_cache.end()) return it->second;
  if (auto it = set.failed_loads.find(key); it != set.failed_loads.end()) {
    return core::Err{it->second};
  }
  auto file = set.files.find(key);
  if (file == set.files.end()) return core::Err{PackageError::missing_package(std::string(name))};
  PResult<Package> read = read_package_file(file->second);
  if (!read.ok()) {
    // Kept, so that a damaged file costs one read and one report however
    // many references lead to it.
    set.failed_loads.emplace(key, read.error());
    // The failure is stored whichever way it is reported, so after a first failure left to the
    // caller, a later load returns the kept error and the sink stays silent.
    if (report == LoadFailureReport::sink && set.load_failure_sink) {
      set.load_failure_sink(file->second, read.error());
    }
    return core::Err{std::move(read).error()};
  }
  SharedPackage shared = std::make_shared<const Package>(std::move(read).value());
  set.package_cache.emplace(key, shared);
  return shared;
}

// The class chains stay cached; they own their strings and point into no package.
void package_set_clear_cache(PackageSet& set) {
  set.package_cache.clear();
  set.failed_loads.clear();
}

// Must be constructed before the walk loads the package, or the package would count as loaded
// earlier and stay. The key has to be initialised before the cache test that uses it, which the
// order of the members ensures.
PackageVisit::PackageVisit(PackageSet& set, std::string_view name)
    : set_(set), key_(core::ascii_lower(name)), loaded_before_(set.package_cache.contains(key_)) {}

PackageVisit::~PackageVisit() {
  // Drops the cache's share only: a package someone still holds lives on, and if the load failed
  // there is nothing to erase.
  if (!loaded_before_) set_.package_cache.erase(key_);
}

std::vector<std::filesystem::path> package_list(const PackageSet& set) {
  std::vector<std::filesystem::path> paths;
  paths.reserve(set.files.size());
  for (const auto& [stem, path] : set.files) paths.push_back(path);
  // The index is a hash map whose order changes between runs, so sorting is what makes the list
  // repeatable.
  std::sort(paths.begin(), paths.end());
  return paths;
}

ClassChain class_chain(PackageSet& set, std::string_view package_name, std::string_view class_name,
                       const Package* at_hand) {
  ChainWalk walk;
  bool complete = true;
  // The completeness flag ends here: the caller gets a cut chain without being told.
  return class_chain_walk(set, package_name, class_name, at_hand, walk, complete);
}

ClassChain class_of_export(PackageSet& set, const Package& package, std::size_t export_index) {
  if (export_index >= package.exports.size()) core::fatal("class_of_export: export index out of range");
  const ObjRef class_ref = package.exports[export_index].class_ref;
  // The export is itself a class, so its class is "Class" in "Core".
  if (class_ref == 0) return class_chain(set, "Core", "Class", nullptr);
  const std::string package_name = export_class_package_name(package, export_index);
  const std::string class_name(object_name(package, class_ref));
  // A positive reference means the class is defined in this very package, which then spares a
  // load; an imported class is loaded through the set.
  return class_chain(set, package_name, class_name, class_ref > 0 ? &package : nullptr);
}

// A positive reference is an export of this package, counted from 1. A negative one is an import,
// found by loading the package its outer chain ends in and searching there by path. Zero, an index
// out of range, a failed load or an object not found gives none.
std::optional<std::pair<SharedPackage, std::size_t>> resolve_package_ref(
    PackageSet& set, const SharedPackage& package, ObjRef ref) {
  if (ref > 0) {
    const auto index = static_cast<std::size_t>(ref) - 1;
    if (index >= package->exports.size()) return std::nullopt;
    return std::pair{package, index};
  }
  if (ref == 0) return std::nullopt;
  const auto import_index = static_cast<std::size_t>(-static_cast<std::int64_t>(ref) - 1);
  if (import_index >= package->imports.size()) return std::nullopt;

  std::vector<std::string_view> names;
  // Collects names from the object outwards, so the package comes last: "Tex", "Group", "Engine"
  // loads "Engine" and looks for "Group.Tex". The starting link was range-checked above, so at
  // least one name is collected and taking the last one is valid.
  for (ObjRef link = ref; link != 0; link = outer_of(*package, link)) {
    const bool in_range =
        link < 0 ? static_cast<std::size_t>(-static_cast<std::int64_t>(link) - 1) <
                       package->imports.size()
                 : static_cast<std::size_t>(link) - 1 < package->exports.size();
    if (!in_range) break;
    // Also ends a chain of outers that loops back on itself.
    if (names.size() == kMaxImportPathNames) return std::nullopt;
    names.push_back(object_name(*package, link));
  }

  auto target = package_set_load(set, names.back());
  if (!target.ok()) return std::nullopt;
  std::string path;
  for (auto it = names.rbegin() + 1; it != names.rend(); ++it) {
    if (!path.empty()) path += '.';
    path += *it;
  }
  const std::string_view class_name = name_text(*package, package->imports[import_index].class_name);
  // Tries the path with the import's class first, such as "Group.Tex@Texture", and the bare path
  // only if that finds nothing.
  std::optional<std::size_t> found = find_export_by_path(**target, path + "@" + std::string(class_name));
  if (!found) found = find_export_by_path(**target, path);
  if (!found) return std::nullopt;
  // The returned package pointer shares ownership, so the index stays usable after the cache lets
  // the package go.
  return std::pair{*target, *found};
}

// Ignores ASCII case: "VertMesh" gives "LodMesh". The length test spares most other names the
// lower-casing and the search. The result points into the static table, so it outlives the
// argument.
std::optional<std::string_view> native_kind(std::string_view class_name) {
  if (class_name.size() < kShortestNativeName || class_name.size() > kLongestNativeName) {
    return std::nullopt;
  }
  const std::string lower = ascii_lower(class_name);
  for (const NativeParent& entry : kNativeParents) {
    if (entry.name == lower) return entry.parent;
  }
  return std::nullopt;
}

}  // namespace qv7::package
