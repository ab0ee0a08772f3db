// The demo game's HUD. DemoPlayerController spawns a DemoHUD into its myHUD
// as it begins play. DemoHUD's PostRender sets the canvas's DrawColor
// member by member (Core's Color declares B, G, R, A), draws the title in
// DemoFont with DrawText(..., true), the icon with DrawTile, a line in a
// TrueType font from CreateNativeFont("Arial", 16), and a short paragraph
// through WrapStringToArray, a line at a time.
//
// DemoFont is a hand-made bitmap font: printable ASCII drawn from a table of
// 3 by 5 patterns, each pattern pixel 2 by 2 texels, on one page texture,
// with a spacing of 1 and remap pairs that draw a few Cyrillic capitals
// with their Latin look-alikes. Lower-case letters are small capitals.

#include "support/demo_game_canvas.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <string_view>
#include <vector>

#include "assets/font.h"
#include "support/demo_game.h"
#include "support/demo_game_parts.h"
#include "support/demo_game_play.h"
#include "support/demo_game_tags.h"
#include "support/native_writer.h"

namespace qv7::testing::demo {
namespace {

using P = PropertyType;

// Printable ASCII from the space to the tilde, five rows of three pixels
// each, top row first ('#' ink, '.' none). Lower-case letters take the
// capitals' patterns.
constexpr char32_t kFirstGlyph = U' ';
// Both bounds are included, which makes 95 glyphs from 32 to 126: 64 with a pattern of their own
// in the table below, 26 lower-case letters that borrow one, and five drawn from kBacktick and
// kBracePatterns.
constexpr char32_t kLastGlyph = U'~';
// Indexed by code point less 32, so the rows must stay in ASCII order from the space to the
// underscore: 'A', code 65, is entry 33. A pattern has 15 characters, and the one for a row and
// column is at row * 3 + column.
constexpr std::array<std::string_view, 64> kGlyphPatterns = {
    "...............", ".#..#..#.....#.", "#.##.#.........", "#.#####.#####.#",  //  !"#
    ".####..#..####.", "#....#.#.#....#", ".#.#.#.#.#.#.##", ".#..#..........",  // $%&'
    "..#.#..#..#...#", "#...#..#..#.#..", "...#.#.#.#.#...", "....#.###.#....",  // ()*+
    "..........#.#..", "......###......", ".............#.", "..#..#.#.#..#..",  // ,-./
    "####.##.##.####", ".#.##..#..#.###", "##...#.#.#..###", "##...#.#...###.",  // 0123
    "#.##.####..#..#", "####..##...###.", ".###..####.####", "###..#.#..#..#.",  // 4567
    "####.#####.####", "####.####..###.", "....#.....#....", "....#.....#.#..",  // 89:;
    "..#.#.#...#...#", "...###...###...", "#...#...#.#.#..", "##...#.#.....#.",  // <=>?
    ".#.#.#####...##", ".#.#.#####.##.#", "##.#.###.#.###.", ".###..#..#...##",  // @ABC
    "##.#.##.##.###.", "####..##.#..###", "####..##.#..#..", ".###..#.##.#.##",  // DEFG
    "#.##.#####.##.#", "###.#..#..#.###", "..#..#..##.#.#.", "#.##.###.#.##.#",  // HIJK
    "#..#..#..#..###", "#.########.##.#", "##.#.##.##.##.#", ".#.#.##.##.#.#.",  // LMNO
    "##.#.###.#..#..", ".#.#.##.###..##", "##.#.###.#.##.#", ".###...#...###.",  // PQRS
    "###.#..#..#..#.", "#.##.##.##.####", "#.##.##.##.#.#.", "#.##.########.#",  // TUVW
    "#.##.#.#.#.##.#", "#.##.#.#..#..#.", "###..#.#.#..###", ".##.#..#..#..##",  // XYZ[
    "#..#...#...#..#", "##..#..#..#.##.", ".#.#.#.........", "............###",  // \]^_
};
// `{`, `|`, `}`, `~` and the backtick.
constexpr std::string_view kBacktick = "#...#..........";
// In code order from '{' to '~', as pattern_of subtracts '{' to find the entry.
constexpr std::array<std::string_view, 4> kBracePatterns = {"..#.#.##..#...#", ".#..#..#..#..#.",
                                                             "#...#..##.#.#..", "...##..##......"};

// Expects a code point from the space to the tilde, as neither table is checked for its bounds.
// The exceptions are tested first because the backtick and the letters a to z lie past the end of
// kGlyphPatterns: 'g' becomes 'G', code 71, and ends at entry 39.
std::string_view pattern_of(char32_t cp) {
  if (cp >= U'a' && cp <= U'z') cp = cp - U'a' + U'A';
  if (cp == U'`') return kBacktick;
  if (cp >= U'{') return kBracePatterns[cp - U'{'];
  return kGlyphPatterns[cp - kFirstGlyph];
}

constexpr int kPatternColumns = 3;
constexpr int kPatternRows = 5;
// Doubles a pattern to 6 by 10 texels. In a cell of 8 by 12 that leaves two clear texels to the
// right and two below, which keep neighbouring glyphs apart.
constexpr int kTexelsPerPixel = 2;
// Cells on the page: 16 to a row, 8 by 12 texels apart.
constexpr int kCellsPerRow = 16;
constexpr int kCellStrideU = 8;
constexpr int kCellStrideV = 12;
// Sixteen cells of 8 texels fill the width exactly. The 95 glyphs take six rows, 72 of the 128
// texels in height, so more glyphs or larger cells have to be checked against this size.
constexpr std::uint32_t kFontPageSize = 128;
constexpr std::uint32_t kFontIconSize = 16;
// The space is narrower than the letters.
constexpr int kSpaceWidth = 4;
constexpr std::uint32_t kFontObjectFlags = 0x00070004;

// The remainder is taken before the multiplication, which gives the column's left edge. 'A' is
// glyph 33, so it sits in column 1 of row 2, at u 8 and v 24.
int cell_u(char32_t cp) { return static_cast<int>(cp - kFirstGlyph) % kCellsPerRow * kCellStrideU; }
int cell_v(char32_t cp) { return static_cast<int>(cp - kFirstGlyph) / kCellsPerRow * kCellStrideV; }

// The page's texels, stored blue, green, red, alpha: white ink on clear.
ByteVec font_page_texels() {
  // Starts as all zeros, so a texel that no pattern inks stays clear, alpha included.
  ByteVec texels(std::size_t{kFontPageSize} * kFontPageSize * 4, 0);
  for (char32_t cp = kFirstGlyph; cp <= kLastGlyph; ++cp) {
    const std::string_view pattern = pattern_of(cp);
    for (int py = 0; py < kPatternRows; ++py) {
      for (int px = 0; px < kPatternColumns; ++px) {
        const std::size_t at = static_cast<std::size_t>(py * kPatternColumns + px);
        if (pattern[at] != '#') continue;
        // One counter covers the 2 by 2 block of a pattern pixel: t % 2 steps across and t / 2
        // steps down.
        for (int t = 0; t < kTexelsPerPixel * kTexelsPerPixel; ++t) {
          const int u = cell_u(cp) + px * kTexelsPerPixel + t % kTexelsPerPixel;
          const int v = cell_v(cp) + py * kTexelsPerPixel + t / kTexelsPerPixel;
          // Rows follow one another at four bytes a texel. The tip of 'A' is in its middle column,
          // at u 10 and v 24, so its first byte is (24 * 128 + 10) * 4 = 12328.
          const std::size_t texel = (static_cast<std::size_t>(v) * kFontPageSize + static_cast<std::size_t>(u)) * 4;
          for (int c = 0; c < 4; ++c) texels[texel + static_cast<std::size_t>(c)] = 255;
        }
      }
    }
  }
  return texels;
}

// The icon: an amber diamond with a dark rim on clear.
ByteVec icon_texels() {
  ByteVec texels;
  // The middle of 16 texels falls between texels 7 and 8, at 7.5, which keeps the diamond
  // symmetric.
  constexpr float kCentre = (kFontIconSize - 1) * 0.5f;
  for (std::uint32_t y = 0; y < kFontIconSize; ++y) {
    for (std::uint32_t x = 0; x < kFontIconSize; ++x) {
      // Adding the two distances, instead of taking the straight one, is what gives a diamond.
      // Both end in .5, so d is a whole number: up to 6 is amber, 7 alone is the rim, and 8 or
      // more is clear.
      const float d = std::abs(static_cast<float>(x) - kCentre) + std::abs(static_cast<float>(y) - kCentre);
      if (d > 7.5f) {
        texels.insert(texels.end(), {0, 0, 0, 0});
      } else if (d > 6.0f) {
        texels.insert(texels.end(), {20, 40, 60, 255});
      } else {
        // Blue comes first here too, so 40, 180, 250 is a strong red with some green: amber.
        texels.insert(texels.end(), {40, 180, 250, 255});
      }
    }
  }
  return texels;
}

// Glyph i draws code point i; the control codes have no glyph.
assets::Font demo_font(std::int32_t page_ref) {
  assets::Font font;
  // Starts at 0 and not at the space, so that a character's index is its code point. The 32
  // control codes get empty entries only to hold their places; without them 'A' would be found at
  // 33 instead of 65.
  for (char32_t cp = 0; cp <= kLastGlyph; ++cp) {
    if (cp < kFirstGlyph) {
      font.characters.push_back({});
      continue;
    }
    // Only the width differs for the space. Its cell on the page has no ink, so a narrower
    // rectangle cuts nothing off.
    const auto width = static_cast<std::uint32_t>(cp == kFirstGlyph ? kSpaceWidth : kDemoGlyphWidth);
    font.characters.push_back({{static_cast<std::uint32_t>(cell_u(cp)), static_cast<std::uint32_t>(cell_v(cp)),
                                width, static_cast<std::uint32_t>(kDemoGlyphHeight)},
                               0});
  }
  // page_ref belongs to the package being written, so the page texture has to be added before the
  // font is made.
  font.pages = {page_ref};
  // А В Е К М Н О Р С Т Х drawn as their Latin look-alikes.
  for (const auto& [cyrillic, latin] :
       {std::pair{0x410, 'A'}, {0x412, 'B'}, {0x415, 'E'}, {0x41A, 'K'}, {0x41C, 'M'}, {0x41D, 'H'},
        {0x41E, 'O'}, {0x420, 'P'}, {0x421, 'C'}, {0x422, 'T'}, {0x425, 'X'}}) {
    // Maps a code to another code and not to a cell: 0x410 leads to 65, the index of 'A' in the
    // characters above.
    font.remap.push_back({static_cast<std::uint16_t>(cyrillic), static_cast<std::uint16_t>(latin)});
  }
  font.lead_value = kDemoFontSpacing;
  return font;
}

}  // namespace

// Classes come before the members that use them: Font before the canvas's Font property, Canvas
// before the HUD's PostRender. DemoHUD imports several of these properties by name and kind, so
// renaming or retyping one has to be repeated in add_game_canvas.
void add_engine_canvas(ScriptPackageWriter& w, const EngineCanvasRefs& r) {
  const ObjRef color = core_struct(w, "Color");
  const ObjRef font = w.add_class({.name = "Font", .super = r.object, .class_flags = kClassFlags});
  const ObjRef canvas = w.add_class({.name = "Canvas", .super = r.object, .class_flags = kClassFlags});
  w.add_property(canvas, {.name = "Font", .type = P::Object, .ref = font});
  for (const char* name : {"OrgX", "OrgY", "ClipX", "ClipY", "CurX", "CurY", "CurYL"}) {
    w.add_property(canvas, {.name = name, .type = P::Float});
  }
  w.add_property(canvas, {.name = "SizeX", .type = P::Int});
  w.add_property(canvas, {.name = "SizeY", .type = P::Int});
  w.add_property(canvas, {.name = "bCenter", .type = P::Bool});
  w.add_property(canvas, {.name = "DrawColor", .type = P::Struct, .ref = color});
  w.add_property(canvas, {.name = "Style", .type = P::Byte});

  for (const char* name : {"StrLen", "TextSize"}) {
    declare_native(w, canvas, name, {param("String", P::Str), out_param("XL", P::Float), out_param("YL", P::Float)});
  }
  declare_native(w, canvas, "DrawText", {param("Text", P::Str), param("CR", P::Bool)});
  declare_native(w, canvas, "DrawTextClipped", {param("Text", P::Str), param("bCheckHotKey", P::Bool)});
  declare_native(w, canvas, "DrawTextJustified", {param("Text", P::Str), param("Just", P::Byte), param("X1", P::Float),
                                                  param("Y1", P::Float), param("X2", P::Float), param("Y2", P::Float)});
  for (const char* name : {"DrawTile", "DrawTileClipped"}) {
    declare_native(w, canvas, name, {param("Tex", P::Object, r.texture), param("XL", P::Float), param("YL", P::Float),
                                     param("U", P::Float), param("V", P::Float), param("UL", P::Float),
                                     param("VL", P::Float)});
  }
  declare_native(w, canvas, "DrawTileStretched",
                 {param("Tex", P::Object, r.texture), param("XL", P::Float), param("YL", P::Float)});
  declare_native(w, canvas, "DrawTileScaled",
                 {param("Tex", P::Object, r.texture), param("XScale", P::Float), param("YScale", P::Float)});
  declare_native(w, canvas, "DrawTileJustified", {param("Tex", P::Object, r.texture), param("Just", P::Byte),
                                                  param("XL", P::Float), param("YL", P::Float)});
  // A dynamic array describes its element type with an inner property, a string here; the local
  // that DemoHUD passes is declared the same way.
  PropertySpec lines = out_param("OutArray", P::Array);
  lines.inner = {{.name = "OutArray", .type = P::Str}};
  declare_native(w, canvas, "WrapStringToArray",
                 {param("Text", P::Str), lines, param("dx", P::Float), param("EOL", P::Str)});
  declare_native(w, canvas, "CreateNativeFont", {param("FontName", P::Str), param("FontSize", P::Int)},
                 ret(P::Object, font));
  declare_native(w, canvas, "DrawActor", {param("A", P::Object, r.actor), param("WireFrame", P::Bool)});
  declare_native(w, canvas, "DrawActorOnHud", {param("A", P::Object, r.actor)});
  declare_native(w, canvas, "DrawPortal",
                 {param("X", P::Int), param("Y", P::Int), param("Width", P::Int), param("Height", P::Int)});

  const ObjRef hud = w.add_class({.name = "HUD", .super = r.actor, .class_flags = kClassFlags});
  w.add_property(hud, {.name = "fScaleX", .type = P::Float});
  w.add_property(hud, {.name = "fScaleY", .type = P::Float});
  w.set_defaults(hud, {float_tag(w, "fScaleX", 1.0f), float_tag(w, "fScaleY", 1.0f)});
  // An empty event, which DemoHUD overrides with a function of the same name and parameter.
  empty_event(w, hud, "PostRender", {param("C", P::Object, canvas)});
  declare_native(w, hud, "Draw3DLine", {param("Start", P::Struct, core_struct(w, "Vector")),
                                        param("End", P::Struct, core_struct(w, "Vector")),
                                        param("LineColor", P::Struct, color)});
}

// Writes DemoHUD and the function that spawns it, and returns the new class. The Engine members
// are imports, so their kind and name must agree with what add_engine_canvas declares.
ObjRef add_game_canvas(ScriptPackageWriter& w, const GameCanvasRefs& r) {
  const ObjRef engine_hud = w.import_class(kDemoEnginePackage, "HUD");
  const ObjRef canvas_class = w.import_class(kDemoEnginePackage, "Canvas");
  const ObjRef engine_controller = w.import_class(kDemoEnginePackage, "PlayerController");
  const ObjRef color = core_struct(w, "Color");
  const ObjRef demo_font = w.import_object(kDemoFontsPackage, kDemoEnginePackage, "Font", kDemoFontName);
  const ObjRef icon = w.import_object(kDemoFontsPackage, kDemoEnginePackage, "Texture", kDemoIconName);
  auto canvas_field = [&](std::string_view kind, std::string_view name) {
    return member_import(w, canvas_class, kind, name);
  };
  const ObjRef draw_color = canvas_field("StructProperty", "DrawColor");
  const ObjRef font = canvas_field("ObjectProperty", "Font");
  const ObjRef cur_x = canvas_field("FloatProperty", "CurX");
  const ObjRef cur_y = canvas_field("FloatProperty", "CurY");

  const ObjRef hud = w.add_class({.name = "DemoHUD", .super = engine_hud, .class_flags = kClassFlags});
  PropertySpec lines_local{.name = "Lines", .type = P::Array, .inner = {{.name = "Lines", .type = P::Str}}};
  const ObjRef post_render = w.add_function(hud, {.name = "PostRender",
                                                  .params = {param("C", P::Object, canvas_class)},
                                                  .locals = {lines_local, {.name = "I", .type = P::Int}}});
  // Refs are counted from the function's own: C is + 1, Lines + 2, its inner string + 3 and I + 4.
  // A parameter or local put in ahead of these shifts the later numbers.
  const ObjRef c = post_render + 1;
  const ObjRef lines = post_render + 2;
  const ObjRef i = post_render + 4;  // after the array's inner property
  {
    // The size in bytes of the struct read through C: four channels of one byte.
    constexpr std::uint8_t kColorSize = 4;
    BytecodeAssembler a = w.assembler();
    // Emits C.DrawColor.<channel> = value. The order of emission follows the nesting from the
    // outside in: the channel, then the struct, then C. The value is narrowed to a byte, so it
    // should lie between 0 and 255.
    const auto set_channel = [&](std::string_view channel, int value) {
      a.let().struct_member(member_import(w, color, "ByteProperty", channel));
      member_of(local_var(c), kColorSize, draw_color)(a);
      a.byte_const(static_cast<std::uint8_t>(value));
    };
    const auto set_float = [&](ObjRef member, float value) {
      a.let();
      member_of(local_var(c), kFloatSize, member)(a);
      a.float_const(value);
    };
    // Emits C.<call>. `result` is the size of what the call returns: 0 for the drawing calls,
    // kObjectSize for CreateNativeFont.
    const auto on_canvas = [&](std::uint8_t result, const BytecodeAssembler::Expr& call) {
      call_on(w, a, [=](BytecodeAssembler& b) { b.local(c); }, result, call);
    };
    // The second argument, CR, is true, so the canvas itself moves down after the text. That is
    // why the code below mostly sets only CurX between lines.
    const auto draw_line = [&](const BytecodeAssembler::Expr& text) {
      on_canvas(0, [=](BytecodeAssembler& b) {
        b.virtual_call("DrawText").params({text, [](BytecodeAssembler& d) { d.bool_true(); }});
      });
    };
    set_channel("R", kHudRed);
    set_channel("G", kHudGreen);
    set_channel("B", kHudBlue);
    set_channel("A", kHudAlpha);
    // The font is chosen before the title is drawn, since DrawText takes no font and uses the
    // canvas's current one.
    a.let();
    member_of(local_var(c), kObjectSize, font)(a);
    a.object_const(demo_font);
    set_float(cur_x, kHudLeft);
    set_float(cur_y, kHudTop);
    draw_line([](BytecodeAssembler& b) { b.string_const(kHudTitle); });
    set_float(cur_x, kHudLeft);
    // The source rectangle starts at 0, 0 and covers all 16 by 16 texels of the icon, while
    // kHudIconSize sets how large it appears on the screen.
    on_canvas(0, [=](BytecodeAssembler& b) {
      b.virtual_call("DrawTile").params(
          {[=](BytecodeAssembler& d) { d.object_const(icon); },
           [](BytecodeAssembler& d) { d.float_const(kHudIconSize); },
           [](BytecodeAssembler& d) { d.float_const(kHudIconSize); }, [](BytecodeAssembler& d) { d.float_const(0); },
           [](BytecodeAssembler& d) { d.float_const(0); },
           [](BytecodeAssembler& d) { d.float_const(static_cast<float>(kFontIconSize)); },
           [](BytecodeAssembler& d) { d.float_const(static_cast<float>(kFontIconSize)); }});
    });
    set_float(cur_x, kHudLeft);
    // Placed from the top again, past the title, the icon and a gap of 8, so the text below
    // doesn't depend on how far DrawTile moved the cursor.
    set_float(cur_y, kHudTop + kDemoGlyphHeight + kHudIconSize + 8.0f);
    // C.Font = C.CreateNativeFont(...): the member to assign is emitted first, then the call that
    // yields the object.
    a.let();
    member_of(local_var(c), kObjectSize, font)(a);
    on_canvas(kObjectSize, [](BytecodeAssembler& b) {
      b.virtual_call("CreateNativeFont")
          .params({[](BytecodeAssembler& d) { d.string_const(kHudNativeFace); },
                   [](BytecodeAssembler& d) { d.int_const_byte(kHudNativeFontSize); }});
    });
    set_float(cur_x, kHudLeft);
    draw_line([](BytecodeAssembler& b) { b.string_const(kHudNativeLine); });
    // Comes after the font change, so the paragraph is wrapped with the same font that draws it.
    // The lines land in the local array that the loop below reads.
    on_canvas(0, [=](BytecodeAssembler& b) {
      b.virtual_call("WrapStringToArray")
          .params({[](BytecodeAssembler& d) { d.string_const(kHudParagraph); },
                   [=](BytecodeAssembler& d) { d.local(lines); },
                   [](BytecodeAssembler& d) { d.float_const(kHudWrapWidth); },
                   [](BytecodeAssembler& d) { d.string_const(""); }});
    });
    // for (I = 0; I < Lines.Length; I++) { C.CurX = left; C.DrawText(Lines[I], true); }
    a.let().local(i).int_zero();
    // Both labels are made up front because the test jumps forward to `done` before its place is
    // known.
    auto loop = a.label(), done = a.label();
    // The test stands ahead of the body, so an empty array draws nothing.
    a.bind(loop).jump_if_not(done).native(kLessIntInt).params(
        {[=](BytecodeAssembler& b) { b.local(i); }, [=](BytecodeAssembler& b) { b.dyn_array_length().local(lines); }});
    set_float(cur_x, kHudLeft);
    // For an array element the index is emitted first and the array second.
    draw_line([=](BytecodeAssembler& b) { b.dyn_array_element().local(i).local(lines); });
    a.let().local(i).native(kAddIntInt).params({[=](BytecodeAssembler& b) { b.local(i); },
                                                [](BytecodeAssembler& b) { b.int_one(); }});
    a.jump(loop);
    a.bind(done).return_nothing();
    w.set_script(post_render, a.finish());
  }

  // DemoPlayerController.SpawnHUD, which its PostBeginPlay calls:
  // myHUD = Spawn(class'DemoHUD', Self).
  const ObjRef my_hud = member_import(w, engine_controller, "ObjectProperty", "myHUD");
  const ObjRef spawn_hud = w.add_function(r.player_controller, {.name = "SpawnHUD"});
  {
    BytecodeAssembler a = w.assembler();
    // The class constant is DemoHUD's ref in this same package, so the class has to be added
    // first, as it is above.
    a.let().instance(my_hud).virtual_call("Spawn").params(
        {[=](BytecodeAssembler& b) { b.object_const(hud); }, [](BytecodeAssembler& b) { b.self(); }});
    a.return_nothing();
    w.set_script(spawn_hud, a.finish());
  }
  return hud;
}

ByteVec font_package() {
  ScriptPackageWriter w;
  w.builder().file_version(kDemoFileVersion).package_flags(0x1);
  const ObjRef texture = w.import_class(kDemoEnginePackage, "Texture");
  const ObjRef font_class = w.import_class(kDemoEnginePackage, "Font");
  // The ref of the page is kept because the font's data points to it. The icon needs no ref here:
  // add_game_canvas imports it by name.
  const ObjRef page = add_texture(w, texture, kDemoFontPage, kFormatRgba8, kFontPageSize,
                                  {mip(font_page_texels(), kFontPageSize)});
  add_texture(w, texture, kDemoIconName, kFormatRgba8, kFontIconSize, {mip(icon_texels(), kFontIconSize)});
  // Made without properties: what the font holds is all in the native data appended next.
  const ObjRef font = w.add_object(font_class, 0, kDemoFontName, {}, kFontObjectFlags);
  // The data is laid out for kDemoFileVersion, the version given to the builder above; the two
  // have to change together. `page` is captured by value, so the writer can run after this line.
  append_native(w, font, [page](ByteWriter& out, std::uint64_t) { write_font(out, kDemoFileVersion, demo_font(page)); });
  return w.build().bytes;
}

// Settings text with a section line, one key to a line and CRLF line ends.
std::string qnffont_int() {
  return "[all]\r\n"
         "Font1Name=Arial\r\n"
         "BigFontSize=16\r\n"
         "MedFontSize=13\r\n"
         "SmallFontSize=11\r\n"
         "TinyFontSize=9\r\n";
}

// The same keys as in qnffont_int with another face and each size one larger, such as 17 for 16,
// so a test can tell from the values which of the two was read.
std::string qnffont_rus() {
  return "[all]\r\n"
         "Font1Name=Tahoma\r\n"
         "BigFontSize=17\r\n"
         "MedFontSize=14\r\n"
         "SmallFontSize=12\r\n"
         "TinyFontSize=10\r\n";
}

}  // namespace qv7::testing::demo
