#pragma once
// The settings console: the console commands that read and change the
// persisted settings. The world's console executor passes it every command
// word it does not handle itself. Words compare ignoring ASCII case.
//
//   get ini:<section> <key>         the configured value ("" when missing)
//   get <class> <property>          the class default as text
//   set ini:<section> <key> <v...>  sets and saves the value
//   set input <key> <v...>          binds the key (no words: unbinds), saved
//   set <class> <property> <v...>   sets the class default (and the live
//                                   object the controller holds for it),
//                                   saved in "qv7.classdefaults"
//   gamma|brightness|contrast <n>   clamped, saved in six decimals
//   flush, setvolumes               nothing
//   keyname <code>                  the key's name
//   keybinding <key>                the key's binding
//
// <section> may be an engine object alias (engine_object_section). A
// command without its arguments gives no reply; the others reply, with the
// empty text when they have nothing to say. "get", "flush" and "keyname"
// work without a level; the rest fail their script call with "no world
// loaded". A setting the settings file cannot hold is refused and changes
// nothing; its reason goes to the World's error log.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "script/script_error.h"

namespace qv7::script {
class Vm;
}

namespace qv7::world {

// The reply to a command word (as typed) with its argument words; nothing
// when the word is not a settings command or lacks its arguments.
script::SResult<std::optional<std::string>> console_command(script::Vm& vm,
                                                            std::string_view word,
                                                            std::span<const std::string> args);

// The configuration section an engine object alias stands for: the text
// after its last '.' names "client", "viewportmanager", "audiodevice" or
// "renderdevice" (any case); anything else is its own section.
std::string engine_object_section(std::string_view alias);

}  // namespace qv7::world
