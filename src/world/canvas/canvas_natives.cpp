/*
 * Backs the canvas script calls with functions that measure text, queue tiles and wrap strings,
 * and pairs them with their script names. A drawing native first finds its canvas through
 * canvas_self, then reads pen, clip and font from that object's properties, so what lasts between
 * calls is kept on the script object and not here. Glyph work goes to draw_text_glyphs, text_size
 * and wrap_text_lines, whole or partial textures to push_tile. Here only native_canvas_draw_text
 * and native_canvas_draw_tile write the pen back. register_canvas_natives hands the finished table
 * to the Vm.
 */
#include "world/canvas/canvas_natives.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "script/native_args.h"
#include "script/native_registry.h"
#include "script/vm.h"
#include "world/canvas/canvas_text.h"
#include "world/canvas/tile_list.h"
#include "world/fonts/script_fonts.h"
#include "world/fonts/truetype_fonts.h"
#include "world/lib/native_stubs.h"
#include "world/lib/property_access.h"

namespace qv7::world {
namespace {

using script::Value;

// CreateNativeFont's size when none is given.
constexpr std::int32_t kDefaultNativeFontSize = 16;

// Looks the property up afresh on each call, so a read after set_property sees the new value. The
// natives that move the pen therefore copy the old values first.
float canvas_number(script::Vm& vm, script::ObjId canvas, script::NameText name) {
  return script::arg_float(property_ref(vm, canvas, name));
}

// The pen: OrgX + CurX, OrgY + CurY.
TileRect tile_at_pen(script::Vm& vm, script::ObjId canvas, float w, float h) {
  return {canvas_number(vm, canvas, "OrgX") + canvas_number(vm, canvas, "CurX"),
          canvas_number(vm, canvas, "OrgY") + canvas_number(vm, canvas, "CurY"), w, h};
}

// Hands back a reference, not a copy, so natives with out arguments finish with the text before
// they write to args.
const std::string& text_argument(std::span<const Value> args, std::size_t i) {
  return script::arg_str(script::native_arg(args, i));
}

// The canvas a native draws on: its own object, when it exists. The World
// is checked first: without one the call fails.
script::SResult<std::optional<script::ObjId>> canvas_self(script::Vm& vm,
                                                          std::optional<script::ObjId> self) {
  // A missing World leaves here as an error, while a missing object comes back as an empty
  // optional that the callers turn into an empty Value without drawing.
  QV7_TRY_VOID(require_world(vm));
  return existing_object(vm, self);
}

// Appends one tile showing the whole texture of argument 0 at the pen.
script::NativeResult draw_whole_texture(script::Vm& vm, std::optional<script::ObjId> self,
                                        std::span<Value> args, std::size_t size_at, bool scaled) {
  // size_at is the index of the width argument, with the height right after it: 1 for the
  // stretched and scaled forms, 2 for the justified one, whose argument 1 is skipped unread.
  QV7_TRY(const std::optional<script::ObjId> canvas, canvas_self(vm, self));
  if (!canvas) return Value();
  float w = script::float_arg(args, size_at);
  float h = script::float_arg(args, size_at + 1);
  // A negative size is read as that multiple of the texture's size.
  if (scaled) w = -w, h = -h;
  // kWholeTexture stands in for the source rectangle that DrawTile takes from its arguments. CurX
  // and CurYL are not written, so a second call draws at the same pen.
  push_tile(vm, *canvas, script::object_arg(args, 0), tile_at_pen(vm, *canvas, w, h), kWholeTexture);
  return Value();
}

// Keeps empty pieces: "a||b" split at "|" gives "a", "" and "b", and a separator at the very end
// adds a last empty piece. The pieces are views into text, which must outlive them.
std::vector<std::string_view> split_paragraphs(std::string_view text, std::string_view separator) {
  // An empty separator would be found at start every time and never move it on, so the loop below
  // would not end.
  if (separator.empty()) return {text};
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  while (true) {
    const std::size_t at = text.find(separator, start);
    if (at == std::string_view::npos) break;
    pieces.push_back(text.substr(start, at - start));
    start = at + separator.size();
  }
  pieces.push_back(text.substr(start));
  return pieces;
}

// Several script names share one handler, and the last four draw nothing. The array size has to
// match the rows: a larger number would leave blank entries that register_canvas_natives would
// still pass on.
constexpr std::array<script::NativeEntry, 16> kCanvasNatives = {{
    {"Canvas.StrLen", &native_canvas_text_size},
    {"Canvas.TextSize", &native_canvas_text_size},
    {"Canvas.DrawText", &native_canvas_draw_text},
    {"Canvas.DrawTextClipped", &native_canvas_draw_text_clipped},
    {"Canvas.DrawTextJustified", &native_canvas_draw_text_justified},
    {"Canvas.DrawTile", &native_canvas_draw_tile},
    {"Canvas.DrawTileClipped", &native_canvas_draw_tile},
    {"Canvas.DrawTileStretched", &native_canvas_draw_tile_stretched},
    {"Canvas.DrawTileScaled", &native_canvas_draw_tile_scaled},
    {"Canvas.DrawTileJustified", &native_canvas_draw_tile_justified},
    {"Canvas.WrapStringToArray", &native_canvas_wrap_string_to_array},
    {"Canvas.CreateNativeFont", &native_canvas_create_native_font},
    {"Canvas.DrawActor", &native_return_none},
    {"Canvas.DrawActorOnHud", &native_return_none},
    {"Canvas.DrawPortal", &native_return_none},
    {"HUD.Draw3DLine", &native_return_none},
}};

}  // namespace

QV7_WORLD_NATIVE(native_canvas_text_size) {
  QV7_TRY(const std::optional<script::ObjId> canvas, canvas_self(vm, self));
  if (!canvas) return Value();
  const TextExtent size = text_size(vm, *canvas, text_argument(args, 0));
  constexpr std::size_t kOutWidth = 1;
  constexpr std::size_t kOutHeight = 2;
  // Both outputs are written or neither. Without a usable font the size is 0 by 0 and is still
  // stored, whereas without a canvas the arguments stay untouched.
  if (args.size() > kOutHeight) {
    args[kOutWidth] = Value::of_float(size.width);
    args[kOutHeight] = Value::of_float(size.height);
  }
  return Value();
}

QV7_WORLD_NATIVE(native_canvas_draw_text) {
  QV7_TRY(const std::optional<script::ObjId> canvas, canvas_self(vm, self));
  if (!canvas) return Value();
  const std::string& text = text_argument(args, 0);
  const float org_x = canvas_number(vm, *canvas, "OrgX");
  const float org_y = canvas_number(vm, *canvas, "OrgY");
  const float cur_x = canvas_number(vm, *canvas, "CurX");
  const float cur_y = canvas_number(vm, *canvas, "CurY");
  float x0 = cur_x;
  if (script::arg_bool(property_ref(vm, *canvas, "bCenter"))) {
    // Centring ignores CurX: with ClipX 640 and a text 100 wide, x0 is (640 - 100) * 0.5 = 270, to
    // which OrgX is added when drawing. text_size uses the same scale as the drawing, so the two
    // widths agree.
    x0 = (canvas_number(vm, *canvas, "ClipX") - text_size(vm, *canvas, text).width) * 0.5f;
  }
  const TextExtent drawn = draw_text_glyphs(vm, *canvas, text, org_x + x0, org_y + cur_y, false, 0.0f);
  // With the flag set, the pen goes to the start of the next line, one scaled line height down;
  // otherwise it moves right by the drawn width and CurY stays.
  if (script::bool_arg(args, 1)) {
    set_property(vm, *canvas, "CurX", Value::of_float(0.0f));
    set_property(vm, *canvas, "CurY", Value::of_float(cur_y + drawn.height));
  } else {
    set_property(vm, *canvas, "CurX", Value::of_float(cur_x + drawn.width));
  }
  // Replaces the row height outright, even with a smaller one, unlike DrawTile, which only lets it
  // grow.
  set_property(vm, *canvas, "CurYL", Value::of_float(drawn.height));
  return Value();
}

QV7_WORLD_NATIVE(native_canvas_draw_text_clipped) {
  QV7_TRY(const std::optional<script::ObjId> canvas, canvas_self(vm, self));
  if (!canvas) return Value();
  // A copy, because the "&"s are erased from it and the caller's argument must keep them.
  std::string text = text_argument(args, 0);
  std::erase(text, '&');
  const TileRect pen = tile_at_pen(vm, *canvas, 0.0f, 0.0f);
  // Glyph positions already include OrgX, so the limit must include it too. Drawing ends at the
  // first glyph that would cross it, and nothing after that glyph is tried.
  const float right = canvas_number(vm, *canvas, "OrgX") + canvas_number(vm, *canvas, "ClipX");
  (void)draw_text_glyphs(vm, *canvas, text, pen.x, pen.y, true, right);
  return Value();
}

QV7_WORLD_NATIVE(native_canvas_draw_text_justified) {
  QV7_TRY(const std::optional<script::ObjId> canvas, canvas_self(vm, self));
  if (!canvas) return Value();
  constexpr std::uint8_t kCentre = 1;
  constexpr std::uint8_t kRight = 2;
  const std::string& text = text_argument(args, 0);
  const float x1 = script::float_arg(args, 2);
  const float y1 = script::float_arg(args, 3);
  const float x2 = script::float_arg(args, 4);
  const float y2 = script::float_arg(args, 5);
  const TextExtent size = text_size(vm, *canvas, text);
  float x = x1;
  // For a box from 100 to 300 and a text 50 wide, centre gives 100 + (200 - 50) * 0.5 = 175 and
  // right gives 250. Any other value keeps the left edge, 100. OrgX and OrgY are not added, and a
  // text wider than the box sticks out, as clipping is off.
  switch (script::byte_arg(args, 1)) {
    case kCentre: x = x1 + (x2 - x1 - size.width) * 0.5f; break;
    case kRight: x = x2 - size.width; break;
    default: break;
  }
  const float y = (y2 - y1 - size.height) * 0.5f + y1;
  (void)draw_text_glyphs(vm, *canvas, text, x, y, false, 0.0f);
  return Value();
}

QV7_WORLD_NATIVE(native_canvas_draw_tile) {
  QV7_TRY(const std::optional<script::ObjId> canvas, canvas_self(vm, self));
  if (!canvas) return Value();
  const float xl = script::float_arg(args, 1);
  const float yl = script::float_arg(args, 2);
  const TileSource source{script::float_arg(args, 3), script::float_arg(args, 4),
                          script::float_arg(args, 5), script::float_arg(args, 6)};
  const float cur_x = canvas_number(vm, *canvas, "CurX");
  const float cur_yl = canvas_number(vm, *canvas, "CurYL");
  // The tile is placed from the pen as it stands, so this has to come before CurX is moved on.
  push_tile(vm, *canvas, script::object_arg(args, 0), tile_at_pen(vm, *canvas, xl, yl), source);
  set_property(vm, *canvas, "CurX", Value::of_float(cur_x + xl));
  // fmax takes the number when one side is NaN.
  set_property(vm, *canvas, "CurYL", Value::of_float(std::fmax(cur_yl, yl)));
  return Value();
}

QV7_WORLD_NATIVE(native_canvas_draw_tile_stretched) {
  return draw_whole_texture(vm, self, args, 1, false);
}

QV7_WORLD_NATIVE(native_canvas_draw_tile_scaled) {
  return draw_whole_texture(vm, self, args, 1, true);
}

QV7_WORLD_NATIVE(native_canvas_draw_tile_justified) {
  return draw_whole_texture(vm, self, args, 2, false);
}

QV7_WORLD_NATIVE(native_canvas_wrap_string_to_array) {
  QV7_TRY(const std::optional<script::ObjId> canvas, canvas_self(vm, self));
  if (!canvas) return Value();
  constexpr std::size_t kOutLines = 1;
  const std::string& text = text_argument(args, 0);
  const float max_width = script::float_arg(args, 2);
  const std::string& separator = text_argument(args, 3);
  std::vector<std::string> lines;
  const std::optional<script::ObjId> font = property_object(vm, *canvas, "Font");
  const SharedFontGlyphs glyphs = font ? resolve_script_font(vm, *font) : nullptr;
  if (!glyphs) {
    // Without glyphs nothing can be measured, so the whole text becomes one line and the separator
    // is not applied either.
    lines.push_back(text);
  } else {
    // max_width is compared with scaled widths: at ClipX 2048 the scale is 2, so a max_width of
    // 200 holds 100 units of glyph advance.
    const float scale = canvas_text_scale(canvas_number(vm, *canvas, "ClipX"));
    for (std::string_view paragraph : split_paragraphs(text, separator)) {
      // An empty paragraph still yields one empty line, so blank lines in the text survive in the
      // array.
      std::vector<std::string> wrapped = wrap_text_lines(*glyphs, paragraph, max_width, scale);
      lines.insert(lines.end(), std::make_move_iterator(wrapped.begin()),
                   std::make_move_iterator(wrapped.end()));
    }
  }
  // The out array is replaced as a whole, not appended to, and a call without that argument drops
  // the result.
  if (args.size() > kOutLines) {
    std::vector<Value> elements;
    elements.reserve(lines.size());
    for (std::string& line : lines) elements.push_back(Value::of_str(std::move(line)));
    args[kOutLines] = Value::of_array(std::move(elements));
  }
  return Value();
}

QV7_WORLD_NATIVE(native_canvas_create_native_font) {
  QV7_TRY_VOID(require_world(vm));
  (void)self;
  // An omitted size (a missing or Empty argument) is the default; any
  // other is at least 1.
  const std::int32_t size =
      script::arg_given(args, 1) ? std::max(1, script::int_arg(args, 1)) : kDefaultNativeFontSize;
  // The size is at least 1 by now, so the cast to unsigned cannot turn a negative number into a
  // huge one.
  const FontLoad load = load_font(vm, text_argument(args, 0), static_cast<std::uint32_t>(size));
  return Value::of_object(load.found ? std::optional<script::ObjId>(load.font) : std::nullopt);
}

// The span points at a constant with static storage, so callers may keep it.
std::span<const script::NativeEntry> canvas_native_table() { return kCanvasNatives; }

void register_canvas_natives(script::Vm& vm) {
  for (const script::NativeEntry& entry : canvas_native_table()) {
    script::register_native(vm, entry.name, entry.fn);
  }
}

}  // namespace qv7::world
