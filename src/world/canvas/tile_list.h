#pragma once
// Appending to the World's 2D draw list. The canvas natives and canvas text
// take their colour and style from the Canvas object they draw on; GUI
// drawing works out its own.
//
// The list holds at most kMaxFrameTiles: a script that draws without end
// (a HUD loop whose counter never moves) would otherwise fill memory with
// tiles before its runaway budget stops it. Past the bound a tile is
// counted in World::tiles_dropped instead, and the viewer says so.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "script/ids.h"
#include "script/name_text.h"
#include "script/value.h"
#include "world/canvas/tile_command.h"

namespace qv7::script {
class Vm;
}

namespace qv7::world {

struct World;

// The most tiles the list holds between two emptyings: some seven screens
// of 1280 by 720 filled with the smallest text, where a real HUD with its
// menus draws a few thousand.
inline constexpr std::size_t kMaxFrameTiles = std::size_t{1} << 17;

// A canvas's colour and render style as a tile takes them.
struct TileDrawState {
  std::uint32_t color = kTileWhite;
  std::uint8_t style = 0;
};

// `value`, a colour held in `object`'s property `name`, packed by member
// name (R in the low byte, see script/struct_members.h); white when it is
// not a struct.
std::uint32_t pack_property_color(script::Vm& vm, script::ObjId object, script::NameText name,
                                  const script::Value& value);

// The canvas's "DrawColor" packed by member name (R in the low byte, see
// script/struct_members.h; white when it is not a four-member struct) and
// its "Style" as a byte (0 when missing).
TileDrawState canvas_draw_state(script::Vm& vm, script::ObjId canvas);

// Once the list holds kMaxFrameTiles, each append below counts one in
// World::tiles_dropped instead.

// Appends a tile in the canvas's current colour and style: a later change of
// the canvas does not touch it. Needs an attached World.
void push_tile(script::Vm& vm, script::ObjId canvas, std::optional<script::ObjId> texture,
               TileRect rect, TileSource source);

// Appends a tile with exactly these values.
void push_tile_direct(script::Vm& vm, std::optional<script::ObjId> texture, TileRect rect,
                      TileSource source, std::uint32_t color, std::uint8_t style);

// The whole texture stretched over the rectangle; nothing without a
// texture or for a rectangle whose width or height is not above 0 (a NaN
// size is not above 0 either).
void push_whole_texture_tile(script::Vm& vm, std::optional<script::ObjId> texture, TileRect rect,
                             std::uint32_t color, std::uint8_t style);

// The same, with the World and the canvas state already at hand, for
// callers that append many tiles in one go (no script runs in between).
void append_tile(World& world, std::optional<script::ObjId> texture, TileRect rect,
                 TileSource source, TileDrawState state);

}  // namespace qv7::world
