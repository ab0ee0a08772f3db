/*
 * Turns held keys, fresh presses and mouse movement into property values on the controller. Each
 * key and mouse direction becomes an entry whose commands are gathered into one PassResults, so
 * that several inputs can add to the same axis before it is written. Toggles are the exception and
 * are written while the presses are gathered. Exec commands run after all the writes, so the
 * functions they call find this pass's values in place. Expanded bindings are cached in the state,
 * which travels out of the World and back with each pass.
 */
#include "world/input/input_processing.h"

#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/keyed_hash.h"
#include "core/number_parse.h"
#include "core/text.h"
#include "script/value.h"
#include "world/input/exec_command.h"
#include "world/input/input_bindings.h"
#include "world/lib/property_access.h"
#include "world/lib/service_routines.h"
#include "world/lib/world.h"
#include "world/lib/world_access.h"
#include "world/natives/native_support.h"
#include "world/settings/classdefaults_section.h"
#include "world/settings/world_config.h"

namespace qv7::world {
namespace {

using script::ObjId;
using script::Value;

// Serves both as the fallback setting and as the divisor in mouse_settings, so a missing setting
// gives a factor of 1.
constexpr float kDefaultMouseSensitivity = 3.0f;
// A mouse axis step: this times its Speed times the movement, per second.
constexpr float kMouseAxisScale = 0.2f;
// A key axis step per tick: SpeedBase times this, else Speed times the
// next, else the default.
constexpr float kSpeedBaseScale = 40.0f;
constexpr float kSpeedScale = 20.0f;
constexpr float kDefaultKeyAxisStep = 20.0f;
// Adding this to a byte modulo 256 flips only the top bit: 1 becomes 129, and 129 + 128 = 257
// wraps back to 1.
constexpr std::uint8_t kToggleBit = 0x80;

constexpr std::string_view kMouseX = "mousex";
constexpr std::string_view kMouseY = "mousey";

// One input of the pass: a key (or mouse pseudo key) and its value.
struct InputEntry {
  // A view of a string in the state's held or pressed list, or of a pseudo key constant, so
  // entries must not be read once those lists change.
  std::string_view key;
  float value = 0.0f;
};

// Property names in the order they were first met, each once.
class FirstMetNames {
 public:
  // The position of the name, added when new.
  std::size_t add(const std::string& name) {
    // The size is taken before the name is appended, so it is the new name's position; a known
    // name keeps its old one. Adding a, b, a gives 0, 1, 0.
    const auto [it, inserted] = index_.try_emplace(name, names_.size());
    if (inserted) names_.push_back(name);
    return it->second;
  }
  const std::vector<std::string>& names() const { return names_; }

 private:
  std::vector<std::string> names_;
  core::KeyedTextMap<std::size_t> index_;  // names from the ini files
};

// What the continuous commands and the presses gather before anything is
// written.
struct PassResults {
  FirstMetNames axes;
  std::vector<float> axis_totals;  // by position in `axes`
  FirstMetNames buttons;
  FirstMetNames counts;
  // Copies of the command texts, kept until the properties are written.
  std::vector<std::string> execs;
};

bool word_is(const std::string& word, std::string_view command) {
  return core::ascii_iequals(word, command);
}

// The mouse step scales with the movement and ignores SpeedBase: Speed=2 with a movement of 5 over
// 0.02 s gives 0.2 * 2 * 5 / 0.02 = 100. A key step ignores the value and the time: SpeedBase=10
// gives 400, Speed=300 gives 6000, neither gives 20.
float axis_step(const ExpandedCommand& command, bool mouse, float value, float mouse_seconds) {
  const std::optional<float> speed = command.speed;
  if (mouse) return (speed ? kMouseAxisScale * *speed : kMouseAxisScale) * value / mouse_seconds;
  if (const std::optional<float> base = command.speed_base) return *base * kSpeedBaseScale;
  return speed ? *speed * kSpeedScale : kDefaultKeyAxisStep;
}

// Axes, buttons and counts of one input.
void gather_continuous(InputState& state, const InputEntry& entry, float mouse_seconds,
                       PassResults& out) {
  const bool mouse = entry.key == kMouseX || entry.key == kMouseY;
  // NaN counts as input too: only an exact zero is none.
  const bool active = !(entry.value == 0.0f);
  for (const ExpandedCommand& command : expanded_key_commands(state, entry.key)) {
    const std::vector<std::string>& words = command.words;
    if (words.size() < 2) continue;
    if (word_is(words[0], "axis")) {
      // A plain multiplier, not a flag: Invert=-1 reverses the axis and a missing option leaves
      // the step as it is.
      const float invert = command.invert.value_or(1.0f);
      const float step = axis_step(command, mouse, entry.value, mouse_seconds);
      const std::size_t at = out.axes.add(words[1]);
      // The position is either a known one or exactly one past the totals, so this push keeps the
      // totals in step with the names.
      if (at == out.axis_totals.size()) out.axis_totals.push_back(0.0f);
      // Steps from different inputs add up, so two keys pulling 6000 and -6000 cancel out to 0.
      out.axis_totals[at] += invert * step;
    } else if (word_is(words[0], "count")) {
      // Names are kept once, so two held keys bound to the same count raise it by one in a pass,
      // not two.
      if (active) out.counts.add(words[1]);
    } else if (word_is(words[0], "button")) {
      if (active) out.buttons.add(words[1]);
    }
  }
}

// Toggles and exec commands of one press.
void gather_press(script::Vm& vm, ObjId controller, InputState& state, std::string_view key,
                  PassResults& out) {
  for (const ExpandedCommand& command : expanded_key_commands(state, key)) {
    const std::vector<std::string>& words = command.words;
    if (words.empty()) continue;
    // gather_continuous has dealt with these; without the skip each press would also run them as
    // exec commands.
    if (word_is(words[0], "axis") || word_is(words[0], "count") || word_is(words[0], "button")) {
      continue;
    }
    if (word_is(words[0], "toggle") && words.size() >= 2) {
      // Read and written at once, so a second toggle of the same name in this pass starts from the
      // first one's result and flips it back.
      const std::uint8_t current = script::arg_byte(property_ref(vm, controller, words[1]));
      set_property(vm, controller, words[1],
                   Value::of_byte(static_cast<std::uint8_t>(current + kToggleBit)));
      continue;
    }
    out.execs.push_back(command.text);
  }
}

void write_results(script::Vm& vm, ObjId controller, const InputState& state,
                   const PassResults& results) {
  // Comes before the totals are written, so that an axis no input feeds reads zero instead of its
  // last value.
  reset_input_axes(vm, controller);
  for (std::size_t i = 0; i < results.axis_totals.size(); ++i) {
    set_property(vm, controller, results.axes.names()[i], Value::of_float(results.axis_totals[i]));
  }
  // The zeros must go first: a button that is held is raised to 1 just below, and the other order
  // would wipe it.
  for (const std::string& name : state.button_names) {
    set_property(vm, controller, name, Value::of_byte(0));
  }
  for (const std::string& name : results.buttons.names()) {
    set_property(vm, controller, name, Value::of_byte(1));
  }
  for (const std::string& name : results.counts.names()) {
    const std::uint8_t current = script::arg_byte(property_ref(vm, controller, name));
    // The cast wraps the count, so 255 is followed by 0.
    set_property(vm, controller, name, Value::of_byte(static_cast<std::uint8_t>(current + 1)));
  }
}

}  // namespace

void process_input(script::Vm& vm, ObjId controller, float seconds) {
  InputState state = std::exchange(world_of(vm).input, InputState{});
  const MouseSettings mouse = mouse_settings(vm, controller);

  std::vector<InputEntry> entries;
  for (const std::string& key : state.held) entries.push_back({key, 1.0f});
  for (const std::string& key : state.pressed) {
    // A key tapped and let go between two passes is no longer held but still acts for this pass.
    // Keys still held already have an entry, and a second one would double their axis step.
    if (!state.held.contains(key)) entries.push_back({key, 1.0f});
  }
  const float mouse_y = mouse.factor * state.mouse_delta.y;
  entries.push_back({kMouseX, mouse.factor * state.mouse_delta.x});
  // Vertical movement is negated unless the inverted setting is on.
  entries.push_back({kMouseY, mouse.inverted ? mouse_y : -mouse_y});
  // Written so that a NaN step takes the floor too.
  const float mouse_seconds = seconds > kMinMouseStepSeconds ? seconds : kMinMouseStepSeconds;

  PassResults results;
  for (const InputEntry& entry : entries) gather_continuous(state, entry, mouse_seconds, results);
  for (const std::string& key : state.pressed) gather_press(vm, controller, state, key, results);
  write_results(vm, controller, state, results);
  for (const std::string& command : results.execs) exec_command(vm, controller, command);

  state.pressed.clear();
  state.released.clear();
  state.mouse_delta = MouseDelta{};
  world_of(vm).input = std::move(state);
}

const std::vector<ExpandedCommand>& expanded_key_commands(InputState& state, std::string_view key) {
  // Static, so that the reference returned for an unbound key stays valid after the call.
  static const std::vector<ExpandedCommand> kNone;
  const auto bound = state.bindings.find(key);
  if (bound == state.bindings.end()) return kNone;
  // Comparing the binding text is what makes a rebound key expand again; set_key_binding does not
  // touch the cache itself.
  if (const auto kept = state.expanded.find(key);
      kept != state.expanded.end() && kept->second.binding == bound->second) {
    return kept->second.commands;
  }
  ExpandedKey expanded{bound->second, {}};
  for (std::string& text : expand_key_binding(state, key)) {
    std::vector<std::string> words = split_words(text);
    std::optional<float> invert = has_number_option(words, "Invert");
    std::optional<float> speed = has_number_option(words, "Speed");
    std::optional<float> speed_base = has_number_option(words, "SpeedBase");
    // The text is moved only here, after its words and options have been read from it.
    expanded.commands.push_back({std::move(text), std::move(words), invert, speed, speed_base});
  }
  // Replaces an outdated entry. Map nodes stay in place, so caching another key does not disturb
  // this list, but replacing this key's entry does.
  return state.expanded.insert_or_assign(std::string(key), std::move(expanded)).first->second.commands;
}

void reset_input_axes(script::Vm& vm, ObjId object) {
  set_each_property(vm, object, kInputAxisNames, Value::of_float(0.0f));
}

MouseSettings mouse_settings(script::Vm& vm, ObjId controller) {
  float sensitivity = 0.0f;
  bool inverted = false;
  // When the object exists both values come from it; the configuration is not consulted for
  // either.
  if (const std::optional<ObjId> input = property_object(vm, controller, "PlayerInput")) {
    sensitivity = script::arg_float(property_ref(vm, *input, "MouseSensitivity"));
    inverted = script::arg_bool(property_ref(vm, *input, "bInvertMouse"));
  } else {
    sensitivity = world_config_float(vm, kClassDefaultsSection, "PlayerInput.MouseSensitivity",
                                     kDefaultMouseSensitivity);
    inverted = world_config_bool(vm, kClassDefaultsSection, "PlayerInput.bInvertMouse", false);
  }
  // A sensitivity of 6 gives a factor of 2, and 1.5 gives 0.5.
  return {sensitivity / kDefaultMouseSensitivity, inverted};
}

std::optional<float> has_number_option(std::span<const std::string> words,
                                       std::string_view option) {
  for (const std::string& word : words) {
    const std::string_view text = word;
    const std::size_t equals = text.find('=');
    // The whole text before the first "=" must match, so "Speed" does not pick up "SpeedBase=10".
    if (equals == std::string_view::npos || !core::ascii_iequals(text.substr(0, equals), option)) {
      continue;
    }
    std::string_view number = text.substr(equals + 1);
    while (number.starts_with('+')) number.remove_prefix(1);
    // A failed parse moves on to the next word: "Speed=x Speed=5" gives 5.
    if (const std::optional<float> value = core::parse_f32(number)) return value;
  }
  return std::nullopt;
}

}  // namespace qv7::world
