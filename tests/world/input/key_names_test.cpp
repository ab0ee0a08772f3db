/*
 * Checks key_name against a table of codes, including gaps and codes past the last name, which
 * must give an empty text, and then counts the names.
 */
#include "world/input/key_names.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace qv7::world {
namespace {

TEST(KeyNames, CodesAndGaps) {
  const struct {
    std::uint32_t code;
    std::string_view name;
  } cases[] = {
      {65, "A"},          {90, "Z"},         {48, "0"},          {57, "9"},
      {105, "NumPad9"},   {112, "F1"},       {135, "F24"},       {110, "NumPadPeriod"},
      {111, "GreySlash"}, {1, "LeftMouse"},  {222, "SingleQuote"}, {239, "MouseWheelUp"},
      {240, "MouseWheelDown"},
      {0, ""},            {3, ""},           {5, ""},            {108, ""},
      {136, ""},          {241, ""},         {256, ""},          {4294967295u, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(key_name(c.code), c.name) << c.code;

  int named = 0;
  // Runs past 255 so that a name added, lost or placed just above the byte range changes the
  // count.
  for (std::uint32_t code = 0; code < 300; ++code) named += key_name(code).empty() ? 0 : 1;
  EXPECT_EQ(named, 119);
}

}  // namespace
}  // namespace qv7::world
