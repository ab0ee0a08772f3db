#pragma once
// The frame's 2D overlay: once per rendered frame the driver asks for it.
// The pass sets the level's Canvas object up for the frame's size, lets the
// game's HUD draw, then the InteractionMaster's interactions, then the open
// GUI menus, and hands over the tile list all of them filled. It is not part
// of the tick: a level that is never drawn runs no pass.

#include <cstdint>
#include <vector>

#include "world/canvas/tile_command.h"

namespace qv7::script {
class Vm;
}

namespace qv7::world {

// The tiles of one frame at width by height pixels, in drawing order; the
// World's list is empty afterwards, and whatever natives appended since the
// previous pass is dropped. Empty without a player controller or without a
// script class "Canvas". Needs an attached World (a broken invariant
// otherwise). At most kMaxFrameTiles (tile_list.h): the World's
// tiles_dropped counts the pass's tiles past them until the next pass.
std::vector<TileCommand> hud_post_render(script::Vm& vm, std::uint32_t width, std::uint32_t height);

}  // namespace qv7::world
