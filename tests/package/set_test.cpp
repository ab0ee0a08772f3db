// The package set over temporary game folders: which files it indexes, the
// localisation it settles on, loading and caching (failed loads and their
// sink included), class chains with and without the core package (and
// through damaged super chains), and the resolution of imports across
// packages.

#include "package/set.h"

#include "package/load_warnings.h"
#include "package/object.h"

#include <gtest/gtest.h>

#include <fmt/format.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/package_builder.h"
#include "support/sample_scripts.h"
#include "support/script_package.h"
#include "support/temp_game_folder.h"

namespace qv7::package {
namespace {

namespace fs = std::filesystem;
using testing::BuiltPackage;
using testing::PackageBuilder;
using testing::ScriptPackageWriter;
using testing::TempGameFolder;

// Any parseable package: the set never looks inside while scanning.
const testing::ByteVec& tiny_package() {
  // Built on first use and kept for the whole run, so the returned reference stays valid for every
  // test.
  static const testing::ByteVec bytes = [] {
    PackageBuilder b;
    b.name("None");
    return b.build().bytes;
  }();
  return bytes;
}

PackageSet open_set(const TempGameFolder& game, std::optional<std::string_view> language) {
  auto set = package_set_open(game.root(), language);
  // The ASSERT macros return from a void function and cannot be used here, so the failure is
  // recorded with ADD_FAILURE.
  if (!set.ok()) ADD_FAILURE() << set.error().text();
  return std::move(set).value();
}

// Key -> path relative to the game folder, sorted for comparison.
std::map<std::string, std::string> indexed(const PackageSet& set) {
  std::map<std::string, std::string> out;
  // Relative paths with forward slashes keep the temporary folder's own name out of the expected
  // values.
  for (const auto& [key, path] : set.files) out[key] = fs::relative(path, set.root).generic_string();
  return out;
}

// Copies the list out of the chain, so the result outlives a chain passed as a temporary.
std::vector<std::string> names(const ClassChain& chain) { return *chain; }

TEST(PackageSet, ScansOnlyPackageFilesOfThePackageFolders) {
  TempGameFolder game;
  // Package folders and extensions count in any case, as TEXTURES/Foo.UTX shows. The rows that
  // must stay out are a file in a subfolder, one in Help, one directly in the game folder, a
  // foreign extension, no extension and an empty stem.
  for (const char* path : {"Maps/Level.unr", "TEXTURES/Foo.UTX", "System/Engine.u", "System/Sub/Deep.u",
                           "Help/Manual.u", "Sounds/Foo.bmp", "Sounds/Noext", "Sounds/.u",
                           "StaticMeshes/Rocks.usx", "Animations/Walk.ukx", "music/Theme.umx",
                           "Sounds/Boom.uax", "Other.u"}) {
    game->package(path, tiny_package());
  }
  // Needs a file system that tells case apart, since the folder Maps exists already.
  game->file("maps", "a plain file named like a folder");
  // Named like a package: indexed, so that loading it says what it is.
  game->folder("Maps/Shelf.unr");
  // Being indexed does not make Shelf.unr a folder to scan, so Inner.u must not turn up.
  game->folder("Maps/Shelf.unr/Inner.u");

  const PackageSet set = open_set(game, std::nullopt);
  // The whole map is compared, so a file indexed by mistake fails the test just as a missing one
  // does.
  EXPECT_EQ(indexed(set), (std::map<std::string, std::string>{
                              {"boom", "Sounds/Boom.uax"},
                              {"engine", "System/Engine.u"},
                              {"foo", "TEXTURES/Foo.UTX"},
                              {"level", "Maps/Level.unr"},
                              {"rocks", "StaticMeshes/Rocks.usx"},
                              {"shelf", "Maps/Shelf.unr"},
                              {"theme", "music/Theme.umx"},
                              {"walk", "Animations/Walk.ukx"},
                          }));
  EXPECT_EQ(set.language, "int");

  // Sorted by component bytes: upper case before lower case.
  std::vector<std::string> listed;
  for (const fs::path& p : package_list(set)) listed.push_back(fs::relative(p, set.root).generic_string());
  EXPECT_EQ(listed, (std::vector<std::string>{"Animations/Walk.ukx", "Maps/Level.unr", "Maps/Shelf.unr",
                                              "Sounds/Boom.uax",
                                              "StaticMeshes/Rocks.usx", "System/Engine.u",
                                              "TEXTURES/Foo.UTX", "music/Theme.umx"}));
  // The package folders it listed, in its order; a file named like one is none.
  std::vector<std::string> folders;
  // Help is missing although it exists and holds a .u file, because it is not one of the package
  // folders.
  for (const fs::path& p : set.scanned_folders) folders.push_back(fs::relative(p, set.root).generic_string());
  EXPECT_EQ(folders, (std::vector<std::string>{"Animations", "Maps", "Sounds", "StaticMeshes", "System", "TEXTURES",
                                               "music"}));
}

// The name a package file is looked up by: its stem lower-cased, under a
// plain or a localised package extension in any case; nothing for the rest.
TEST(PackageSet, APackageFilesNameIsItsLowerCasedStem) {
  // The last dot splits off the extension, so a.b.Ukx has the stem a.b. A localised extension is a
  // three-letter code, an underscore and a package extension; two letters, as in de_utx, are not
  // enough. An empty language marks a plain file.
  const struct {
    std::string_view file;
    std::optional<std::pair<std::string, std::string>> name;  // stem, language
  } cases[] = {
      {"Demo.unr", std::pair{"demo", ""}},       {"DEMO.U", std::pair{"demo", ""}},
      {"a.b.Ukx", std::pair{"a.b", ""}},         {"Demo.det_UTX", std::pair{"demo", "det"}},
      {"Demo.png", std::nullopt},                {"Demo", std::nullopt},
      {".u", std::nullopt},                      {"Demo.de_utx", std::nullopt},
      {"Demo.det_png", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::optional<PackageFileName> name = package_file_name(c.file);
    // Stops the row when one side has a name and the other none, since both are dereferenced
    // below.
    ASSERT_EQ(name.has_value(), c.name.has_value());
    if (name) {
      EXPECT_EQ(name->stem, c.name->first);
      EXPECT_EQ(name->language, c.name->second);
    }
  }
}

TEST(PackageSet, FirstFileForAStemWinsInNameOrder) {
  TempGameFolder game;
  // Folders are compared first, and "System" sorts before "textures"; within System, "Core.u"
  // sorts before "core.utx". The winner is neither the first nor the last file created.
  game->package("textures/Core.utx", tiny_package());
  game->package("System/Core.u", tiny_package());
  game->package("System/core.utx", tiny_package());
  // Listing order decides nothing: folders and files are taken sorted by name.
  EXPECT_EQ(indexed(open_set(game, std::nullopt)).at("core"), "System/Core.u");
}

// language is the code asked for, with nullopt for no wish. An empty expected_keys has a meaning
// of its own: the index must then be empty.
struct LanguageCase {
  const char* label;
  std::vector<const char*> files;
  std::optional<std::string_view> language;
  std::map<std::string, std::string> expected_keys;  // a subset of the index
  const char* expected_language;
};

TEST(PackageSet, ChoosesTheLocalisation) {
  // A wanted code that has files wins over int and over the plain file. With no wish, int is taken
  // if present, and a single code found alone is adopted, as in the frt row. Asking for int
  // outright turns that adoption off, so c comes from its plain file. The alldialog package can
  // change the reported language: with no int version it comes from det and the set says det,
  // though x still comes from its int file. The b row also falls back to a det file, yet still
  // reports int.
  const std::vector<LanguageCase> cases = {
      {"det wanted", {"System/a.int_u", "System/a.det_u", "System/a.u"}, "det",
       {{"a", "System/a.det_u"}}, "det"},
      {"DET wanted, any case", {"System/a.int_u", "System/a.det_u", "System/a.u"}, "DET",
       {{"a", "System/a.det_u"}}, "det"},
      {"int wanted", {"System/a.int_u", "System/a.det_u", "System/a.u"}, "int",
       {{"a", "System/a.int_u"}}, "int"},
      {"none wanted", {"System/a.int_u", "System/a.det_u", "System/a.u"}, std::nullopt,
       {{"a", "System/a.int_u"}}, "int"},
      {"unknown wanted", {"System/a.int_u", "System/a.det_u", "System/a.u"}, "xyz",
       {{"a", "System/a.int_u"}}, "int"},
      {"two codes without int", {"System/b.det_u", "System/b.frt_u"}, std::nullopt,
       {{"b", "System/b.det_u"}}, "int"},
      {"one code only", {"System/c.frt_u", "System/c.u", "System/d.u"}, std::nullopt,
       {{"c", "System/c.frt_u"}, {"d", "System/d.u"}}, "frt"},
      {"int wanted without int files", {"System/c.frt_u", "System/c.u"}, "int",
       {{"c", "System/c.u"}}, "int"},
      {"dialog from the first other code",
       {"System/x.int_u", "System/alldialog.frt_uax", "Sounds/AllDialog.det_uax"}, std::nullopt,
       {{"alldialog", "Sounds/AllDialog.det_uax"}, {"x", "System/x.int_u"}}, "det"},
      {"dialog in the chosen code", {"System/alldialog.frt_u", "System/alldialog.det_u"}, "frt",
       {{"alldialog", "System/alldialog.frt_u"}}, "frt"},
      {"not localised extensions", {"System/e.de_u", "System/e.dett_u", "System/e.d_t_u", "System/e.det_txt"},
       std::nullopt, {}, "int"},
  };
  for (const LanguageCase& c : cases) {
    SCOPED_TRACE(c.label);
    // A new folder for each row, so that files of an earlier row cannot affect the choice.
    TempGameFolder game;
    for (const char* f : c.files) game->package(f, tiny_package());
    const PackageSet set = open_set(game, c.language);
    const auto keys = indexed(set);
    for (const auto& [key, path] : c.expected_keys) {
      // Checked first because at() throws on a missing key, which would hide the row's own
      // message.
      ASSERT_TRUE(keys.count(key)) << key;
      EXPECT_EQ(keys.at(key), path) << key;
    }
    // The loop above does nothing for an empty map, so without this check such a row would accept
    // any index.
    if (c.expected_keys.empty()) {
      EXPECT_TRUE(keys.empty());
    }
    EXPECT_EQ(set.language, c.expected_language);
  }
}

TEST(PackageSet, OpenGameTakesTheSwitchBeforeTheMarkerFile) {
  struct Case {
    const char* label;
    std::optional<std::string> switch_value;
    const char* marker;  // nullptr: no marker file
    const char* expected;
  };
  // The marker's text is trimmed and lower-cased before use. A switch that is not a usable code
  // still counts as given: the marker is then not consulted and the language falls back to int.
  const std::vector<Case> cases = {
      {"marker file", std::nullopt, " DET\n", "det"},
      {"switch over marker", "frt", "det", "frt"},
      {"rejected switch hides the marker", "no way!", "det", "int"},
      {"nothing", std::nullopt, nullptr, "int"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TempGameFolder game(c.switch_value);
    // Both codes are needed. With files of a single code, that code would be adopted by itself and
    // the last row would not end at int.
    game->package("System/a.det_u", tiny_package());
    game->package("System/a.frt_u", tiny_package());
    if (c.marker) game->language_marker(c.marker);
    // Gets nothing but the root, so it has to find the switch and the marker by itself.
    auto set = open_game(game.root());
    ASSERT_TRUE(set.ok()) << set.error().text();
    EXPECT_EQ(set->language, c.expected);
  }
}

TEST(PackageSet, MissingGameFolderIsAnIoError) {
  TempGameFolder game;
  const fs::path missing = game.root() / "nope";
  auto set = package_set_open(missing, std::nullopt);
  ASSERT_FALSE(set.ok());
  ASSERT_TRUE(std::holds_alternative<PackageError::Io>(set.error().kind));
  // An Io error puts the path in front of the system's text, so a caller can print it as it is.
  EXPECT_EQ(set.error().text(), missing.string() + ": No such file or directory");
}

TEST(PackageSet, LoadsEachPackageOnceUntilTheCacheIsCleared) {
  TempGameFolder game;
  const fs::path core = game->package("System/Core.u", tiny_package());
  const fs::path broken = game->package("System/Broken.u", testing::ByteVec{1, 2, 3});
  PackageSet set = open_set(game, std::nullopt);

  auto upper = package_set_load(set, "CORE");
  auto lower = package_set_load(set, "core");
  ASSERT_TRUE(upper.ok() && lower.ok());
  // The same pointer, not merely equal contents: names that differ in case share one cache entry.
  EXPECT_EQ(upper->get(), lower->get());
  // The name keeps the spelling of the file's stem, although the first request said "CORE".
  EXPECT_EQ((*upper)->name, "Core");

  fs::remove(core);  // served from the cache from now on
  EXPECT_TRUE(package_set_load(set, "Core").ok());
  package_set_clear_cache(set);
  // Clearing the cache leaves the index alone. The set still knows the path and tries to read it,
  // so the error is of kind Io and not "package not found".
  auto gone = package_set_load(set, "Core");
  ASSERT_FALSE(gone.ok());
  EXPECT_TRUE(std::holds_alternative<PackageError::Io>(gone.error().kind));

  auto nope = package_set_load(set, "Nope");
  ASSERT_FALSE(nope.ok());
  // The message repeats the name as the caller spelled it, not the lower-cased key.
  EXPECT_EQ(nope.error().text(), "package not found: Nope");

  // A failed load is kept until the cache is cleared: a mended file loads
  // only after that.
  EXPECT_FALSE(package_set_load(set, "Broken").ok());
  game->package("System/Broken.u", tiny_package());
  // Asked for in another case on purpose, since the kept failure is found under the same
  // lower-cased key as a loaded package.
  EXPECT_FALSE(package_set_load(set, "broken").ok());
  package_set_clear_cache(set);
  EXPECT_TRUE(package_set_load(set, "Broken").ok());
  (void)broken;
}

TEST(PackageSet, EachFailedLoadReachesTheSinkOnceWithItsFile) {
  TempGameFolder game;
  const fs::path broken = game->package("System/Broken.u", testing::ByteVec{1, 2, 3});
  const fs::path shelf = game->folder("Maps/Shelf.unr");
  const fs::path pipe = game->root() / "Sounds" / "Pipe.uax";
  fs::create_directories(pipe.parent_path());
  // Opening a pipe for reading blocks until something writes to it. The loader has to look at the
  // file type before it opens the file, or this test would hang.
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const fs::path named = game->package("Textures/Named.utx", testing::ByteVec{1, 2, 3});
  game->package("System/Core.u", tiny_package());
  // The scan happens on opening, so all files above must exist by now.
  PackageSet set = open_set(game, std::nullopt);
  std::ostringstream err;
  // The sink has to be in place before the first load, because a failure is reported when it
  // happens and not again from the cache. It writes to err, which must live as long as loads can
  // fail.
  warn_of_load_failures(set, err);

  // The second round meets cached failures alone and must add nothing to the output.
  for (int round = 0; round < 2; ++round) {
    for (std::string_view name : {"Broken", "BROKEN", "shelf", "Pipe", "Core", "Nope"}) {
      (void)package_set_load(set, name);
    }
    // The caller that ends its command with the error says it itself.
    EXPECT_FALSE(package_set_load(set, "Named", LoadFailureReport::caller).ok());
  }
  // The reason is what reading the file alone gives.
  auto broken_read = read_package_file(broken);
  ASSERT_FALSE(broken_read.ok());
  // Warnings come in the order of the loads, one for each file that failed. Nope has no file and
  // Core loads, so neither gets a line. The path appears once per line, also where the system's
  // text already starts with it.
  EXPECT_EQ(err.str(), "warning: " + broken.string() + ": " + broken_read.error().text() + "\n" +
                           "warning: " + shelf.string() + ": Is a directory\n" +
                           "warning: " + pipe.string() + ": not a regular file\n");
  // A later reference to a package the caller reported stays quiet.
  EXPECT_FALSE(package_set_load(set, "Named").ok());
  // Broken, Shelf, Pipe and Named. The one the caller reported is kept like the others, while a
  // name outside the index leaves no entry.
  EXPECT_EQ(set.failed_loads.size(), 4u);
  // Entries are keyed by the lower-cased stem. The text built from one adds the path to a reader
  // error that does not name the file.
  EXPECT_EQ(load_failure_text(named, set.failed_loads.at("named")),
            named.string() + ": " + broken_read.error().text());
}

TEST(PackageSet, ANamedPackageThatFailsGivesTheLoadErrorsOwnText) {
  TempGameFolder game;
  const fs::path broken = game->package("Maps/Broken.unr", testing::ByteVec{1, 2, 3});
  const fs::path shelf = game->folder("Maps/Shelf.unr");
  game->package("System/Core.u", tiny_package());
  PackageSet set = open_set(game, std::nullopt);
  std::ostringstream err;
  warn_of_load_failures(set, err);
  auto broken_read = read_package_file(broken);
  ASSERT_FALSE(broken_read.ok());
  // Errors are compared as plain strings. A reader error comes without a path here, unlike in a
  // warning, while the system's error keeps the path it already has.
  const struct {
    std::string_view name;
    std::string error;
  } cases[] = {
      // The reader's text alone: the command named the package itself.
      {"Broken", broken_read.error().text()},
      // Any case of the name, and a second time: the same text.
      {"BROKEN", broken_read.error().text()},
      // The system's text names the file.
      {"Shelf", shelf.string() + ": Is a directory"},
      {"Nope", "package not found: Nope"},
  };
  for (const auto& c : cases) {
    const auto loaded = load_named_package(set, c.name);
    ASSERT_FALSE(loaded.ok()) << c.name;
    EXPECT_EQ(loaded.error(), c.error) << c.name;
  }
  const auto core = load_named_package(set, "core");
  ASSERT_TRUE(core.ok()) << core.error();
  EXPECT_EQ((*core)->name, "Core");
  // The caller reports the failure; the sink stays quiet.
  EXPECT_EQ(err.str(), "");
}

TEST(PackageSet, NativeKinds) {
  // Gives the direct parent in the built-in table, in the table's spelling and for a name in any
  // case. Object is the root and has no parent, so nullopt cannot tell the root from an unknown
  // class.
  EXPECT_EQ(native_kind("ObjectProperty"), "Property");
  EXPECT_EQ(native_kind("CLASSPROPERTY"), "ObjectProperty");
  EXPECT_EQ(native_kind("fluidsurfaceprimitive"), "Primitive");  // 21 characters
  EXPECT_EQ(native_kind("Object"), std::nullopt);
  EXPECT_EQ(native_kind(""), std::nullopt);
  EXPECT_EQ(native_kind("Actor"), std::nullopt);
}

TEST(ClassChain, FallsBackToTheBuiltInTableWithoutPackages) {
  TempGameFolder game;
  PackageSet set = open_set(game, std::nullopt);
  EXPECT_EQ(names(class_chain(set, "Core", "Class", nullptr)),
            (std::vector<std::string>{"Class", "State", "Struct", "Field", "Object"}));
  // The first entry keeps the spelling of the request here, while objectproperty below comes back
  // in the table's spelling. The parents have the table's spelling in both.
  EXPECT_EQ(names(class_chain(set, "Engine", "skeletalmesh", nullptr)),
            (std::vector<std::string>{"skeletalmesh", "LodMesh", "Mesh", "Primitive", "Object"}));
  EXPECT_EQ(names(class_chain(set, "Core", "objectproperty", nullptr)),
            (std::vector<std::string>{"ObjectProperty", "Property", "Field", "Object"}));
  // A class the table does not know stands alone; Object is not added to it.
  EXPECT_EQ(names(class_chain(set, "Engine", "Actor", nullptr)), (std::vector<std::string>{"Actor"}));
  // Computed once per key, ignoring case.
  EXPECT_EQ(class_chain(set, "core", "CLASS", nullptr).get(), class_chain(set, "Core", "Class", nullptr).get());
}

// Core with Object, and Engine with Actor : Object, Pawn : Actor and a Mesh
// without a script super.
void write_core_and_engine(const TempGameFolder& game) {
  ScriptPackageWriter core;
  core.add_class({.name = "Object"});
  game->package("System/Core.u", core.build().bytes);

  ScriptPackageWriter engine;
  // The super is an import, so a walk up from Actor has to leave Engine and load Core.
  const ObjRef actor = engine.add_class({.name = "Actor", .super = engine.import_class("Core", "Object")});
  engine.add_class({.name = "Pawn", .super = actor, .has_stack = false});
  engine.add_class({.name = "Mesh"});
  // The class is named through an import of Engine from within Engine. Finding it means coming
  // back to the package that holds the import.
  engine.add_object(engine.import_class("Engine", "Pawn"), 0, "Pawn0", {});
  game->package("System/Engine.u", engine.build().bytes);
}

TEST(ClassChain, FollowsSuperFieldsAcrossPackages) {
  TempGameFolder game;
  write_core_and_engine(game);
  PackageSet set = open_set(game, std::nullopt);
  // Pawn to Actor is a step between two exports of Engine, and Actor to Object goes through the
  // import into Core.
  EXPECT_EQ(names(class_chain(set, "Engine", "Pawn", nullptr)),
            (std::vector<std::string>{"Pawn", "Actor", "Object"}));
  EXPECT_EQ(names(class_chain(set, "Core", "Object", nullptr)), (std::vector<std::string>{"Object"}));
  // No script super: the built-in parent, looked up in Core (which lacks it).
  EXPECT_EQ(names(class_chain(set, "Engine", "Mesh", nullptr)),
            (std::vector<std::string>{"Mesh", "Primitive", "Object"}));
  // Not defined by the package that should hold it: the table, canonical case.
  EXPECT_EQ(names(class_chain(set, "Engine", "class", nullptr)),
            (std::vector<std::string>{"Class", "State", "Struct", "Field", "Object"}));

  auto engine = package_set_load(set, "Engine");
  ASSERT_TRUE(engine.ok());
  const Package& e = **engine;
  for (std::size_t i = 0; i < e.exports.size(); ++i) {
    const std::string name(name_text(e, e.exports[i].object_name));
    if (name == "Pawn0") {
      // An ordinary object gets the chain of its class. Actor, below, is itself a class, so its
      // own class is Class and its super does not matter.
      EXPECT_EQ(names(class_of_export(set, e, i)), (std::vector<std::string>{"Pawn", "Actor", "Object"}));
    } else if (name == "Actor") {
      EXPECT_EQ(names(class_of_export(set, e, i)),
                (std::vector<std::string>{"Class", "State", "Struct", "Field", "Object"}));
    }
  }
}

TEST(ClassChain, UsesThePackageAtHand) {
  TempGameFolder game;
  write_core_and_engine(game);
  PackageSet set = open_set(game, std::nullopt);
  // A package the set does not index, with a class of its own.
  ScriptPackageWriter mod;
  const ObjRef hero = mod.add_class({.name = "Hero", .super = mod.import_class("Engine", "Pawn")});
  const ObjRef hero0 = mod.add_object(hero, 0, "Hero0", {});
  // Parsed from memory and not written to the game folder. The set cannot find Mod by name, so
  // Hero must be looked up in the package that is passed in.
  auto parsed = parse_package("Mod", "Mod.u", mod.build().bytes);
  ASSERT_TRUE(parsed.ok()) << parsed.error().text();
  // References to exports count from 1 and export indices from 0, hence the minus one.
  EXPECT_EQ(names(class_of_export(set, *parsed, static_cast<std::size_t>(hero0) - 1)),
            (std::vector<std::string>{"Hero", "Pawn", "Actor", "Object"}));
}

TEST(ClassChain, DamagedSuperChainsEnd) {
  TempGameFolder game;
  // Exports 1 to 3: A : B, B : A and C : C. Then 300 classes L0, L1, ...,
  // each the subclass of the next (export refs 4 onwards).
  ScriptPackageWriter bad;
  // A names its super as 2 before B exists. The returned references are asserted because the loops
  // depend on these exact numbers.
  ASSERT_EQ(bad.add_class({.name = "A", .super = 2, .has_stack = false}), 1);
  ASSERT_EQ(bad.add_class({.name = "B", .super = 1, .has_stack = false}), 2);
  ASSERT_EQ(bad.add_class({.name = "C", .super = 3, .has_stack = false}), 3);
  // L0 has reference 4 and names 5 as its super, and so on. The last class, L299 with reference
  // 303, names 304, where there is no export.
  for (int i = 0; i < 300; ++i) bad.add_class({.name = fmt::format("L{}", i), .super = 4 + i + 1});
  game->package("System/Bad.u", bad.build().bytes);

  PackageSet set = open_set(game, std::nullopt);
  // The walk stops before it would repeat a class, so a loop lists each member once, starting from
  // the class asked for.
  EXPECT_EQ(names(class_chain(set, "Bad", "A", nullptr)), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(names(class_chain(set, "Bad", "B", nullptr)), (std::vector<std::string>{"B", "A"}));
  EXPECT_EQ(names(class_chain(set, "Bad", "C", nullptr)), (std::vector<std::string>{"C"}));
  const std::vector<std::string> deep = names(class_chain(set, "Bad", "L0", nullptr));
  // The bounds leave room for a limit on the depth without fixing its value; what counts is that
  // the walk ends and goes deep enough.
  EXPECT_GE(deep.size(), 200u);
  EXPECT_LE(deep.size(), 300u);
  EXPECT_EQ(deep.front(), "L0");
}

// Package Tx: group Grp holding two exports named Tex, a palette first and
// a texture second, and 32 nested groups D1.D2...D32.
void write_texture_package(const TempGameFolder& game) {
  PackageBuilder b;
  b.name("None");
  // Export order matters to the tests: Grp is index 0, the palette 1, the texture 2, and D1 to D32
  // follow from index 3.
  const ObjRef core = b.add_import("Core", "Package", "Core");
  const ObjRef engine = b.add_import("Core", "Package", "Engine");
  const ObjRef pkg_class = b.add_import("Core", "Class", "Package", core);
  const ObjRef grp = b.add_export({.class_ref = pkg_class, .name = b.name("Grp")});
  // Same name and same outer as the texture below, so only the class can tell the two apart.
  b.add_export({.class_ref = b.add_import("Core", "Class", "Palette", engine), .outer = grp,
                .name = b.name("Tex")});
  b.add_export({.class_ref = b.add_import("Core", "Class", "Texture", engine), .outer = grp,
                .name = b.name("Tex")});
  // Zero means no outer, so D1 lies at the top of the package and each later group lies inside the
  // one before.
  ObjRef outer = 0;
  for (int i = 1; i <= 32; ++i) {
    outer = b.add_export({.class_ref = pkg_class, .outer = outer, .name = b.name(fmt::format("D{}", i))});
  }
  game->package("Textures/Tx.utx", b.build().bytes);
}

// An import of Tx.<groups...>.<leaf> with the given class.
ObjRef import_path(PackageBuilder& b, const std::vector<std::string>& path, std::string_view class_name) {
  // Built from the outside in, because an import names its outer by reference. The elements before
  // the last become Package imports and the last gets class_name, so path needs at least one
  // element.
  ObjRef outer = b.add_import("Core", "Package", "Tx");
  for (std::size_t i = 0; i + 1 < path.size(); ++i) outer = b.add_import("Core", "Package", path[i], outer);
  return b.add_import("Engine", class_name, path.back(), outer);
}

TEST(ResolvePackageRef, FindsTheExportAnImportMeans) {
  TempGameFolder game;
  write_texture_package(game);
  PackageSet set = open_set(game, std::nullopt);

  PackageBuilder b;
  b.name("None");
  const ObjRef texture = import_path(b, {"Grp", "Tex"}, "Texture");
  const ObjRef shader = import_path(b, {"Grp", "Tex"}, "Shader");
  const ObjRef missing = import_path(b, {"Grp", "Nope"}, "Texture");
  // Points into a package the game folder lacks, so it must fail at the load and not at the search
  // for the path.
  const ObjRef other_package = b.add_import("Engine", "Texture", "T", b.add_import("Core", "Package", "Gone"));
  std::vector<std::string> deep31, deep32;
  for (int i = 1; i <= 32; ++i) {
    (i <= 31 ? deep31 : deep32).push_back(fmt::format("D{}", i));
  }
  // Until here deep32 holds D32 alone; putting D1 to D31 in front makes the full path.
  deep32.insert(deep32.begin(), deep31.begin(), deep31.end());
  const ObjRef names32 = import_path(b, deep31, "Package");   // 31 path names + the package
  const ObjRef names33 = import_path(b, deep32, "Package");   // 32 path names + the package
  b.add_export({.class_ref = b.add_import("Core", "Class", "Object"), .name = b.name("Own")});
  auto parsed = parse_package("User", "User.u", b.build().bytes);
  ASSERT_TRUE(parsed.ok()) << parsed.error().text();
  // Shared ownership is needed because resolving a reference to user's own export hands back this
  // same pointer, which is compared below.
  const SharedPackage user = std::make_shared<const Package>(std::move(parsed).value());

  auto tex = resolve_package_ref(set, user, texture);
  ASSERT_TRUE(tex.has_value());
  EXPECT_EQ(tex->first->name, "Tx");
  EXPECT_EQ(tex->second, 2u);  // the texture, not the palette of the same path
  auto any = resolve_package_ref(set, user, shader);
  ASSERT_TRUE(any.has_value());
  EXPECT_EQ(any->second, 1u);  // no export of that class: the first of the path
  EXPECT_FALSE(resolve_package_ref(set, user, missing).has_value());
  EXPECT_FALSE(resolve_package_ref(set, user, other_package).has_value());

  auto at32 = resolve_package_ref(set, user, names32);
  ASSERT_TRUE(at32.has_value());
  // D1 is index 3, so D31 is 3 + 30 = 33.
  EXPECT_EQ(at32->second, 3u + 30u);  // D31
  // D32 does exist in Tx, so it is the length that is refused: 32 names with the package included
  // resolve, 33 do not.
  EXPECT_FALSE(resolve_package_ref(set, user, names33).has_value());

  auto own = resolve_package_ref(set, user, 1);
  ASSERT_TRUE(own.has_value());
  EXPECT_EQ(own->first.get(), user.get());
  EXPECT_EQ(own->second, 0u);
  // User has one export, so 2 is just past the end; 0 refers to nothing, and -1000 lies far
  // outside the imports.
  EXPECT_FALSE(resolve_package_ref(set, user, 2).has_value());
  EXPECT_FALSE(resolve_package_ref(set, user, 0).has_value());
  EXPECT_FALSE(resolve_package_ref(set, user, -1000).has_value());
}

TEST(ClassChain, EveryExportOfTheScriptSampleDecodesWithItsChain) {
  TempGameFolder game;
  game->package("System/Sample.u", testing::script_sample_package().bytes);
  // Sample is the only package in the folder. Chains can therefore come just from its own classes
  // and the built-in table, with no Core to load.
  PackageSet set = open_set(game, std::nullopt);
  auto sample = package_set_load(set, "Sample");
  ASSERT_TRUE(sample.ok()) << sample.error().text();
  const Package& p = **sample;
  std::map<std::string, int> bodies;
  for (std::size_t i = 0; i < p.exports.size(); ++i) {
    SCOPED_TRACE(std::string(name_text(p, p.exports[i].object_name)));
    const ClassChain chain = class_of_export(set, p, i);
    auto d = decode_export(p, i, *chain);
    ASSERT_TRUE(d.ok()) << d.error().text();
    // No bytes left over means the decoder chosen through the chain understood the whole body, not
    // just its beginning.
    EXPECT_TRUE(d->rest.empty());
    ++bodies[std::string(d->class_name)];
  }
  // Comparing the whole map also catches an export decoded as the wrong class. The counts add up
  // to 38 exports and have to follow any change to the sample.
  EXPECT_EQ(bodies, (std::map<std::string, int>{{"ArrayProperty", 1}, {"BoolProperty", 2},
                                                 {"ByteProperty", 1}, {"Class", 1},
                                                 {"ClassProperty", 1}, {"Const", 1},
                                                 {"DelegateProperty", 1}, {"Enum", 1},
                                                 {"FixedArrayProperty", 1}, {"FloatProperty", 3},
                                                 {"Function", 2}, {"IntProperty", 9},
                                                 {"MapProperty", 1}, {"NameProperty", 2},
                                                 {"Object", 1}, {"ObjectProperty", 2},
                                                 {"Package", 1}, {"PointerProperty", 1},
                                                 {"State", 1}, {"StrProperty", 1},
                                                 {"StringProperty", 1}, {"Struct", 1},
                                                 {"StructProperty", 1}, {"TextBuffer", 1}}));
}

}  // namespace
}  // namespace qv7::package
