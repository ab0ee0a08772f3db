/*
 * Gives the running level's configuration as text, truth values or floats, and writes single
 * values back to it. The typed readers build on the text reader and use their fallback when it
 * finds nothing. The writer needs an attached World and sends save problems to that World's error
 * log.
 */
#include "world/settings/world_config.h"

#include "core/game_config.h"
#include "core/number_parse.h"
#include "core/text.h"
#include "world/lib/world.h"
#include "world/lib/world_access.h"

namespace qv7::world {

std::optional<std::string> world_config_get(script::Vm& vm, std::string_view section,
                                            std::string_view key) {
  const World* world = attached_world(vm);
  if (!world) return std::nullopt;
  const std::optional<std::string_view> value = core::config_get(world->config, section, key);
  if (!value) return std::nullopt;
  // Copied out of the view, so the caller's text does not depend on later changes to the
  // configuration.
  return std::string(*value);
}

bool world_config_bool(script::Vm& vm, std::string_view section, std::string_view key,
                       bool fallback) {
  const std::optional<std::string> value = world_config_get(vm, section, key);
  if (!value) return fallback;
  const std::string lower = core::ascii_lower(core::trim_white(*value));
  // The fallback stands in only for a missing value: "2" or an empty text is false even when the
  // fallback is true.
  return lower == "1" || lower == "on" || lower == "yes" || lower == "true";
}

float world_config_float(script::Vm& vm, std::string_view section, std::string_view key,
                         float fallback) {
  const std::optional<std::string> value = world_config_get(vm, section, key);
  if (!value) return fallback;
  return core::parse_f32(core::trim_white(*value)).value_or(fallback);
}

script::SResult<bool> world_config_set(script::Vm& vm, std::string_view section,
                                       std::string_view key, std::string_view value) {
  QV7_TRY(World * world, checked_world(vm));
  const auto saved = core::config_set_and_save(world->config, section, key, value);
  if (saved.ok()) return true;
  append_error_log(*world, saved.error().text());
  // Both kinds of failure are logged, but only a refusal gives false. After any other failure the
  // value is set for this run, so callers should still act on it.
  return saved.error().kind != core::SettingsSaveError::Kind::Refused;
}

}  // namespace qv7::world
