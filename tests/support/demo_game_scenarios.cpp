#include "support/demo_game_scenarios.h"

namespace qv7::testing::demo {

std::string qv_menu_int() {
  return "[QVPageFrontend]\r\n"
         "Title=qv7 demo\r\n"
         "NewGame=New game\r\n"
         "LoadGame=Load game\r\n"
         "Options=Options\r\n"
         "Quit=Quit\r\n"
         "\r\n"
         "[QVPageOptions]\r\n"
         "Title=Options\r\n"
         "SoundVolume=Sound volume\r\n"
         "MusicVolume=Music volume\r\n"
         "Back=Back\r\n";
}

std::string save_tips_int() {
  return "[SaveTips]\r\n"
         "TipCount=3\r\n"
         "Line1=Save before you climb a ledge.\r\n"
         "Line2=Each slot keeps one game: \"Save\" writes over it.\r\n"
         "Line3=A saved game brings the level back as it was.\r\n";
}

std::string qv_menu_ger() {
  return "[QVPageFrontend]\r\n"
         "Title=qv7 Demo\r\n"
         "NewGame=Neues Spiel\r\n"
         "LoadGame=Spiel laden\r\n"
         "Options=Einstellungen\r\n"
         "Quit=Beenden\r\n"
         "\r\n"
         "[QVPageOptions]\r\n"
         "Title=Einstellungen\r\n"
         "SoundVolume=Lautstärke der Geräusche\r\n"
         "MusicVolume=Lautstärke der Musik\r\n"
         "Back=Zurück\r\n";
}

std::string save_tips_ger() {
  return "[SaveTips]\r\n"
         "TipCount=3\r\n"
         "Line1=Speichere, bevor du auf eine Kante kletterst.\r\n"
         "Line2=Jeder Platz hält genau ein Spiel – „Speichern“ überschreibt ihn.\r\n"
         "Line3=Ein gespeichertes Spiel bringt die Ebene zurück, wie sie war.\r\n";
}

}  // namespace qv7::testing::demo
