/*
 * Pins how package names become file stems: which characters are replaced, which device names gain
 * an underscore, where long names are cut, and that the joined path stays directly in its folder.
 */
#include "pkg/safe_file_name.h"

#include <gtest/gtest.h>

namespace qv7::pkg {
namespace {

TEST(SafeFileName, ReplacesSeparatorsAndCharactersFileSystemsRefuse) {
  struct Case {
    std::string in;
    std::string out;
  };
  // Each refused character gives one underscore, so the six of "../../" give six. Device names are
  // matched in any case after replacement: "AUX.Grp" is already "AUX_Grp" and gains nothing.
  const Case cases[] = {
      {"Pkg.Grp.Tex", "Pkg_Grp_Tex"},
      {"A.B", "A_B"},
      {"../../etc/passwd", "______etc_passwd"},
      {"..\\..\\Windows", "______Windows"},
      {"/rooted", "_rooted"},
      {"C:\\x", "C__x"},
      {"a*b?c\"d<e>f|g", "a_b_c_d_e_f_g"},
      {std::string("tab\there\nnul") + '\0' + "x\x7F", "tab_here_nul_x_"},
      {"", "_"},
      {"Caf\xC3\xA9 \xE2\x82\xAC", "Caf\xC3\xA9 \xE2\x82\xAC"},  // other text stays
      {"CON", "CON_"},
      {"nul", "nul_"},
      {"Com7", "Com7_"},
      {"LPT1", "LPT1_"},
      {"COM0", "COM0"},
      {"CONSOLE", "CONSOLE"},
      {"AUX.Grp", "AUX_Grp"},
  };
  for (const Case& c : cases) EXPECT_EQ(safe_file_name(c.in), c.out) << c.in;
}

TEST(SafeFileName, LongNamesAreCutAtACharacterBoundary) {
  EXPECT_EQ(safe_file_name(std::string(300, 'a')), std::string(kMaxFileStemBytes, 'a'));
  // 199 bytes, then a two-byte character that would straddle the limit.
  const std::string text = std::string(199, 'a') + "\xC3\xA9" + "tail";
  // The limit is 200 bytes, so keeping the character would need 201; it is dropped whole.
  EXPECT_EQ(safe_file_name(text), std::string(199, 'a'));
}

TEST(SafeFileName, NamesFromPackagesStayInsideTheFolder) {
  const std::filesystem::path folder = "/out/dir";
  for (const char* name : {"../../x", "/etc/passwd", "..", ".", "\\\\server\\share", "C:/x", ""}) {
    const std::filesystem::path path = file_in_folder(folder, safe_file_name(name) + ".png");
    EXPECT_EQ(path.parent_path(), folder) << name;
    // Normalising resolves dot-dot parts, which the plain parent above would not show.
    EXPECT_EQ(path.lexically_normal().parent_path(), folder) << name;
  }
}

}  // namespace
}  // namespace qv7::pkg
