/*
 * Checks a translation's text files against the installed edition's and prints the problems up to
 * a limit, then their total. check_language finds and loads both files of each package and hands
 * them to a single LanguageCheck. That walks the edition's keys for missing, altered, empty,
 * untranslated or undrawable values, then the tested file's keys for extra ones. Its problem count
 * runs on across the packages and decides the exit code.
 */
#include "run/lang_command.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <string>

#include <fmt/format.h>

#include "core/debug_text.h"
#include "core/game_config.h"
#include "core/ini.h"
#include "core/text.h"
#include "script/script_text.h"
#include "world/fonts/truetype_fonts.h"

namespace qv7::run {
namespace {

namespace fs = std::filesystem;

constexpr std::array<std::string_view, 2> kCheckedPackages = {"QvMenu", "SaveTips"};
// In this package only keys beginning so are texts; the rest are fixed
// values a translation must keep.
constexpr std::string_view kTipsPackage = "SaveTips";
// Must be lower case, since it is compared with the lowercased key: "Line01" counts as a text.
constexpr std::string_view kTipsTextPrefix = "line";

constexpr std::string_view kInternational = "int";
constexpr char32_t kFirstPrintableAscii = 0x20;
constexpr char32_t kLastPrintableAscii = 0x7E;
constexpr char32_t kFirstCyrillic = 0x400;
constexpr char32_t kLastCyrillic = 0x4FF;

// Letters of Russian a translation into these languages would not use.
struct ForeignLetters {
  std::string_view language;
  std::u32string_view letters;
};
// Both cases of each letter are listed because the search compares code points exactly. One such
// letter is enough to report a value.
constexpr std::array<ForeignLetters, 2> kForeignLetters = {{
    {"ukr", U"ыэъёЫЭЪЁ"},
    {"bel", U"иИщЩъЪ"},
}};
// Languages written without any Cyrillic letter.
constexpr std::array<std::string_view, 5> kNonCyrillicLanguages = {"int", "geo", "lav", "ger", "est"};

bool is_cyrillic(char32_t c) { return c >= kFirstCyrillic && c <= kLastCyrillic; }

// Sorting keeps the order of sections in the report independent of how the ini container stores
// them.
std::vector<std::string> sorted_section_names(const core::Ini& ini) {
  std::vector<std::string> names;
  names.reserve(ini.sections.size());
  for (const auto& [name, entries] : ini.sections) names.push_back(name);
  std::sort(names.begin(), names.end());
  return names;
}

class LanguageCheck {
 public:
  // covered_ is built from the member language_, as the parameter has been moved from by then.
  // That works only while language_ is declared before covered_, since members are initialised in
  // declaration order.
  LanguageCheck(std::string language, std::ostream& out)
      : language_(std::move(language)), covered_(covered_characters(language_)), out_(out) {
    // compare_entry looks characters up by binary search, which needs this order.
    std::sort(covered_.begin(), covered_.end());
  }

  void problem(const std::string& text) {
    ++problems_;
    // Counting goes on past the limit: the 60th problem is printed, the 61st only counted.
    if (problems_ <= kLanguageProblemLines) out_ << "  " << text << '\n';
  }

  // Both files read; every problem recorded. Gives the number of keys
  // compared.
  std::size_t compare(std::string_view package, const core::Ini& edition, const core::Ini& tested) {
    std::size_t compared = 0;
    for (const std::string& section : sorted_section_names(edition)) {
      for (const auto& [key, edition_value] : core::ini_section_entries(edition, section)) {
        ++compared;
        compare_entry(package, section, key, edition_value, core::ini_get(tested, section, key));
      }
    }
    // This second walk finds only keys the edition lacks; they count as problems but not as keys
    // compared.
    for (const std::string& section : sorted_section_names(tested)) {
      for (const auto& [key, value] : core::ini_section_entries(tested, section)) {
        if (!core::ini_get(edition, section, key)) {
          problem(fmt::format("{} [{}] {}: not in the edition's file", package, section, key));
        }
      }
    }
    return compared;
  }

  std::size_t problems() const { return problems_; }

 private:
  // Missing keys and fixed values return early. The tests after those do not exclude one another,
  // so a value that is untranslated and also holds characters the font lacks counts as two
  // problems.
  void compare_entry(std::string_view package, std::string_view section, std::string_view key,
                     std::string_view edition_value, std::optional<std::string_view> tested_value) {
    if (!tested_value) {
      problem(fmt::format("{} [{}] {}: missing", package, section, key));
      return;
    }
    const std::string_view value = *tested_value;
    // Fixed values must match exactly, blanks included, and skip the translation and font tests.
    if (package == kTipsPackage && !core::ascii_lower(key).starts_with(kTipsTextPrefix)) {
      if (value != edition_value) {
        problem(fmt::format("{} [{}] {}: is {}, must stay {}", package, section, key, value, edition_value));
      }
      return;
    }
    // An empty text is a problem only where the edition has one; blanks alone count as empty on
    // both sides.
    if (core::trim_white(value).empty() && !core::trim_white(edition_value).empty()) {
      problem(fmt::format("{} [{}] {}: empty", package, section, key));
    }
    const std::vector<char32_t> chars = script::text_chars(value);
    if (untranslated(chars)) problem(fmt::format("{} [{}] {}: not translated: {}", package, section, key, value));
    std::string lacking;
    for (const char32_t c : chars) {
      // A character that occurs twice is listed twice, but the key still gives a single problem.
      if (!std::binary_search(covered_.begin(), covered_.end(), c)) core::append_utf8(lacking, c);
    }
    if (!lacking.empty()) {
      problem(fmt::format("{} [{}] {}: characters the font lacks: {}", package, section, key, core::quoted(lacking)));
    }
  }

  // Judges by letters alone, in three ways: "ukr" and "bel" by their own list, the five
  // non-Cyrillic languages by any Cyrillic letter, and every other language, such as "rus", not at
  // all. So "ы" is reported for "ukr" and "ger" but not for "rus".
  bool untranslated(const std::vector<char32_t>& chars) const {
    for (const ForeignLetters& foreign : kForeignLetters) {
      if (foreign.language != language_) continue;
      return std::any_of(chars.begin(), chars.end(),
                         [&](char32_t c) { return foreign.letters.find(c) != std::u32string_view::npos; });
    }
    if (std::find(kNonCyrillicLanguages.begin(), kNonCyrillicLanguages.end(), language_) ==
        kNonCyrillicLanguages.end()) {
      return false;
    }
    return std::any_of(chars.begin(), chars.end(), is_cyrillic);
  }

  std::string language_;
  std::vector<char32_t> covered_;
  std::ostream& out_;
  std::size_t problems_ = 0;
};

}  // namespace

std::vector<char32_t> covered_characters(std::string_view language) {
  if (language != kInternational) return world::font_charset(language);
  std::vector<char32_t> set;
  // Both ends are included, which gives 0x7E - 0x20 + 1 = 95 characters.
  for (char32_t c = kFirstPrintableAscii; c <= kLastPrintableAscii; ++c) set.push_back(c);
  return set;
}

CommandOutcome check_language(std::string_view game_folder, std::string_view language,
                              std::optional<std::string_view> tested_folder, std::ostream& out) {
  const core::GameConfig config = core::load_game_config(fs::path(game_folder));
  // A tested folder replaces only the translation's side; the edition's files still come from the
  // game's System folder.
  const fs::path tested_dir = tested_folder ? fs::path(*tested_folder) : config.system_dir;
  // The language tables and "int" are compared exactly, so the code has to be lower case before
  // LanguageCheck sees it.
  const std::string tested_language = core::ascii_lower(language);
  LanguageCheck check(tested_language, out);
  for (const std::string_view package : kCheckedPackages) {
    const std::optional<fs::path> edition_path =
        core::find_file_ci(config.system_dir, fmt::format("{}.{}", package, config.language));
    // Without the edition's file there is nothing to compare with, so the command fails. A missing
    // tested file is just one problem, and the next package is still checked.
    if (!edition_path) {
      return CommandError{fmt::format("no {}.{} in {}", package, config.language, core::utf8_lossy(config.system_dir.string()))};
    }
    const std::optional<fs::path> tested_path =
        core::find_file_ci(tested_dir, fmt::format("{}.{}", package, tested_language));
    if (!tested_path) {
      check.problem(fmt::format("{}.{}: missing", package, tested_language));
      continue;
    }
    auto edition = core::load_ini_file(*edition_path);
    if (!edition.ok()) return CommandError{edition.error().text()};
    auto tested = core::load_ini_file(*tested_path);
    if (!tested.ok()) return CommandError{tested.error().text()};
    const std::size_t compared = check.compare(package, edition.value(), tested.value());
    out << fmt::format("{}.{}: {} keys checked against {}\n", package, tested_language, compared,
                       core::utf8_lossy(edition_path->string()));
  }
  // With 75 problems, 60 lines were printed and this adds "... 15 more".
  if (check.problems() > kLanguageProblemLines) {
    out << fmt::format("  ... {} more\n", check.problems() - kLanguageProblemLines);
  }
  out << fmt::format("{} problems\n", check.problems());
  return static_cast<std::uint32_t>(check.problems() == 0 ? 0 : 1);
}

}  // namespace qv7::run
