#pragma once
// The natives of the script class Canvas: text at the canvas's pen,
// justified text, tiles at the pen, stretched and scaled tiles, word
// wrapping into a string array, and TrueType fonts by face name. Every
// property is read by name on the object the native is called on, so any
// object serves as a canvas. Arguments of the wrong kind read as 0, the
// empty text or no texture; none of them raises a script error, except
// that a call without a World fails with "no world loaded".

#include <span>

#include "script/native_fn.h"
#include "world/natives/native_support.h"

namespace qv7::world {

// StrLen and TextSize (Text, out XL, out YL): the text's width and height.
QV7_WORLD_NATIVE(native_canvas_text_size);
// DrawText (Text, CR): the text at the pen, or centred in ClipX with
// bCenter; moves the pen.
QV7_WORLD_NATIVE(native_canvas_draw_text);
// DrawTextClipped (Text): the text without its "&"s, clipped at OrgX + ClipX.
QV7_WORLD_NATIVE(native_canvas_draw_text_clipped);
// DrawTextJustified (Text, Just, X1, Y1, X2, Y2): the text aligned in the
// box (canvas coordinates), centred vertically.
QV7_WORLD_NATIVE(native_canvas_draw_text_justified);
// DrawTile and DrawTileClipped (Tex, XL, YL, U, V, UL, VL): one tile at the
// pen, not clipped; moves the pen right.
QV7_WORLD_NATIVE(native_canvas_draw_tile);
// DrawTileStretched (Tex, XL, YL): the whole texture at the pen.
QV7_WORLD_NATIVE(native_canvas_draw_tile_stretched);
// DrawTileScaled (Tex, XScale, YScale): the whole texture at that multiple
// of its size.
QV7_WORLD_NATIVE(native_canvas_draw_tile_scaled);
// DrawTileJustified (Tex, Just, XL, YL): as DrawTileStretched.
QV7_WORLD_NATIVE(native_canvas_draw_tile_justified);
// WrapStringToArray (Text, out OutArray, dx, EOL): the text's paragraphs
// wrapped at spaces into lines no wider than dx.
QV7_WORLD_NATIVE(native_canvas_wrap_string_to_array);
// CreateNativeFont (FontName, FontSize): the TrueType font of that face,
// or none; runs with or without a canvas.
QV7_WORLD_NATIVE(native_canvas_create_native_font);

// The Canvas natives with their registered names, in registration order.
std::span<const script::NativeEntry> canvas_native_table();
void register_canvas_natives(script::Vm& vm);

}  // namespace qv7::world
