/*
 * Carries out the settings commands of the console and turns each outcome into a reply. The
 * command word is lowercased and its arguments are made valid UTF-8, then one handler per command
 * does the work through the configuration functions, the class default functions or the key
 * bindings. A handler has three outcomes: an error for the script call, a reply text that may be
 * empty, or no reply at all. Commands that change something in memory besides the configuration do
 * so only after the configuration has taken the value.
 */
#include "world/settings/console_command.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <fmt/format.h>

#include "core/number_parse.h"
#include "core/text.h"
#include "world/input/input_bindings.h"
#include "world/input/key_names.h"
#include "world/lib/service_routines.h"
#include "world/lib/world.h"
#include "world/lib/world_access.h"
#include "world/settings/classdefaults_section.h"
#include "world/settings/world_config.h"

namespace qv7::world {
namespace {

using ConsoleReply = script::SResult<std::optional<std::string>>;

constexpr std::string_view kIniPrefix = "ini:";
constexpr std::string_view kDisplaySection = "SDLDrv.SDLClient";

struct EngineObjectAlias {
  std::string_view alias;
  std::string_view section;
};
// Aliases are compared with lowercased text by plain equality, so they must be written in lower
// case here. Two of them lead to the same section.
constexpr EngineObjectAlias kEngineObjectAliases[] = {
    {"client", "SDLDrv.SDLClient"},
    {"viewportmanager", "SDLDrv.SDLClient"},
    {"audiodevice", "ALAudio.ALAudioSubsystem"},
    {"renderdevice", "VeviDrv.VeviRenderDevice"},
};

// One clamped number command: the lowercase command word, the key it writes in the display
// section, and the inclusive range of its value.
struct DisplaySetting {
  std::string_view word;
  std::string_view key;
  float low;
  float high;
};
constexpr DisplaySetting kDisplaySettings[] = {
    {"gamma", "Gamma", 0.1f, 4.0f},
    {"brightness", "Brightness", 0.0f, 1.0f},
    {"contrast", "Contrast", 0.0f, 1.0f},
};

ConsoleReply settings_reply(std::string text) {
  return std::optional<std::string>(std::move(text));
}
// A successful result holding no text, which is different from settings_reply({}), a reply whose
// text is empty.
ConsoleReply no_settings_reply() { return std::optional<std::string>(); }

// The section an "ini:<alias>" argument names; none for another argument.
std::optional<std::string> ini_section_argument(std::string_view argument) {
  // The length is tested first, so the prefix comparison always covers four characters. "ini:"
  // alone passes and names the empty section.
  if (argument.size() < kIniPrefix.size() ||
      !core::ascii_iequals(argument.substr(0, kIniPrefix.size()), kIniPrefix)) {
    return std::nullopt;
  }
  return engine_object_section(argument.substr(kIniPrefix.size()));
}

// Missing values and missing classes both reply with the empty text. No World is demanded here, so
// an "ini:" read without one also ends in the empty text.
ConsoleReply get_command(script::Vm& vm, std::span<const std::string> args) {
  if (args.size() < 2) return no_settings_reply();
  if (const std::optional<std::string> section = ini_section_argument(args[0])) {
    return settings_reply(world_config_get(vm, *section, args[1]).value_or(std::string()));
  }
  return settings_reply(value_to_text(vm, args[0], args[1]).value_or(std::string()));
}

ConsoleReply set_command(script::Vm& vm, std::span<const std::string> args) {
  if (args.size() < 2) return no_settings_reply();
  // The words after the key are joined into one value. With exactly two arguments the span is
  // empty, which for "input" is how a key is unbound.
  const std::string value = join_words(args.subspan(2));
  QV7_TRY(World * world, checked_world(vm));
  if (core::ascii_iequals(args[0], "input")) {
    QV7_TRY(const bool taken, world_config_set(vm, kInputSection, args[1], value));
    // `taken` is also true when the value was set but the file could not be written, so the live
    // binding follows the configuration for this run and stays as it was only on a refusal.
    if (taken) set_key_binding(world->input, args[1], value);
    return settings_reply({});
  }
  if (const std::optional<std::string> section = ini_section_argument(args[0])) {
    QV7_TRY_VOID(world_config_set(vm, *section, args[1], value));
    return settings_reply({});
  }
  // Parsed before saving and applied after, so that a setting the file
  // refuses leaves the default alone.
  const std::optional<ClassDefaultChange> change = parse_class_default(vm, args[0], args[1], value);
  if (!change) return settings_reply({});
  // The key uses the class's short name, so "set Engine.PlayerInput Speed 2" is kept under
  // "PlayerInput.Speed", the form apply_classdefaults_section splits again.
  const std::string key = fmt::format("{}.{}", change->class_short_name, args[1]);
  QV7_TRY(const bool taken, world_config_set(vm, kClassDefaultsSection, key, value));
  if (taken) apply_class_default(vm, *change);
  return settings_reply({});
}

ConsoleReply display_command(script::Vm& vm, const DisplaySetting& setting,
                             std::span<const std::string> args) {
  if (args.empty()) return no_settings_reply();
  const std::optional<float> number = core::parse_f32(args[0]);
  // Clamping would keep a NaN, and the file would hold "nan".
  if (!number || std::isnan(*number)) return no_settings_reply();
  // For example "gamma 9" is held to 4.0 and saved as "4.000000", and "brightness -1" is saved as
  // "0.000000".
  const float clamped = std::clamp(*number, setting.low, setting.high);
  QV7_TRY_VOID(world_config_set(vm, kDisplaySection, setting.key, fmt::format("{:.6f}", clamped)));
  return settings_reply({});
}

ConsoleReply key_name_command(std::span<const std::string> args) {
  if (args.empty()) return no_settings_reply();
  const std::optional<std::uint32_t> code = core::parse_u32(args[0]);
  if (!code) return no_settings_reply();
  return settings_reply(std::string(key_name(*code)));
}

ConsoleReply key_binding_command(script::Vm& vm, std::span<const std::string> args) {
  if (args.empty()) return no_settings_reply();
  QV7_TRY(World * world, checked_world(vm));
  return settings_reply(binding_for_key(world->input, args[0]));
}

}  // namespace

std::string engine_object_section(std::string_view alias) {
  // Only the last part is matched, so "Engine.Client" finds "client" and gives "SDLDrv.SDLClient".
  // When nothing matches, the whole text is returned with its letter case kept.
  const std::size_t dot = alias.rfind('.');
  const std::string last =
      core::ascii_lower(dot == std::string_view::npos ? alias : alias.substr(dot + 1));
  for (const EngineObjectAlias& known : kEngineObjectAliases) {
    if (last == known.alias) return std::string(known.section);
  }
  return std::string(alias);
}

ConsoleReply console_command(script::Vm& vm, std::string_view word,
                             std::span<const std::string> args) {
  // Script texts need not be UTF-8; what the settings file and the replies
  // get is.
  std::vector<std::string> words;
  // `checked` below is a view of this vector, so the vector must be complete before the span is
  // made and must live until the handler returns.
  words.reserve(args.size());
  for (const std::string& arg : args) words.push_back(core::utf8_lossy(arg));
  const std::span<const std::string> checked(words);

  const std::string command = core::ascii_lower(word);
  if (command == "get") return get_command(vm, checked);
  if (command == "set") return set_command(vm, checked);
  for (const DisplaySetting& setting : kDisplaySettings) {
    if (command == setting.word) return display_command(vm, setting, checked);
  }
  if (command == "flush") return settings_reply({});
  if (command == "setvolumes") {
    // The command changes nothing, but it still fails the script call when no World is attached.
    QV7_TRY_VOID(checked_world(vm));
    return settings_reply({});
  }
  if (command == "keyname") return key_name_command(checked);
  if (command == "keybinding") return key_binding_command(vm, checked);
  // An unknown word gives no reply rather than an error, so the caller can tell it from a settings
  // command that had nothing to say.
  return no_settings_reply();
}

}  // namespace qv7::world
