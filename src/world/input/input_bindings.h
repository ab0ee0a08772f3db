#pragma once
// The level's key bindings and aliases, read from the configuration's
// section "Engine.Input" when a level loads; what a key's binding stands
// for; and the drivers' key presses and releases.
//
// A binding text is a list of commands separated by "|"; a command is a
// list of words, the first naming what it does ("Axis", "Button", "Count",
// "Toggle", a script function) or an alias, which stands for a command
// text of its own. The configuration writes an alias as a numbered entry:
//
//   Aliases[0]=(Command="Axis aBaseY Speed=300",Alias=MoveForward)
//   W=MoveForward

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/game_config.h"
#include "world/input/input_state.h"

namespace qv7::world {

inline constexpr std::string_view kInputSection = "Engine.Input";
// How deep aliases are expanded: a command at this depth is taken as it
// stands even when it names an alias, so an alias naming itself ends.
inline constexpr int kMaxAliasDepth = 8;
// The most commands one key's expansion gives. The depth alone does not
// bound the work: an alias of ten copies of itself would give 10^8
// commands a key a tick.
inline constexpr std::size_t kMaxExpandedCommands = 256;

// The input state a level starts with: the bindings and aliases of the
// defaults layer, then of the user layer (whose entries replace the
// defaults' and whose empty values unbind), nothing held and no mouse
// movement. Malformed alias entries are skipped.
InputState parse_input_bindings(const core::GameConfig& config);

// Binds the key (lower-cased) to the text as given; a text that is blank
// once trimmed unbinds it. Leaves button_names alone.
void set_key_binding(InputState& state, std::string_view key, std::string_view binding);

// The key's binding (the key lower-cased first), or the empty text.
std::string binding_for_key(const InputState& state, std::string_view key);

// The commands the key's binding stands for, aliases expanded depth-first
// in written order, each trimmed, empty ones kept. The key is looked up
// exactly (it is lower-case already); an unbound key gives none. A command
// naming an alias is replaced whole by the alias's commands: words after
// the alias name are dropped.
std::vector<std::string> expand_key_binding(const InputState& state, std::string_view key);

// Holds the key (lower-cased); a key not held before is also queued as
// pressed for the next pass.
void press_key(InputState& state, std::string_view key);
// Lets the key (lower-cased) go; a key that was held is also queued as
// released.
void release_key(InputState& state, std::string_view key);

}  // namespace qv7::world
