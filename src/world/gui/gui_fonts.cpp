/*
 * Picks the font object a GUIFont uses at a given screen width and loads it by path when the
 * GUIFont does not hold it yet. The GUIFont's lists are copied first, then one index is chosen
 * that means the same entry in each of them. A TrueType substitute is tried before the entry
 * itself is loaded. The result of a load is written back to the GUIFont, so a later call finds the
 * font there.
 */
#include "world/gui/gui_fonts.h"

#include <algorithm>

#include "script/vm.h"
#include "world/fonts/truetype_fonts.h"
#include "world/lib/class_path.h"
#include "world/lib/property_access.h"
#include "world/lib/world.h"
#include "world/lib/world_access.h"
#include "world/natives/native_support.h"

namespace qv7::world {
namespace {

using script::ObjId;
using script::Value;

// The canvas height a substitute font is sized for: never below this, and
// this much while no Canvas object exists yet.
constexpr float kMinSubstituteHeight = 240.0f;
constexpr float kNoCanvasHeight = 600.0f;

// The elements of an array property; none for anything else.
std::vector<Value> array_elements(script::Vm& vm, ObjId object, script::NameText name) {
  const Value& value = property_ref(vm, object, name);
  return value.is(script::ValueTag::Array) ? value.as_array() : std::vector<Value>{};
}

// A canvas 200 high gives 240, one 1080 high gives 1080.
float substitute_height(script::Vm& vm) {
  const std::optional<ObjId> canvas = world_of(vm).canvas;
  if (!canvas) return kNoCanvasHeight;
  const auto size_y = static_cast<float>(script::arg_int(property_ref(vm, *canvas, "SizeY")));
  return std::max(size_y, kMinSubstituteHeight);
}

}  // namespace

std::vector<std::string> collect_str_values(std::span<const Value> elements) {
  std::vector<std::string> texts;
  texts.reserve(elements.size());
  for (const Value& element : elements) texts.push_back(script::arg_str(element));
  return texts;
}

std::optional<ObjId> gui_font_for_resolution(script::Vm& vm, ObjId gui_font, float resolution) {
  const std::vector<Value> thresholds = array_elements(vm, gui_font, "FontArrayResolutions");
  const std::vector<std::string> names = collect_str_values(array_elements(vm, gui_font, "FontArrayNames"));
  std::vector<std::optional<ObjId>> fonts;
  for (const Value& element : array_elements(vm, gui_font, "FontArrayFonts")) {
    // An element that yields no object stays as an empty slot, so that positions keep matching the
    // names and thresholds.
    fonts.push_back(existing_object(vm, script::arg_object(element)));
  }
  const std::size_t count = std::max(names.size(), fonts.size());
  if (count == 0) return std::nullopt;

  std::size_t chosen = 0;
  if (!script::arg_bool(property_ref(vm, gui_font, "bFixedSize"))) {
    // Entries past the thresholds' list are never chosen by resolution.
    for (std::size_t i = std::min(count, thresholds.size()); i-- > 0;) {
      // With thresholds 640, 800 and 1024 and a resolution of 900, the scan from the back passes
      // 1024 and stops at 800, index 1.
      if (static_cast<float>(script::arg_int(thresholds[i])) <= resolution) {
        chosen = i;
        break;
      }
    }
  }

  if (language_is_rus(vm)) {
    const std::string name = chosen < names.size() ? names[chosen] : std::string();
    const FontLoad load = resolve_font_size(vm, name, substitute_height(vm));
    if (load.found) return load.font;
  }

  // Padding to the longer list makes the chosen index valid even when fewer fonts than names are
  // stored. A failed load leaves its slot empty and is tried again on the next call.
  fonts.resize(count);
  if (!fonts[chosen] && chosen < names.size()) {
    fonts[chosen] = load_class_by_path(vm, names[chosen], "Font");
    std::vector<Value> written;
    written.reserve(count);
    for (const std::optional<ObjId>& font : fonts) written.push_back(Value::of_object(font));
    set_property(vm, gui_font, "FontArrayFonts", Value::of_array(std::move(written)));
  }
  return fonts[chosen];
}

}  // namespace qv7::world
