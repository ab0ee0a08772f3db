#pragma once
// GUI fonts by resolution: a GUIFont lists font objects for several screen
// widths (thresholds, object paths, objects already loaded, and a flag that
// pins it to its first entry). The entry for a width is chosen, loaded by
// path on first use and written back into the GUIFont; in the languages the
// game's bitmap fonts cannot show, a TrueType font sized for the canvas
// height stands in when one can be made.

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "script/ids.h"
#include "script/value.h"

namespace qv7::script {
class Vm;
}

namespace qv7::world {

// The font object of the GUIFont's entry for a horizontal resolution: the
// highest entry with a threshold at most the resolution, entry 0 when none
// qualifies (or a NaN resolution) and always with "bFixedSize". None when
// the GUIFont lists nothing or the entry's font does not load. Needs an
// attached World.
std::optional<script::ObjId> gui_font_for_resolution(script::Vm& vm, script::ObjId gui_font, float resolution);

// One text per element: a Str's text, the empty text for anything else.
std::vector<std::string> collect_str_values(std::span<const script::Value> elements);

}  // namespace qv7::world
