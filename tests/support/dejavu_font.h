#pragma once
// Where the system keeps DejaVu Sans: the TrueType face that the font
// tests, the demo's drawn HUD and menu, and the text benchmark load through
// QV7_FONT.

namespace qv7::testing {

inline constexpr const char* kDejaVuSansPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

}  // namespace qv7::testing
