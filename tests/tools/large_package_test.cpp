// A package that passes its header's checks but is larger than the memory
// left (a sparse file just under the 4 GiB a package may have, in a run
// whose address space is limited to far less) cannot be read whole: each
// command that reads it ends with the system's reason, as for any file
// that cannot be read, never with an abort, and writes nothing.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "support/address_space_limit.h"
#include "support/demo_game.h"
#include "support/temp_dir.h"
#include "tool_harness.h"

namespace qv7::testing {
namespace {

namespace fs = std::filesystem;

constexpr std::uintmax_t kLargestPackageBytes = 0xFFFFFFFF;
constexpr std::chrono::milliseconds kEndsWithin{30'000};

// Every file below the folder, for telling what a run wrote.
std::set<std::string> files_below(const fs::path& folder) {
  std::set<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) files.insert(entry.path().string());
  return files;
}

TEST(LargePackage, APackageThatMemoryCannotHoldIsAnUnreadableFile) {
  if (kAddressSanitizer) GTEST_SKIP() << "the sanitizer's memory cannot be limited, and it ends the process itself";
  const TempDir dir;
  const fs::path game = dir.path() / "demo-game";
  std::string error;
  ASSERT_TRUE(write_demo_game(game, &error)) << error;
  // The map keeps its header, which passes; the rest reads as zeros.
  const fs::path hall = game / "Maps" / "Hall.unr";
  fs::resize_file(hall, kLargestPackageBytes);
  const fs::path outputs = dir.make_dir("outputs");
  const fs::path streams = dir.make_dir("streams");
  const std::string g = game.string();
  const struct {
    const char* program;
    std::vector<std::string> args;
  } cases[] = {
      {QV7_PKG_PROGRAM, {"info", hall.string()}},
      {QV7_PKG_PROGRAM, {"names", hall.string()}},
      {QV7_RUN_PROGRAM, {"level", g, "Hall", "5"}},
      {QV7_VIEW_PROGRAM, {"shot", g, "Hall", (outputs / "Hall.png").string()}},
  };
  const std::set<std::string> before = files_below(game);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0]);
    const std::optional<int> status = run_with_address_space_limit(
        c.program, c.args, streams / "out", streams / "err", kSmallAddressSpace, kEndsWithin);
    ASSERT_TRUE(status);
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << *status;
    EXPECT_EQ(read_text(streams / "err"), "error: " + hall.string() + ": Cannot allocate memory\n");
    EXPECT_EQ(read_text(streams / "out"), "");
    EXPECT_TRUE(fs::is_empty(outputs));
    EXPECT_EQ(files_below(game), before);
  }
}

}  // namespace
}  // namespace qv7::testing
