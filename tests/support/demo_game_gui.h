#pragma once
// The demo game's menu (demo_game_gui.cpp): Engine's script GUI classes
// with their natives, the GUIController's menu properties, the package
// QGame with the front-end page QVPageFrontend, its template controls, a
// button style, a slider track style and the menu font, and
// DemoGUIController's OpenMenu, which makes the front-end page, pushes it
// onto its MenuStack and has it make its controls (and answers false,
// making nothing, for a class it does not know). The start-menu rule
// opens it at every load of Demo: a small translucent panel in the top
// right corner, clear of the HUD.

#include <array>
#include <cstdint>
#include <string_view>

#include "support/byte_writer.h"
#include "support/script_package.h"

namespace qv7::testing::demo {

inline constexpr std::string_view kQGamePackage = "QGame";
inline constexpr std::string_view kFrontendPage = "QVPageFrontend";
inline constexpr std::string_view kFrontendPagePath = "QGame.QVPageFrontend";
// The page's parts, as the page lists them in its Controls (the slider is
// an owned control, appended by InitializeControls).
inline constexpr std::string_view kMenuBackground = "MenuBackground";
inline constexpr std::string_view kMenuTitle = "MenuTitle";
inline constexpr std::string_view kStartButton = "StartButton";
inline constexpr std::string_view kVolumeSlider = "VolumeSlider";
inline constexpr std::string_view kMenuTitleText = "DEMO MENU";
inline constexpr std::string_view kStartCaption = "Start";
// StartClicked's line in the script log, followed by the count of clicks.
inline constexpr std::string_view kStartClickedLine = "QVPageFrontend.StartClicked ";
// The slider runs from 0 to 100 and starts at 50, or at the value stored
// under its IniOption when there is one. A drag keeps its thumb under the
// pointer: the value at the press, moved by the range over the thumb's
// travel (the slider's width less its height) for each pixel the pointer
// is from where it pressed, and kept within the range.
inline constexpr float kSliderMin = 0.0f;
inline constexpr float kSliderMax = 100.0f;
inline constexpr float kSliderStart = 50.0f;
// Where the parts lie, as fractions of the canvas and pixels.
inline constexpr float kMenuLeft = 0.74f;
inline constexpr float kMenuTop = 0.04f;
inline constexpr float kMenuWidth = 0.24f;
inline constexpr float kMenuHeight = 0.36f;
inline constexpr float kPartLeft = 0.75f;
inline constexpr float kPartWidth = 0.22f;
inline constexpr float kTitleTop = 0.06f;
inline constexpr float kTitleHeight = 20.0f;
inline constexpr float kButtonTop = 0.12f;
inline constexpr float kButtonHeight = 32.0f;
inline constexpr float kSliderTop = 0.22f;
inline constexpr float kSliderHeight = 20.0f;
// Below the slider (owned controls appended after it): a combo box
// choosing the detail level, then the Quit button, whose click opens the
// exit page.
inline constexpr std::string_view kDetailCombo = "DetailCombo";
inline constexpr std::array<std::string_view, 3> kDetailLevels = {"Low", "Medium", "High"};
inline constexpr std::int32_t kDetailChosen = 1;
inline constexpr float kComboTop = 0.28f;
inline constexpr float kComboHeight = 24.0f;
inline constexpr std::string_view kQuitButton = "QuitButton";
inline constexpr std::string_view kQuitCaption = "Quit";
inline constexpr float kQuitTop = 0.34f;
// The setting the slider stores, through the console's "set", when the
// mouse lets go of it, and reads back through its "get" when its page
// opens.
inline constexpr std::string_view kVolumeOption = "ini:DemoMenu Volume";

// The travel page, opened only on request: one button whose click asks for
// travel to the demo's Hall through the level's NextURL, logging
// kTravelClickedLine. Its middle lies at (179.2, 59.2) on a 1280 by 720
// canvas, clear of the front-end page.
inline constexpr std::string_view kTravelPage = "QVPageTravel";
inline constexpr std::string_view kTravelPagePath = "QGame.QVPageTravel";
inline constexpr std::string_view kTravelButton = "TravelButton";
inline constexpr std::string_view kTravelCaption = "Travel";
inline constexpr std::string_view kTravelClickedLine = "QVPageTravel.TravelClicked";
inline constexpr float kTravelLeft = 0.03f;
inline constexpr float kTravelTop = 0.06f;

// The exit page, opened only on request: "Quit the demo?" over Yes and No,
// its owned lblMsg, btnYes and btnNo; each button logs its handler's name,
// Yes then hands the console kExitCommand (the game's exit), and No closes
// the page.
// No's middle lies at (736, 376) on a 1280 by 720 canvas.
inline constexpr std::string_view kExitPage = "QVPageExit";
inline constexpr std::string_view kExitPagePath = "QGame.QVPageExit";
inline constexpr std::string_view kExitQuestion = "Quit the demo?";
inline constexpr std::string_view kExitYesLine = "QVPageExit.YesClicked";
inline constexpr std::string_view kExitNoLine = "QVPageExit.NoClicked";
inline constexpr std::string_view kExitCommand = "exit";
// DemoGUIController.CloseMenu's line in the script log.
inline constexpr std::string_view kCloseMenuLine = "DemoGUIController.CloseMenu";
// A solid box style naming the menu font in each of its five states.
inline constexpr std::string_view kSolidStyle = "QVSolidBoxFE";

struct EngineGuiRefs {
  ObjRef object = 0;
  ObjRef texture = 0;
  ObjRef gui_controller = 0;  // Engine's GUIController
  ObjRef actor = 0;
};
void add_engine_gui(ScriptPackageWriter& w, const EngineGuiRefs& refs);

struct GameGuiRefs {
  ObjRef gui = 0;  // DemoGUIController
};
void add_game_gui(ScriptPackageWriter& w, const GameGuiRefs& refs);

// System/QGame.u.
ByteVec qgame_package();

}  // namespace qv7::testing::demo
