#pragma once
// The demo game's HUD (demo_game_canvas.cpp): Engine's Font, Canvas (with
// its drawing properties and natives) and HUD classes, DemoGame's DemoHUD,
// which DemoPlayerController spawns into its myHUD (declared with the
// input) as it begins play, the
// font package with the bitmap font DemoFont and an icon, and the
// localisation of the TrueType faces that stand in for DemoFont.

#include <string>
#include <string_view>

#include "support/byte_writer.h"
#include "support/script_package.h"

namespace qv7::testing::demo {

inline constexpr std::string_view kDemoFontsPackage = "DemoFonts";
inline constexpr std::string_view kDemoFontName = "DemoFont";
inline constexpr std::string_view kDemoFontPage = "DemoFontPage";
inline constexpr std::string_view kDemoIconName = "DemoIcon";
// DemoFont's glyphs: 6 by 10 texels, the pen moving one more.
inline constexpr int kDemoGlyphWidth = 6;
inline constexpr int kDemoGlyphHeight = 10;
inline constexpr int kDemoFontSpacing = 1;
// What DemoHUD draws: the title in DemoFont at (kHudLeft, kHudTop), the
// icon below it, a line in a TrueType font of kHudNativeFontSize pixels,
// and the paragraph wrapped at kHudWrapWidth.
inline constexpr std::string_view kHudTitle = "DEMO ROOM";
inline constexpr std::string_view kHudNativeFace = "Arial";
inline constexpr int kHudNativeFontSize = 16;
inline constexpr std::string_view kHudNativeLine = "Welcome to the demo room";
inline constexpr std::string_view kHudParagraph =
    "The HUD wraps this short paragraph at the spaces between its words.";
inline constexpr float kHudLeft = 24.0f;
inline constexpr float kHudTop = 20.0f;
inline constexpr float kHudIconSize = 32.0f;
inline constexpr float kHudWrapWidth = 240.0f;
// DemoHUD's DrawColor, set member by member.
inline constexpr int kHudRed = 255;
inline constexpr int kHudGreen = 214;
inline constexpr int kHudBlue = 96;
inline constexpr int kHudAlpha = 255;

struct EngineCanvasRefs {
  ObjRef object = 0;
  ObjRef actor = 0;
  ObjRef texture = 0;
};
void add_engine_canvas(ScriptPackageWriter& w, const EngineCanvasRefs& refs);

struct GameCanvasRefs {
  ObjRef player_controller = 0;  // DemoPlayerController
};
// Gives DemoHUD.
ObjRef add_game_canvas(ScriptPackageWriter& w, const GameCanvasRefs& refs);

// Textures/DemoFonts.utx.
ByteVec font_package();
// System/QNFFont.int and QNFFont.rus.
std::string qnffont_int();
std::string qnffont_rus();

}  // namespace qv7::testing::demo
