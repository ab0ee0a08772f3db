// qv7-run lang over builder System folders: the edition's files against a
// tested language's, key by key and character by character.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "support/temp_game_folder.h"
#include "tool_harness.h"

namespace qv7::run {
namespace {

using testing::run_runner;
using testing::ToolOutcome;

// The edition's menu file has four keys in two sections. The "4 keys checked" in the expected
// outputs counts these keys, so adding or removing one here changes those lines too.
constexpr std::string_view kEditionMenu =
    "[MainMenu]\r\nTitle=Main menu\r\nStart=Start\r\n\r\n[Options]\r\nSound=Sound\r\nMusic=Music\r\n";
// TipCount is the fixed value that a translation must repeat exactly, while Line1 and Line2 are
// texts that may differ.
constexpr std::string_view kEditionTips = "[Tips]\r\nTipCount=2\r\nLine1=Save often\r\nLine2=Mind the ledge\r\n";

// One run of the command: the files to write, then the whole output and the exit code they must
// give.
struct LangCase {
  const char* name;
  const char* language;  // as typed
  std::optional<std::string_view> menu;  // the tested QvMenu file, none for no file
  std::optional<std::string_view> tips;
  std::string expected;  // "<sys>" for the edition's System folder
  int code;
};

// An "int" edition, and the tested files in a folder of their own.
ToolOutcome run_case(const LangCase& c) {
  testing::TempGameFolder game;
  game->file("System/Default.ini", "[Engine.Engine]\r\nLanguage=int\r\n");
  game->file("System/QvMenu.int", kEditionMenu);
  game->file("System/SaveTips.int", kEditionTips);
  // The tested files get a lower-case extension however the language was typed, so "GER" still
  // writes QvMenu.ger, the name the output shows. The cast to unsigned char is needed because
  // std::tolower is undefined for negative char values.
  const std::string lower = [&] {
    std::string s = c.language;
    for (char& ch : s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return s;
  }();
  if (c.menu) game->file("Tested/QvMenu." + lower, *c.menu);
  if (c.tips) game->file("Tested/SaveTips." + lower, *c.tips);
  // Makes the folder exist even when a case gives neither file, so that the path passed below is a
  // real one.
  game->folder("Tested");
  ToolOutcome o = run_runner({"lang", game.root().string(), c.language, (game.root() / "Tested").string()});
  const std::string system = (game.root() / "System").string();
  // The temporary folder's path is not known beforehand, so each occurrence becomes "<sys>" before
  // the output is compared. Searching from the start again ends because the replacement does not
  // contain the path.
  for (std::size_t at = o.out.find(system); at != std::string::npos; at = o.out.find(system)) {
    o.out.replace(at, system.size(), "<sys>");
  }
  return o;
}

// In the GER case [MAINMENU] matches the edition's [MainMenu], since section names are compared
// without case. Its five problems are two missing keys (Sound, Music), two extra ones (Note, Back)
// and the absent SaveTips file, which counts as one problem and not one per key.
TEST(LangCommand, TestedFilesAgainstTheEdition) {
  // In the last case the quotes keep the trailing space, so TipCount "2 " differs from 2, and a
  // Line1 of one space counts as empty.
  const LangCase cases[] = {
      {"the edition's own texts", "int", kEditionMenu, kEditionTips,
       "QvMenu.int: 4 keys checked against <sys>/QvMenu.int\n"
       "SaveTips.int: 3 keys checked against <sys>/SaveTips.int\n"
       "0 problems\n",
       0},
      {"a missing file, a missing section, an extra key", "GER",
       "[MAINMENU]\r\nTitle=Hauptmenue\r\nStart=Los\r\nBack=Zurueck\r\n[Extra]\r\nNote=x\r\n", std::nullopt,
       "  QvMenu [options] Sound: missing\n"
       "  QvMenu [options] Music: missing\n"
       "  QvMenu [extra] Note: not in the edition's file\n"
       "  QvMenu [mainmenu] Back: not in the edition's file\n"
       "QvMenu.ger: 4 keys checked against <sys>/QvMenu.int\n"
       "  SaveTips.ger: missing\n"
       "5 problems\n",
       1},
      {"fixed values keep their bytes; tip lines are texts", "ger", kEditionMenu,
       "[Tips]\r\nTipCount=\"2 \"\r\nLine1=\" \"\r\nLine2=Achte auf die Kante\r\n",
       "QvMenu.ger: 4 keys checked against <sys>/QvMenu.int\n"
       "  SaveTips [tips] TipCount: is 2 , must stay 2\n"
       "  SaveTips [tips] Line1: empty\n"
       "SaveTips.ger: 3 keys checked against <sys>/SaveTips.int\n"
       "2 problems\n",
       1},
  };
  for (const LangCase& c : cases) {
    const ToolOutcome o = run_case(c);
    EXPECT_EQ(o.out, c.expected) << c.name;
    EXPECT_EQ(o.code, c.code) << c.name;
    // Problems in a translation show in the output and the exit code; the error stream stays
    // empty.
    EXPECT_EQ(o.err, "") << c.name;
  }
}

TEST(LangCommand, ScriptsAndCharactersOfTheTranslation) {
  // Each tested menu holds the edition's keys; the tips are the edition's.
  const auto menu = [](std::string_view title) {
    // Only the title varies, so a reported problem can come only from its characters.
    return fmt::format("[MainMenu]\r\nTitle={}\r\nStart=Start\r\n[Options]\r\nSound=Sound\r\nMusic=Music\r\n",
                       title);
  };
  // Puts a case's problem lines ahead of the two count lines. Despite the name, `lines` may hold
  // none or several, and the caller adds the total.
  const auto one_problem = [](std::string_view language, std::string lines) {
    return lines + fmt::format("QvMenu.{0}: 4 keys checked against <sys>/QvMenu.int\n"
                               "SaveTips.{0}: 3 keys checked against <sys>/SaveTips.int\n",
                               language);
  };
  // For Ukrainian and Belarusian, a title with a letter foreign to the language is reported and
  // one in its own letters passes. In the "int" case the title holds ü, a tab, ü and ü again,
  // listed in that order with the tab escaped.
  const struct {
    const char* name;
    const char* language;
    std::string menu;
    std::string expected;
  } cases[] = {
      // Cyrillic in German: not translated, and the one letter outside the
      // fonts' Cyrillic block is lacking as well.
      {"German (typed GER) with a Cyrillic word", "GER", menu("Hauptmenü мӧд"),
       one_problem("ger", "  QvMenu [mainmenu] Title: not translated: Hauptmenü мӧд\n"
                          "  QvMenu [mainmenu] Title: characters the font lacks: \"ӧ\"\n") +
           "2 problems\n"},
      {"Russian letter in Ukrainian", "ukr", menu("Головне мены"),
       one_problem("ukr", "  QvMenu [mainmenu] Title: not translated: Головне мены\n") + "1 problems\n"},
      {"Ukrainian letters only", "ukr", menu("Головне меню: ґ і ї є"), one_problem("ukr", "") + "0 problems\n"},
      {"Russian is never untranslated", "rus", menu("Главное меню ы э ъ ё"), one_problem("rus", "") + "0 problems\n"},
      {"Russian letter in Belarusian", "bel", menu("Настройки"),
       one_problem("bel", "  QvMenu [mainmenu] Title: not translated: Настройки\n") + "1 problems\n"},
      {"Belarusian letters only", "bel", menu("Галоўнае меню"), one_problem("bel", "") + "0 problems\n"},
      {"Georgian letters", "geo", menu("მთავარი მენიუ"), one_problem("geo", "") + "0 problems\n"},
      {"every lacking character, repeats and escapes included", "int", menu("Menü\tgrün ü"),
       one_problem("int", "  QvMenu [mainmenu] Title: characters the font lacks: \"ü\\tüü\"\n") + "1 problems\n"},
  };
  for (const auto& c : cases) {
    // The empty text and the 0 only fill the struct: run_case reads neither, and this test does
    // not check the exit code.
    const ToolOutcome o = run_case({c.name, c.language, c.menu, kEditionTips, "", 0});
    EXPECT_EQ(o.out, c.expected) << c.name;
  }
}

TEST(LangCommand, SixtyProblemsArePrintedAndTheRestCounted) {
  // 75 keys the tested file lacks.
  std::string edition = "[Many]\r\n";
  // Two digits keep the names equally long, from Key00 to Key74, so no key's name is the start of
  // another's.
  for (int i = 0; i < 75; ++i) edition += fmt::format("Key{:02}=Text\r\n", i);
  testing::TempGameFolder game;
  game->file("System/QvMenu.int", edition);
  game->file("System/SaveTips.int", kEditionTips);
  // The section is there but empty, so each of its keys is reported by itself.
  game->file("System/QvMenu.est", "[Many]\r\n");
  game->file("System/SaveTips.est", kEditionTips);
  // With no folder argument the tested .est files are read from the System folder, beside the
  // edition's.
  const ToolOutcome o = run_runner({"lang", game.root().string(), "est"});
  EXPECT_EQ(o.code, 1);
  // Key00 to Key59 are the sixty printed lines, and the file's count line follows directly. The
  // remaining 75 - 60 = 15 appear only as a number before the total.
  EXPECT_NE(o.out.find("  QvMenu [many] Key59: missing\nQvMenu.est: 75 keys checked against "), std::string::npos)
      << o.out;
  EXPECT_EQ(o.out.find("Key60"), std::string::npos);
  EXPECT_TRUE(o.out.ends_with("/SaveTips.int\n  ... 15 more\n75 problems\n")) << o.out;
}

// A tested file that is absent is one more problem to count, but without the edition's file there
// is nothing to compare with, so the command stops with an error.
TEST(LangCommand, AMissingEditionFileEndsTheCommand) {
  testing::TempGameFolder game;
  game->file("System/QvMenu.int", kEditionMenu);
  game->file("System/QvMenu.ger", kEditionMenu);
  const ToolOutcome o = run_runner({"lang", game.root().string(), "ger"});
  EXPECT_EQ(o.code, 1);
  // The first package's lines stay printed.
  EXPECT_TRUE(o.out.starts_with("QvMenu.ger: 4 keys checked against ")) << o.out;
  EXPECT_EQ(o.err, fmt::format("error: no SaveTips.int in {}\n", (game.root() / "System").string()));
}

}  // namespace
}  // namespace qv7::run
