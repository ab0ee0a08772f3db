#pragma once
// The console executor: the command lines the game's script sends through
// its ConsoleCommand natives, and the command a queued save runs after it
// is written.
//
//   EXIT, QUIT        swallowed; marks the World as asked to exit (a live
//                     run ends, a headless one goes on)
//   OPEN <url...>     with a readable "load=<slot>" option: travel to the
//                     save's map ("{map}?load={slot}" becomes pending_travel)
//   SAVEGAME <slot>   write_save_game
//   COPYSAVEDGAME <a> <b>   copy_save_slot
//   anything else     the settings console, the word as typed
//
// Bytes of the line that are not valid UTF-8 become U+FFFD first, so no
// command passes them on. Words are split at Unicode white space (U+00A0
// included); the command word is compared after ASCII upper-casing.
// Arguments beyond those a command uses are ignored.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "script/script_error.h"

namespace qv7::script {
class Vm;
}

namespace qv7::world {

// The command's answer, often empty. SAVEGAME, and an OPEN that has a save
// to travel to, fail with "no world loaded" when no World is attached, so
// the script call that sent them fails and the program goes on.
script::SResult<std::string> execute_console_command(script::Vm& vm, std::string_view line);

// A slot argument: any leading "=" and "?" skipped, then a strict i32.
std::optional<std::int32_t> parse_slot_number(std::optional<std::string_view> word);

}  // namespace qv7::world
