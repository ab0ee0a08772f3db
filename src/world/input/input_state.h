#pragma once
// The key bindings, aliases and this frame's keys and mouse movement
// (World::input). Built from the configuration when a level loads
// (input_bindings.h), fed by the drivers between ticks (press_key,
// release_key, mouse_delta), and drained once per tick by the input pass
// (input_processing.h).
//
// Every key name stored here is ASCII lower-case: the configuration's key
// names ("LeftMouse", "F1", "MouseWheelUp"...) lower-cased, and the two
// pseudo keys "mousex" and "mousey" through which the pass feeds the mouse
// movement into the same bindings. The ordered containers keep every walk
// over them in one order, whatever was inserted first.

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace qv7::world {

struct MouseDelta {
  float x = 0.0f;
  float y = 0.0f;
};

// One command of a key's expanded binding, as the input pass reads it: its
// text, its words, and the number options of an Axis command.
struct ExpandedCommand {
  std::string text;
  std::vector<std::string> words;
  std::optional<float> invert;      // Invert=n
  std::optional<float> speed;       // Speed=n
  std::optional<float> speed_base;  // SpeedBase=n
};

// A key's commands, with the binding text they were expanded from.
struct ExpandedKey {
  std::string binding;
  std::vector<ExpandedCommand> commands;
};

struct InputState {
  // The second word of every "button" command of a binding or alias when
  // the state was built, each once (exact comparison), in order of first
  // appearance over the aliases by name and then the bindings by key. The
  // pass writes Byte 0 to each of them every tick; bindings made later do
  // not add to it.
  std::vector<std::string> button_names;
  // Keys that became held since the last pass, in order; a key released and
  // pressed again before the pass is in it twice.
  std::vector<std::string> pressed;
  // Keys that stopped being held since the last pass, in order. Nothing
  // reads it; every pass empties it.
  std::vector<std::string> released;
  // Key to its binding text, stored as the configuration or the console
  // gave it.
  std::map<std::string, std::string, std::less<>> bindings;
  // Alias name to its command text, letter case kept.
  std::map<std::string, std::string, std::less<>> aliases;
  // The keys held now.
  std::set<std::string, std::less<>> held;
  // Mouse movement since the last pass; the drivers add to it.
  MouseDelta mouse_delta;
  // The commands of each key the pass has met, kept while the key's binding
  // text stays the one they came from (input_bindings.h): the aliases they
  // depend on too are fixed once the state is built.
  std::map<std::string, ExpandedKey, std::less<>> expanded;
};

}  // namespace qv7::world
