/*
 * Builds tile commands and appends them to the World's draw list, all through append_tile, so the
 * size limit and the dropped count are kept in one place. push_tile reads colour and style from
 * the canvas at the moment of the call, while the direct forms take them from the caller.
 */
#include "world/canvas/tile_list.h"

#include "script/struct_members.h"
#include "script/vm.h"
#include "world/lib/property_access.h"
#include "world/lib/world.h"
#include "world/lib/world_access.h"

namespace qv7::world {

std::uint32_t pack_property_color(script::Vm& vm, script::ObjId object, script::NameText name,
                                  const script::Value& value) {
  if (!value.is(script::ValueTag::Struct)) return kTileWhite;
  // Stays none for an object without a class entry; pack_color is called all the same.
  std::optional<script::EntryIndex> color_struct;
  if (const std::optional<script::EntryIndex> cls = vm.db.objects.at(object).class_entry) {
    color_struct = script::property_struct_entry(vm.db, *cls, name);
  }
  return script::pack_color(vm.db, value, color_struct);
}

TileDrawState canvas_draw_state(script::Vm& vm, script::ObjId canvas) {
  TileDrawState state;
  state.color = pack_property_color(vm, canvas, "DrawColor", property_ref(vm, canvas, "DrawColor"));
  state.style = script::arg_byte(property_ref(vm, canvas, "Style"));
  return state;
}

void append_tile(World& world, std::optional<script::ObjId> texture, TileRect rect,
                 TileSource source, TileDrawState state) {
  // Checked before the push, so the list stops at exactly 131072 tiles and the next one only
  // raises the count.
  if (world.tiles.size() >= kMaxFrameTiles) {
    ++world.tiles_dropped;
    return;
  }
  // The values are positional and mostly floats, so their order must follow TileCommand's members:
  // a swapped pair would still compile.
  world.tiles.push_back(TileCommand{texture, rect.x, rect.y, rect.w, rect.h, source.u, source.v,
                                    source.ul, source.vl, state.color, state.style});
}

void push_tile(script::Vm& vm, script::ObjId canvas, std::optional<script::ObjId> texture,
               TileRect rect, TileSource source) {
  World& world = world_of(vm);
  append_tile(world, texture, rect, source, canvas_draw_state(vm, canvas));
}

void push_tile_direct(script::Vm& vm, std::optional<script::ObjId> texture, TileRect rect,
                      TileSource source, std::uint32_t color, std::uint8_t style) {
  append_tile(world_of(vm), texture, rect, source, TileDrawState{color, style});
}

void push_whole_texture_tile(script::Vm& vm, std::optional<script::ObjId> texture, TileRect rect,
                             std::uint32_t color, std::uint8_t style) {
  // A negative size must stop here, since the consumer would read a width of -1 as one whole
  // texture width.
  if (!texture || !(rect.w > 0.0f) || !(rect.h > 0.0f)) return;
  push_tile_direct(vm, texture, rect, kWholeTexture, color, style);
}

}  // namespace qv7::world
