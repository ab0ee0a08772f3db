/*
 * Builds a complete TrueType font in memory by appending big-endian fields to one buffer per
 * table. truetype_font first turns each glyph into an outline, a code mapping and an advance, then
 * derives glyf, loca, hmtx and the header tables from them. A directory of tags, offsets and sizes
 * goes in front, and the tables follow in the same order. Glyph order ties it together: outlines,
 * loca entries and hmtx entries all count from glyph 0, the default box.
 */
#include "support/truetype_builder.h"

#include <algorithm>
#include <string_view>
#include <utility>

namespace qv7::testing {
namespace {

// TrueType numbers are big-endian.
struct BigEndian {
  ByteVec bytes;
  BigEndian& u16(std::uint16_t v) {
    bytes.push_back(static_cast<std::uint8_t>(v >> 8));
    bytes.push_back(static_cast<std::uint8_t>(v));
    return *this;
  }
  // The cast keeps the two's complement bits, so -200 is written as FF 38.
  BigEndian& i16(std::int16_t v) { return u16(static_cast<std::uint16_t>(v)); }
  BigEndian& u32(std::uint32_t v) { return u16(static_cast<std::uint16_t>(v >> 16)).u16(static_cast<std::uint16_t>(v)); }
  BigEndian& zeros(std::size_t n) {
    bytes.insert(bytes.end(), n, 0);
    return *this;
  }
};

constexpr std::uint32_t kVersion1 = 0x00010000;
constexpr std::uint32_t kHeadMagic = 0x5F0F3CF5;
constexpr std::uint8_t kOnCurve = 0x01;

// A rectangle as one contour of four on-curve points, anticlockwise from
// the bottom left: the glyph's outline.
ByteVec rectangle_glyph(const std::array<std::int16_t, 4>& box) {
  const auto [x0, y0, x1, y1] = box;
  BigEndian g;
  g.i16(1).i16(x0).i16(y0).i16(x1).i16(y1);
  // One contour is described by the index of its last point, so four points give 3.
  g.u16(3);  // the contour's last point
  g.u16(0);  // no instructions
  // With only the on-curve bit set, no coordinate is marked short or repeated, so each one below
  // must be a full signed 16-bit delta.
  for (int i = 0; i < 4; ++i) g.bytes.push_back(kOnCurve);
  // Coordinates are deltas from the previous point.
  const std::int16_t xs[] = {x0, x1, x1, x0};
  const std::int16_t ys[] = {y0, y0, y1, y1};
  std::int16_t at = 0;
  // exchange hands back the previous coordinate while storing the new one. The box {100, 0, 500,
  // 700} gives x deltas 100, 400, 0, -400 and y deltas 0, 0, 700, 0.
  for (std::int16_t x : xs) g.i16(static_cast<std::int16_t>(x - std::exchange(at, x)));
  at = 0;
  for (std::int16_t y : ys) g.i16(static_cast<std::int16_t>(y - std::exchange(at, y)));
  // Short loca offsets count two-byte units, so an outline must have an even length.
  if (g.bytes.size() % 2 != 0) g.bytes.push_back(0);
  return g.bytes;
}

// Format 4: one segment per mapped code (sorted), then the closing 0xFFFF.
ByteVec cmap_table(const std::vector<std::pair<std::uint16_t, std::uint16_t>>& map) {
  const auto segments = static_cast<std::uint16_t>(map.size() + 1);
  BigEndian sub;
  // The length is 16 fixed bytes plus four 16-bit arrays with one entry per segment: one mapped
  // code makes two segments and 32 bytes.
  sub.u16(4).u16(static_cast<std::uint16_t>(16 + 8 * segments)).u16(0);
  std::uint16_t search = 2;
  std::uint16_t selector = 0;
  while (search * 2 <= segments * 2) search = static_cast<std::uint16_t>(search * 2), ++selector;
  // These fields serve a reader's binary search: twice the largest power of two within the segment
  // count, its log2, and the remainder. Three segments give 6, 4, 1 and 2.
  sub.u16(static_cast<std::uint16_t>(segments * 2)).u16(search).u16(selector).u16(static_cast<std::uint16_t>(segments * 2 - search));
  for (const auto& [code, glyph] : map) sub.u16(code);
  sub.u16(0xFFFF).u16(0);
  for (const auto& [code, glyph] : map) sub.u16(code);
  sub.u16(0xFFFF);
  // The delta is added to the code modulo 65536, so 'A' (65) as glyph 1 stores -64. The closing
  // segment's delta of 1 wraps 0xFFFF to glyph 0.
  for (const auto& [code, glyph] : map) sub.u16(static_cast<std::uint16_t>(glyph - code));
  sub.u16(1);
  for (std::size_t i = 0; i < segments; ++i) sub.u16(0);
  BigEndian table;
  table.u16(0).u16(1).u16(3).u16(1).u32(12);
  table.bytes.insert(table.bytes.end(), sub.bytes.begin(), sub.bytes.end());
  return table.bytes;
}

}  // namespace

ByteVec truetype_font(const TrueTypeFace& font) {
  const auto glyph_count = static_cast<std::uint16_t>(font.glyphs.size() + 1);
  std::vector<ByteVec> outlines = {rectangle_glyph(
      {0, 0, static_cast<std::int16_t>(font.units_per_em / 2), font.ascender})};
  std::vector<std::pair<std::uint16_t, std::uint16_t>> map;
  for (std::size_t i = 0; i < font.glyphs.size(); ++i) {
    const TrueTypeGlyph& g = font.glyphs[i];
    outlines.push_back(g.box ? rectangle_glyph(*g.box) : ByteVec{});
    map.emplace_back(g.code, static_cast<std::uint16_t>(i + 1));
  }
  // Format 4 needs ascending codes. Glyph numbers were fixed before the sort, so they still follow
  // the order of font.glyphs.
  std::sort(map.begin(), map.end());

  BigEndian glyf;
  BigEndian loca;
  for (const ByteVec& outline : outlines) {
    loca.u16(static_cast<std::uint16_t>(glyf.bytes.size() / 2));
    glyf.bytes.insert(glyf.bytes.end(), outline.begin(), outline.end());
  }
  // loca has one entry more than there are glyphs, as a glyph's size is the gap to the next entry.
  // A box takes 34 bytes, or 17 units; a glyph without one repeats the offset.
  loca.u16(static_cast<std::uint16_t>(glyf.bytes.size() / 2));

  std::uint16_t widest = static_cast<std::uint16_t>(font.units_per_em / 2);
  BigEndian hmtx;
  hmtx.u16(widest).i16(0);
  for (const TrueTypeGlyph& g : font.glyphs) {
    hmtx.u16(g.advance).i16(g.box ? (*g.box)[0] : 0);
    widest = std::max(widest, g.advance);
  }

  BigEndian head;
  head.u32(kVersion1).u32(kVersion1).u32(0).u32(kHeadMagic).u16(0).u16(font.units_per_em);
  head.zeros(16);  // created, modified
  head.i16(0).i16(font.descender).i16(static_cast<std::int16_t>(widest)).i16(font.ascender);
  head.u16(0).u16(8).i16(2).i16(0).i16(0);  // style, smallest size, direction, short loca, format

  BigEndian hhea;
  hhea.u32(kVersion1).i16(font.ascender).i16(font.descender).i16(0).u16(widest);
  hhea.i16(0).i16(0).i16(static_cast<std::int16_t>(widest)).i16(1).i16(0).i16(0);
  // Every glyph counts as having a full hmtx entry, which matches the advance and bearing pairs
  // written above.
  hhea.zeros(8).i16(0).u16(glyph_count);

  BigEndian maxp;
  maxp.u32(kVersion1).u16(glyph_count).u16(4).u16(1).u16(0).u16(0).u16(2);
  maxp.zeros(16);

  BigEndian name;
  name.u16(0).u16(0).u16(6);  // no names
  BigEndian post;
  post.u32(0x00030000).zeros(28);

  // Tables in tag order, each at a four-byte boundary.
  const std::vector<std::pair<std::string_view, const ByteVec*>> tables = {
      {"cmap", nullptr}, {"glyf", &glyf.bytes}, {"head", &head.bytes}, {"hhea", &hhea.bytes},
      {"hmtx", &hmtx.bytes}, {"loca", &loca.bytes}, {"maxp", &maxp.bytes}, {"name", &name.bytes},
      {"post", &post.bytes}};
  // The null entry in the table list stands for this one, and both loops below swap it in.
  const ByteVec cmap = cmap_table(map);
  const auto count = static_cast<std::uint16_t>(tables.size());
  BigEndian out;
  // The search fields 128, 3 and the remainder suit 8 to 15 tables; nine leave 16. Going outside
  // that range means changing them.
  out.u32(kVersion1).u16(count).u16(128).u16(3).u16(static_cast<std::uint16_t>(count * 16 - 128));
  std::uint32_t offset = 12 + 16u * count;
  for (const auto& [tag, data] : tables) {
    const ByteVec& bytes = data ? *data : cmap;
    for (char c : tag) out.bytes.push_back(static_cast<std::uint8_t>(c));
    out.u32(0).u32(offset).u32(static_cast<std::uint32_t>(bytes.size()));
    // Offsets advance by the padded size while the record keeps the true one. The padding written
    // below must round the same way: 34 bytes occupy 36.
    offset += static_cast<std::uint32_t>((bytes.size() + 3) / 4 * 4);
  }
  for (const auto& [tag, data] : tables) {
    const ByteVec& bytes = data ? *data : cmap;
    out.bytes.insert(out.bytes.end(), bytes.begin(), bytes.end());
    out.zeros((4 - bytes.size() % 4) % 4);
  }
  return out.bytes;
}

}  // namespace qv7::testing
