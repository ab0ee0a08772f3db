// Packages of the game folder that cannot be loaded (truncated, a folder, a
// FIFO, a link to one, no package at all, an export past the end): one
// that references reach is skipped as if it were not there and named once
// a run on the error stream, with the reason `qv7-pkg info` gives for the
// file; one that the command line names, or that a command runs or walks
// to, ends the command with the load error's own text, which names the
// file only where the system's text does.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "package/package.h"
#include "render/gpu_fixture.h"
#include "support/file_bytes.h"
#include "support/package_builder.h"
#include "support/scoped_env.h"
#include "tool_harness.h"
#include "view/play.h"

namespace qv7::testing {
namespace {

namespace fs = std::filesystem;

enum class Damage { truncated, folder, fifo, link_to_fifo, not_a_package, export_past_end };

struct DamageCase {
  const char* label;
  Damage damage;
};

constexpr DamageCase kDamages[] = {{"truncated", Damage::truncated},
                                   {"folder", Damage::folder},
                                   {"fifo", Damage::fifo},
                                   {"link to a fifo", Damage::link_to_fifo}};
// Files that read whole but are no package the reader takes: their errors
// are the reader's format messages.
constexpr DamageCase kContentDamages[] = {{"not a package", Damage::not_a_package},
                                          {"export past the end", Damage::export_past_end}};

// A package whose one export claims more bytes than the file holds.
ByteVec package_with_export_past_end() {
  PackageBuilder b;
  b.name("None");
  b.add_export({.name = b.name("Thing"), .body = {1, 2, 3}, .serial_size = 1 << 20});
  return b.build().bytes;
}

constexpr std::uintmax_t kTruncatedSize = 1000;

// A package file of the suite's demo game put aside for the life of the
// object, so that the test can put something else in its place; the file
// comes back, and whatever stood there goes, when the object does.
class SetAside {
 public:
  SetAside(fs::path file, const fs::path& keep_folder)
      : file_(std::move(file)),
        kept_(keep_folder / (file_.filename().string() + ".kept")),
        fifo_(keep_folder / (file_.filename().string() + ".fifo")) {
    fs::rename(file_, kept_);
  }
  ~SetAside() {
    fs::remove_all(file_);
    fs::remove(fifo_);
    fs::rename(kept_, file_);
  }
  SetAside(const SetAside&) = delete;
  SetAside& operator=(const SetAside&) = delete;

  // Puts the damaged form of the file in its place.
  void damage(Damage kind) const {
    fs::remove_all(file_);
    switch (kind) {
      case Damage::truncated:
        fs::copy_file(kept_, file_);
        fs::resize_file(file_, kTruncatedSize);
        break;
      case Damage::folder:
        fs::create_directory(file_);
        break;
      case Damage::fifo:
        ASSERT_EQ(::mkfifo(file_.c_str(), 0600), 0);
        break;
      case Damage::link_to_fifo:
        // Outside the game folder, as a link to a device would be.
        if (!fs::exists(fs::symlink_status(fifo_))) {
          ASSERT_EQ(::mkfifo(fifo_.c_str(), 0600), 0);
        }
        fs::create_symlink(fifo_, file_);
        break;
      case Damage::not_a_package: {
        // The package's bytes with its tag zeroed.
        std::string bytes = read_text(kept_);
        bytes.replace(0, 4, 4, '\0');
        ASSERT_TRUE(write_file_bytes(file_, bytes));
        break;
      }
      case Damage::export_past_end:
        ASSERT_TRUE(write_file_bytes(file_, package_with_export_past_end()));
        break;
    }
  }

 private:
  fs::path file_;
  fs::path kept_;
  fs::path fifo_;
};

// "warning: <file>: <reason>", the reason being what `qv7-pkg info <file>`
// says after "error: " (where that names the file already, it is not named
// twice).
std::string expected_warning(const fs::path& file) {
  const ToolOutcome info = run_pkg({"info", file.string()});
  EXPECT_EQ(info.code, 1) << info.out;
  std::string reason = info.err.substr(std::string_view("error: ").size());
  const std::string named = file.string() + ": ";
  if (!reason.starts_with(named)) reason = named + reason;
  return "warning: " + reason.substr(0, reason.find('\n'));
}

// The play command with its frame left out: the GPU is no part of loading.
view::ViewHooks without_frame() {
  view::ViewHooks hooks;
  hooks.frame = [](view::PlayRun&) -> core::Result<void, std::string> { return {}; };
  return hooks;
}

class PackageWarnings : public DemoGameSuite {
 protected:
  static fs::path script_package() { return game() / "System" / "DemoGame.u"; }
  // The last map by name, so that the maps before it run first.
  static fs::path map_package() { return game() / "Maps" / "Hall.unr"; }
  static fs::path texture_package() { return game() / "Textures" / "DemoTextures.utx"; }
};

struct ReaderCommand {
  const char* label;
  ToolOutcome (*run)(const std::string& game);
};

// Commands of the three programs that reach the script package through
// references from the maps and from each other.
const ReaderCommand kScriptReaders[] = {
    {"level", [](const std::string& g) { return run_runner({"level", g, "Demo", "20"}); }},
    {"levels", [](const std::string& g) { return run_runner({"levels", g, "2"}); }},
    {"compile", [](const std::string& g) { return run_runner({"compile", g}); }},
    {"play", [](const std::string& g) {
       const std::string image = (fs::path(g).parent_path() / "play.png").string();
       return run_viewer({"play", g, "Demo", image, "2"}, without_frame());
     }},
    {"dump", [](const std::string& g) { return run_pkg({"dump", g, "Demo", "TheLevel.DemoLift0"}); }},
    {"check Demo", [](const std::string& g) { return run_pkg({"check", g, "Demo"}); }},
};

TEST_F(PackageWarnings, ADamagedScriptPackageIsSkippedAsIfAbsentAndNamedOnce) {
  const std::string g = game().string();
  const SetAside script(script_package(), folder());
  std::vector<ToolOutcome> absent;
  for (const ReaderCommand& command : kScriptReaders) absent.push_back(command.run(g));

  for (const DamageCase& d : kDamages) {
    script.damage(d.damage);
    const std::string warning = expected_warning(script_package());
    EXPECT_TRUE(warning.starts_with("warning: " + script_package().string() + ": ")) << warning;
    for (std::size_t i = 0; i < std::size(kScriptReaders); ++i) {
      SCOPED_TRACE(std::string(d.label) + ", " + kScriptReaders[i].label);
      const ToolOutcome damaged = kScriptReaders[i].run(g);
      EXPECT_EQ(damaged.code, absent[i].code) << damaged.err;
      EXPECT_EQ(masked_durations(damaged.out), masked_durations(absent[i].out));
      EXPECT_EQ(lines_starting(damaged.err, "warning: "), std::vector<std::string>{warning}) << damaged.err;
    }
    // The whole folder's check lists the package in its report instead.
    const ToolOutcome check = run_pkg({"check", g});
    EXPECT_EQ(check.code, 1) << d.label;
    EXPECT_EQ(lines_with(check.out, "  DemoGame: ").size(), 1u) << check.out;
    EXPECT_EQ(lines_starting(check.err, "warning: "), std::vector<std::string>{}) << check.err;
  }
}

TEST_F(PackageWarnings, EachPackageThatAShotCannotLoadIsNamedOnce) {
  render::gpu_test::shared_gpu();
  const SetAside script(script_package(), folder());
  const SetAside textures(texture_package(), folder());
  script.damage(Damage::truncated);
  textures.damage(Damage::fifo);
  const fs::path image = folder() / "shot.png";
  const ToolOutcome shot = run_viewer({"shot", game().string(), "Demo", image.string()}, validated_gpu());
  EXPECT_EQ(shot.code, 0) << shot.err;
  std::vector<std::string> warnings = lines_starting(shot.err, "warning: ");
  std::sort(warnings.begin(), warnings.end());
  std::vector<std::string> expected{expected_warning(script_package()),
                                    expected_warning(texture_package())};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(warnings, expected) << shot.err;
  EXPECT_TRUE(fs::exists(image));
}

// The load error's own text: the system's, which names the file, for a
// file that cannot be read as one (a folder, a FIFO), else the reader's
// alone.
std::string expected_failure(const fs::path& file, Damage damage) {
  if (damage == Damage::folder) return file.string() + ": Is a directory";
  if (damage == Damage::fifo || damage == Damage::link_to_fifo) return file.string() + ": not a regular file";
  if (damage == Damage::not_a_package) return "not a package (tag 0x00000000)";
  if (damage == Damage::export_past_end) return "export 0 runs past end of file";
  const package::PResult<package::Package> read = package::read_package_file(file);
  EXPECT_FALSE(read.ok());
  const std::string reason = read.ok() ? std::string() : read.error().text();
  EXPECT_TRUE(reason.starts_with("unexpected end of data at ")) << reason;
  return reason;
}

struct NamingCommand {
  const char* label;
  ToolOutcome (*run)(const std::string& game);
  // The command runs the maps before the damaged one and prints their rows.
  bool runs_maps_before = false;
};

fs::path scratch_of(const std::string& game) { return fs::path(game).parent_path(); }
std::string image_of(const std::string& game) { return (scratch_of(game) / "map.png").string(); }
std::string hall_file(const std::string& game) { return (fs::path(game) / "Maps" / "Hall.unr").string(); }

// Every command that names the map Hall, runs every map or walks every
// package, and the file commands given Hall's path.
const NamingCommand kHallReaders[] = {
    {"level", [](const std::string& g) { return run_runner({"level", g, "Hall", "2"}); }},
    {"levels", [](const std::string& g) { return run_runner({"levels", g, "2"}); }, true},
    {"instances", [](const std::string& g) { return run_runner({"instances", g}); }},
    {"instances Hall", [](const std::string& g) { return run_runner({"instances", g, "Hall"}); }},
    {"shot", [](const std::string& g) { return run_viewer({"shot", g, "Hall", image_of(g)}); }},
    {"play", [](const std::string& g) {
       return run_viewer({"play", g, "Hall", image_of(g), "2"}, without_frame());
     }},
    {"pose", [](const std::string& g) { return run_viewer({"pose", g, "Hall", "Rig", image_of(g)}); }},
    {"info", [](const std::string& g) { return run_pkg({"info", hall_file(g)}); }},
    {"exports", [](const std::string& g) { return run_pkg({"exports", hall_file(g)}); }},
    {"imports", [](const std::string& g) { return run_pkg({"imports", hall_file(g)}); }},
    {"names", [](const std::string& g) { return run_pkg({"names", hall_file(g)}); }},
    {"dump", [](const std::string& g) { return run_pkg({"dump", g, "Hall", "TheLevel"}); }},
    {"hex", [](const std::string& g) { return run_pkg({"hex", g, "Hall", "TheLevel", "0", "4"}); }},
    {"disasm", [](const std::string& g) { return run_pkg({"disasm", g, "Hall", "*"}); }},
    {"lightmaps", [](const std::string& g) { return run_pkg({"lightmaps", g, "Hall"}); }},
    {"textures", [](const std::string& g) {
       return run_pkg({"textures", g, "Hall", (scratch_of(g) / "textures").string()});
     }},
    {"sounds", [](const std::string& g) { return run_pkg({"sounds", g, "Hall"}); }},
    {"tails", [](const std::string& g) { return run_pkg({"tails", g, "Texture"}); }},
};

TEST_F(PackageWarnings, AMapThatCannotBeLoadedIsTheCommandsErrorAlone) {
  const std::string g = game().string();
  // The rows of the maps that sort before Hall, as an intact run prints them.
  const ToolOutcome intact = run_runner({"levels", g, "2"});
  ASSERT_EQ(intact.code, 0) << intact.err;
  const std::size_t hall_row = intact.out.find("\nHall ");
  ASSERT_NE(hall_row, std::string::npos) << intact.out;
  const std::string rows_before = masked_durations(intact.out.substr(0, hall_row + 1));

  const SetAside map(map_package(), folder());
  std::vector<DamageCase> damages(std::begin(kDamages), std::end(kDamages));
  damages.insert(damages.end(), std::begin(kContentDamages), std::end(kContentDamages));
  for (const DamageCase& d : damages) {
    map.damage(d.damage);
    const std::string failure = expected_failure(map_package(), d.damage);
    for (const NamingCommand& command : kHallReaders) {
      SCOPED_TRACE(std::string(d.label) + ", " + command.label);
      const ToolOutcome o = command.run(g);
      EXPECT_EQ(o.code, 1);
      EXPECT_EQ(masked_durations(o.out), command.runs_maps_before ? rows_before : "");
      EXPECT_EQ(o.err, "error: " + failure + "\n");
    }
    // A travel to the map fails with the same text, and the run goes on.
    const ScopedEnv travel("QV7_TRAVEL", "Hall@0");
    const ToolOutcome travelled = run_runner({"level", g, "Demo", "2"});
    EXPECT_EQ(travelled.code, 0) << d.label;
    EXPECT_EQ(lines_starting(travelled.out, "travel to Hall failed: "),
              std::vector<std::string>{"travel to Hall failed: travel to Hall: " + failure})
        << d.label;
  }
}

// The walk of natives over the script packages, and of tails over every
// package, ends at the first that cannot be loaded.
TEST_F(PackageWarnings, AScriptPackageThatAWalkCannotLoadEndsItWithItsError) {
  const std::string g = game().string();
  const SetAside script(script_package(), folder());
  for (const DamageCase& d : kDamages) {
    script.damage(d.damage);
    const std::string failure = expected_failure(script_package(), d.damage);
    for (const ToolOutcome& o : {run_pkg({"natives", g}), run_pkg({"tails", g, "Texture"})}) {
      SCOPED_TRACE(d.label);
      EXPECT_EQ(o.code, 1);
      EXPECT_EQ(lines_starting(o.err, "error: "), std::vector<std::string>{"error: " + failure}) << o.err;
      EXPECT_TRUE(o.err.ends_with(failure + "\n")) << o.err;
    }
  }
}

}  // namespace
}  // namespace qv7::testing
