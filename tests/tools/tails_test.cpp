// qv7-pkg tails over a builder game folder, with the example limits 0, 7 and
// the default 20.

#include <gtest/gtest.h>


#include "export_fixtures.h"
#include "pkg/tails_report.h"
#include "tool_harness.h"

namespace qv7::pkg {
namespace {

namespace fs = std::filesystem;
using testing::ToolOutcome;
using testing::expect_golden;
using testing::run_pkg;

// An unreadable limit such as abc or -5 must give the same golden text as no limit at all, while
// +7 counts as 7 and the argument after it is ignored. A limit of 0 has a golden file of its own,
// so it is not taken for the default.
TEST(Tails, HistogramsMatchGoldenFiles) {
  const fs::path game = fixtures::tails_game("tails_golden");
  struct Case {
    std::vector<std::string> extra;  // after the class name
    const char* golden;
  };
  const Case cases[] = {
      {{}, "tails_limit20.txt"},     {{"abc"}, "tails_limit20.txt"},
      {{"-5"}, "tails_limit20.txt"}, {{"+7", "ignored"}, "tails_limit7.txt"},
      {{"0"}, "tails_limit0.txt"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"tails", game.string(), "texture"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    const ToolOutcome o = run_pkg(args);
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(o.err, "");
    expect_golden(o.out, c.golden);
  }
}

TEST(Tails, ClassesWithoutObjectsOrDecoder) {
  const fs::path game = fixtures::tails_game("tails_empty");
  // An object that fails to decode is part of the report: Sound prints its error line and counts
  // 1, yet the exit code stays 0 as for the other two classes.
  for (const char* cls : {"Music", "Nothing", "Sound"}) {
    const ToolOutcome o = run_pkg({"tails", game.string(), cls});
    EXPECT_EQ(o.code, 0) << cls;
    const std::string expected =
        std::string(cls) == "Sound"
            ? "error Beta:Beta.Bang: unexpected end of data at 0x54 (needed 4 bytes)\n1 errors\n"
            : "0 errors\n";
    EXPECT_EQ(o.out, expected) << cls;
  }
}

TEST(Tails, PackageThatDoesNotLoadEndsTheCommand) {
  const fs::path game = fixtures::tails_game("tails_broken");
  // Sixty-four zero bytes read as tag 0x00000000, which ends the command with code 1. The Alpha
  // line expected below shows that another package was worked through before this one.
  fixtures::write_file(game, "Textures", "Zulu.utx", fixtures::ByteVec(64, 0));
  const ToolOutcome o = run_pkg({"tails", game.string(), "Texture"});
  EXPECT_EQ(o.code, 1);
  EXPECT_EQ(o.err, "error: not a package (tag 0x00000000)\n");
  // Error lines printed on the way stay; the histogram never comes.
  EXPECT_EQ(o.out.find("bytes left"), std::string::npos);
  EXPECT_NE(o.out.find("error Alpha:Alpha.Cut0: "), std::string::npos);

  const ToolOutcome missing = run_pkg({"tails", (game / "nowhere").string(), "Texture"});
  EXPECT_EQ(missing.code, 1);
  // rfind with position 0 tests for a prefix, so whatever follows the path in the message is left
  // open.
  EXPECT_EQ(missing.err.rfind("error: " + (game / "nowhere").string() + ": ", 0), 0u);
}

TEST(NativeOutcome, ClassNamesAreMatchedExactly) {
  const package::Package pkg;
  // One zero byte is a complete empty list: the decoders that get it must use it up and leave 0
  // bytes.
  const std::uint8_t empty_list[] = {0};
  struct Case {
    const char* layout_class;
    package::Bytes data;
    NativeOutcomeKind kind;
  };
  const Case cases[] = {
      {"Palette", empty_list, NativeOutcomeKind::Decoded},
      {"Texture", empty_list, NativeOutcomeKind::Decoded},
      {"Polys", {}, NativeOutcomeKind::Failed},
      {"Model", {}, NativeOutcomeKind::Failed},
      {"StaticMeshInstance", {}, NativeOutcomeKind::Failed},
      {"MeshAnimation", {}, NativeOutcomeKind::Failed},
      {"palette", empty_list, NativeOutcomeKind::NoDecoder},
      {"Music", {}, NativeOutcomeKind::NoDecoder},
      {"Mesh", {}, NativeOutcomeKind::NoDecoder},
      {"LodMesh", {}, NativeOutcomeKind::NoDecoder},
  };
  for (const Case& c : cases) {
    package::Reader reader(c.data, 0x100);
    // The reader was given 0x100 as the place of its first byte, so a decoder that finds no data
    // must report 0x100 and not 0.
    const NativeOutcome outcome = decode_native_outcome(c.layout_class, pkg, reader);
    EXPECT_EQ(outcome.kind, c.kind) << c.layout_class;
    if (c.kind == NativeOutcomeKind::Decoded) {
      EXPECT_EQ(reader.remaining(), 0u) << c.layout_class;
    }
    if (c.kind == NativeOutcomeKind::Failed) {
      EXPECT_EQ(outcome.error.rfind("unexpected end of data at 0x100", 0), 0u)
          << c.layout_class << ": " << outcome.error;
    }
  }
}

TEST(Tails, LimitParsing) {
  EXPECT_EQ(parse_tails_limit(std::nullopt), 20u);
  EXPECT_EQ(parse_tails_limit("0"), 0u);
  EXPECT_EQ(parse_tails_limit("+7"), 7u);
  // The largest 64-bit value still parses; one more overflows and falls back to 20 in the list
  // below, as do a lone sign, blanks and hexadecimal.
  EXPECT_EQ(parse_tails_limit("18446744073709551615"), 18446744073709551615u);
  for (const char* bad : {"abc", "-5", "+", "-", "", " 7", "7 ", "18446744073709551616", "0x10"}) {
    EXPECT_EQ(parse_tails_limit(bad), 20u) << bad;
  }
}

}  // namespace
}  // namespace qv7::pkg
