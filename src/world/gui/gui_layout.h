#pragma once
// Where a GUI component lies on the canvas, computed from its properties
// each time it is drawn or the script asks: positions and sizes of
// magnitude at most 1 are fractions of a reference size (the canvas or the
// owner), larger ones pixels; a component may be placed in its owner's
// rectangle; and the parts of combo boxes, list boxes and menu options are
// placed by fixed rules from their owner's rectangle. An owner's rectangle
// is its "Bounds" as the last drawn frame stored them.

#include <span>

#include "script/ids.h"
#include "script/value.h"
#include "world/canvas/tile_command.h"

namespace qv7::script {
class Vm;
}

namespace qv7::world {

// v times r for a fraction (|v| at most 1), else v itself; NaN stays NaN.
float gui_scaled(float v, float r);

// The component's rectangle (left, top, width, height) on a canvas of the
// given size.
TileRect layout_component(script::Vm& vm, script::ObjId component, float canvas_width, float canvas_height);

enum class GuiAxis { Horizontal, Vertical };
enum class GuiExtent { Position, Size };

// ActualLeft, ActualTop, ActualWidth and ActualHeight: the component's left,
// top, width or height on the level's canvas (640 by 480 while there is
// none); with a first argument, the position or size the component would
// have with that value in place of its own WinLeft, WinTop, WinWidth or
// WinHeight, scaled against the canvas. 0 for no component.
float component_actual_bounds(script::Vm& vm, std::optional<script::ObjId> component, GuiAxis axis,
                              GuiExtent extent, std::span<const script::Value> args);

}  // namespace qv7::world
