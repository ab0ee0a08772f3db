/*
 * Writes packages to disk, runs the command-line tools and compares exit code, standard output and
 * standard error with exact expected text. Reports on readable packages must end with 0 and match
 * golden files, file errors with 1, and wrong arguments with 2 and the usage text. Two packages
 * feed the reports: a regular sample, and one assembled from corner cases. PkgReports and
 * PkgDispatch go through run_pkg, while the Programs test runs the built executables and reuses
 * one of the same golden files.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/file_bytes.h"
#include "support/package_builder.h"
#include "support/sample_packages.h"
#include "tool_harness.h"

namespace qv7::pkg {
namespace {

namespace fs = std::filesystem;
using testing::ToolOutcome;
using testing::expect_golden;
using testing::read_text;
using testing::run_pkg;
using testing::run_program;
using testing::ByteVec;
using testing::PackageBuilder;

// Both PkgReports tests write straight into this folder and stay apart only by file name, so a new
// test needs unused names or a subfolder. FileErrors also passes the folder itself as a package
// path.
const fs::path kTmpDir = fs::path(QV7_BINARY_DIR) / "tmp" / "tools";

// Compared as a whole string, so spacing and line order count. Commands that this text does not
// list, such as hex or natives, are expected to be refused with it.
constexpr const char* kPkgUsage =
    "usage:\n"
    "  qv7-pkg info <package file>\n"
    "  qv7-pkg exports <package file>\n"
    "  qv7-pkg imports <package file>\n"
    "  qv7-pkg names <package file>\n"
    "  qv7-pkg dump <QV7 folder> <package name> <object path>\n"
    "  qv7-pkg check <QV7 folder> [package name] [-v]\n";

// CTest runs the tests of this file in parallel processes, so each test
// writes its files under a folder of its own.
fs::path write_package(const std::string& file_name, const ByteVec& bytes,
                       const fs::path& dir = kTmpDir) {
  const fs::path path = dir / file_name;
  testing::write_file_bytes(path, bytes);
  return path;
}

// A package that shows the reports' corner cases: no generations, a class
// export, names longer than their columns and with accents, references out of
// range, and a UTF-16 name.
ByteVec odd_package() {
  PackageBuilder b;
  // The largest 16-bit licensee version and all 32 flag bits set give these fields their widest
  // values.
  b.file_version(0).licensee_version(65535).package_flags(0xFFFFFFFF);
  b.name("None");
  const testing::ObjRef core = b.add_import("Core", "Package", "Core");
  // The class name is 40 characters long. The returned reference serves again below as the class
  // of an export.
  const testing::ObjRef long_class = b.add_import(
      "Core", "AVeryLongClassNameThatOverflowsItsColumn", "Deep", core);
  // The accented names are UTF-8, so bytes and characters differ: the first has 5 bytes but 3
  // characters. Padding a column by bytes would misalign it. The outer -77 lies far beyond the
  // three imports added here.
  b.add_import("\xC3\x89t\xC3\xA9", "Cl\xC3\xA4ss", "Orphan", -77);
  // Class reference 0 makes this the class export. It is also the outer of the next export, which
  // gives that one a dotted path.
  const testing::ObjRef outer = b.add_export({.class_ref = 0, .name = b.name("Thing")});
  // The name alone has 53 characters, and "Thing." in front brings the path to 59. The flags set
  // only the top bit of 32.
  b.add_export({.class_ref = long_class,
                .outer = outer,
                .name = b.name("AnExportWhoseDottedPathIsLongerThanFiftyCharactersAll"),
                .flags = 0x80000000,
                .body = ByteVec(300, 0)});
  // Only four exports are added, so class 42 and outer 99 both point past the table; the next
  // export does the same with a negative reference.
  b.add_export({.class_ref = 42, .outer = 99, .name = b.name("Stray")});
  b.add_export({.class_ref = -42, .name = b.name("Gr\xC3\xBC\xC3\x9F")});
  // The text is handed over as UTF-8 and stored as UTF-16. The euro sign has no Latin-1 code,
  // unlike the accented letters above, and no import or export uses this name, so it shows only in
  // the name table.
  b.add_name({.text = "Wide\xE2\x82\xAC", .flags = 0x12, .utf16 = true});
  return b.build().bytes;
}

struct GoldenCase {
  const char* command;
  const char* package;
  const char* golden;
};

TEST(PkgReports, MatchGoldenFiles) {
  const fs::path sample = write_package("Sample.utx", testing::sample_package().bytes);
  const fs::path odd = write_package("Odd.u", odd_package());
  const GoldenCase cases[] = {
      {"info", "sample", "sample_info.txt"},     {"exports", "sample", "sample_exports.txt"},
      {"imports", "sample", "sample_imports.txt"}, {"names", "sample", "sample_names.txt"},
      {"info", "odd", "odd_info.txt"},           {"exports", "odd", "odd_exports.txt"},
      {"imports", "odd", "odd_imports.txt"},     {"names", "odd", "odd_names.txt"},
  };
  for (const GoldenCase& c : cases) {
    // Any key other than "sample" selects the odd package.
    const fs::path& path = std::string(c.package) == "sample" ? sample : odd;
    const ToolOutcome o = run_pkg({c.command, path.string()});
    // The golden file's name identifies the failing row, and EXPECT lets the remaining rows run.
    EXPECT_EQ(o.code, 0) << c.golden;
    EXPECT_EQ(o.err, "") << c.golden;
    expect_golden(o.out, c.golden);
  }
}

TEST(PkgReports, FileErrors) {
  // No test may create this file, since the first case depends on its absence.
  const fs::path missing = kTmpDir / "missing.u";
  const fs::path foreign = write_package("Foreign.u", ByteVec(64, 0));
  // The cut falls inside a 16-byte read: starting at 0x24, which is 36, it would need 52 bytes,
  // and only 50 are left.
  const fs::path truncated = write_package("Short.u", testing::sample_package().truncated(50));
  struct Case {
    std::string command;
    fs::path path;
    std::string err;
  };
  // The texts for the missing file and the directory are the system's own error messages, prefixed
  // with the path.
  const Case cases[] = {
      {"info", missing, "error: " + missing.string() + ": No such file or directory\n"},
      {"exports", foreign, "error: not a package (tag 0x00000000)\n"},
      {"names", truncated, "error: unexpected end of data at 0x24 (needed 16 bytes)\n"},
      {"imports", kTmpDir, "error: " + kTmpDir.string() + ": Is a directory\n"},
  };
  for (const Case& c : cases) {
    const ToolOutcome o = run_pkg({c.command, c.path.string()});
    EXPECT_EQ(o.code, 1) << c.command;
    EXPECT_EQ(o.out, "") << c.command;
    EXPECT_EQ(o.err, c.err) << c.command;
  }
}

TEST(PkgDispatch, UsageErrors) {
  // The rows cover no command, an empty one, wrong letter case, unknown commands, and too few or
  // too many arguments. The named files need not exist: exit code 2 rather than 1 shows that
  // arguments are checked before a file is opened.
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"Info", "x.u"},
      {"info"},
      {"info", "a.u", "b.u"},
      {"frobnicate", "x"},
      {"tails", "folder"},
      {"dump", "folder", "pkg"},
      {"hex", "folder", "pkg", "obj", "0"},
      {"disasm", "folder", "pkg", "*", "extra"},
      {"natives"},
      {"check"},
      {"textures", "folder", "pkg"},
      {"lightmaps", "folder", "map", "extra"},
      {"sounds", "folder"},
      {""},
  };
  for (const auto& args : cases) {
    const ToolOutcome o = run_pkg(args);
    // The row without arguments has no args[0] to print.
    EXPECT_EQ(o.code, 2) << (args.empty() ? "(none)" : args[0]);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, kPkgUsage);
  }
}

TEST(Programs, ExitCodesAndStreams) {
  // The subfolder keeps this Sample.utx apart from the one MatchGoldenFiles may be writing at the
  // same moment.
  const fs::path sample =
      write_package("Sample.utx", testing::sample_package().bytes, kTmpDir / "programs");
  const fs::path streams = kTmpDir / "programs";
  const ToolOutcome info = run_program(QV7_PKG_PROGRAM, {"info", sample.string()}, streams);
  EXPECT_EQ(info.code, 0);
  expect_golden(info.out, "sample_info.txt");
  EXPECT_EQ(info.err, "");

  const ToolOutcome usage = run_program(QV7_PKG_PROGRAM, {"info"}, streams);
  EXPECT_EQ(usage.code, 2);
  EXPECT_EQ(usage.out, "");
  EXPECT_EQ(usage.err, kPkgUsage);

  const ToolOutcome missing = run_program(QV7_PKG_PROGRAM, {"names", "/nonexistent/x.u"}, streams);
  EXPECT_EQ(missing.code, 1);
  EXPECT_EQ(missing.err, "error: /nonexistent/x.u: No such file or directory\n");

  // The capital letter is deliberate input: command names are matched by case here too.
  const ToolOutcome runner = run_program(QV7_RUN_PROGRAM, {"Classes", "folder"}, streams);
  EXPECT_EQ(runner.code, 2);
  EXPECT_EQ(runner.out, "");
  EXPECT_EQ(runner.err, "usage: qv7-run classes <QV7 folder> [class]\n");

  const ToolOutcome viewer = run_program(QV7_VIEW_PROGRAM, {}, streams);
  EXPECT_EQ(viewer.code, 2);
  EXPECT_EQ(viewer.out, "");
  EXPECT_EQ(viewer.err,
            "usage: qv7-view shot <QV7 folder> <map> <out.png> [x,y,z,pitch,yaw]\n"
            "       qv7-view play <QV7 folder> <map> <out.png> [ticks]\n");
}

}  // namespace
}  // namespace qv7::pkg
