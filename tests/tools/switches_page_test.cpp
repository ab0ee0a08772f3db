// docs/switches.md documents every QV7_ switch the programs read, and no
// other: the set of names that src/ and tools/ read must be the set of the
// page's entries. A name is read where a source file holds it as a whole
// string literal ("QV7_WATCH"); the page documents a name with an entry
// heading of the form #### `QV7_WATCH`. Comment lines do not count.
//
// Every switch name is written out whole in the code today. A name put
// together at run time from pieces would escape the search: such a name
// belongs in kNamesBuiltFromPieces below with the reason, and a literal that
// looks like a piece ("QV7_" alone, or one ending in "_") fails the test
// until it is listed there.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "tool_harness.h"

namespace qv7::testing {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kPage = "docs/switches.md";
constexpr std::string_view kSourceFolders[] = {"src", "tools"};

// A switch name the code builds from pieces, which the literal search
// cannot see, with why it is built that way.
struct BuiltName {
  std::string_view name;
  std::string_view reason;
};
// None today.
const std::vector<BuiltName> kNamesBuiltFromPieces = {};

bool is_source_file(const fs::path& path) {
  const std::string extension = path.extension().string();
  return extension == ".cpp" || extension == ".h";
}

bool is_comment_line(const std::string& line) {
  const std::size_t text = line.find_first_not_of(" \t");
  return text != std::string::npos && line.compare(text, 2, "//") == 0;
}

bool is_name_character(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; }

// The QV7_ names the line holds as whole string literals.
std::vector<std::string> switch_literals(const std::string& line) {
  constexpr std::string_view kOpening = "\"QV7_";
  std::vector<std::string> found;
  for (std::size_t at = line.find(kOpening); at != std::string::npos; at = line.find(kOpening, at + 1)) {
    std::size_t end = at + 1;
    while (end < line.size() && is_name_character(line[end])) ++end;
    if (end < line.size() && line[end] == '"') found.push_back(line.substr(at + 1, end - at - 1));
  }
  return found;
}

// Each name read by the code, with the first place that reads it.
std::map<std::string, std::string> names_read_by_the_code(std::vector<std::string>& pieces) {
  std::map<std::string, std::string> names;
  for (const std::string_view folder : kSourceFolders) {
    const fs::path root = fs::path(QV7_SOURCE_DIR) / folder;
    std::vector<fs::path> files;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
      if (entry.is_regular_file() && is_source_file(entry.path())) files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
      std::istringstream text(read_text(file));
      std::size_t number = 0;
      for (std::string line; std::getline(text, line);) {
        ++number;
        if (is_comment_line(line)) continue;
        for (const std::string& name : switch_literals(line)) {
          const std::string where = fs::relative(file, QV7_SOURCE_DIR).string() + ":" + std::to_string(number);
          if (name == "QV7_" || name.ends_with('_')) {
            pieces.push_back(name + " at " + where);
            continue;
          }
          names.emplace(name, where);
        }
      }
    }
  }
  for (const BuiltName& built : kNamesBuiltFromPieces) names.emplace(built.name, built.reason);
  return names;
}

// Each name the page has an entry for, with how many entries it has.
std::map<std::string, int> names_on_the_page() {
  constexpr std::string_view kEntry = "#### `";
  std::map<std::string, int> names;
  std::istringstream text(read_text(fs::path(QV7_SOURCE_DIR) / kPage));
  for (std::string line; std::getline(text, line);) {
    if (!line.starts_with(kEntry)) continue;
    const std::size_t close = line.find('`', kEntry.size());
    if (close == std::string::npos) continue;
    const std::string name = line.substr(kEntry.size(), close - kEntry.size());
    if (name.starts_with("QV7_")) ++names[name];
  }
  return names;
}

TEST(SwitchesPage, DocumentsEverySwitchTheProgramsReadAndNoOther) {
  std::vector<std::string> pieces;
  const std::map<std::string, std::string> read = names_read_by_the_code(pieces);
  const std::map<std::string, int> documented = names_on_the_page();
  ASSERT_FALSE(read.empty()) << "no QV7_ switch found under src/ and tools/";
  ASSERT_FALSE(documented.empty()) << "no switch entry on " << kPage;

  for (const std::string& piece : pieces) {
    ADD_FAILURE() << "a piece of a switch name, " << piece
                  << ": list the name it builds in kNamesBuiltFromPieces with the reason";
  }
  for (const auto& [name, where] : read) {
    EXPECT_TRUE(documented.contains(name)) << name << " is read (" << where << ") but has no entry on " << kPage;
  }
  for (const auto& [name, entries] : documented) {
    EXPECT_TRUE(read.contains(name)) << name << " has an entry on " << kPage << " but no program reads it";
    EXPECT_EQ(entries, 1) << name << " has " << entries << " entries on " << kPage;
  }
}

}  // namespace
}  // namespace qv7::testing
