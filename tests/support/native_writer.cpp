/*
 * Appends engine records to a ByteWriter in file order, from small shared pieces such as vectors,
 * boxes and lazy byte blocks up to whole fonts, sounds, levels and terrain. Larger writers call
 * the small ones, and no state survives a call. Fonts and sounds choose their layout by file
 * version. Knobs falsify a count, flag or offset while the real payload is still written, so the
 * damage stays at one known place.
 */
#include "support/native_writer.h"

namespace qv7::testing {
namespace {

// Wraps the member function so that write_list can take it as an element writer.
void write_fstring(ByteWriter& w, const std::string& text) { w.fstring(text); }

}  // namespace

void write_vec3(ByteWriter& w, const assets::Vec3& v) { w.f32(v.x).f32(v.y).f32(v.z); }
void write_vec4(ByteWriter& w, const assets::Vec4& v) { w.f32(v.x).f32(v.y).f32(v.z).f32(v.w); }
// The file order is r, g, b, a, written by field name, so it does not depend on how the struct
// orders its channels.
void write_color(ByteWriter& w, const assets::Color& c) { w.u8(c.r).u8(c.g).u8(c.b).u8(c.a); }
void write_plane(ByteWriter& w, const assets::Plane& p) { w.f32(p.x).f32(p.y).f32(p.z).f32(p.w); }

void write_bounding_box(ByteWriter& w, const assets::BoundingBox& box) {
  write_vec3(w, box.min);
  write_vec3(w, box.max);
  w.u8(box.is_valid ? 1 : 0);
}

void write_vec3_pair(ByteWriter& w, const assets::StaticMeshVertex& v) {
  write_vec3(w, v.position);
  write_vec3(w, v.normal);
}

// Builds the count and bytes apart first, because the compact count varies in length and the end
// offset stands before it. With base 100, 10 bytes already written, 16 bytes of data and a
// one-byte count, the end is 100 + 10 + 4 + 17 = 131. The 4 is the offset field itself. The error
// is added as a signed value, so it can move the end either way.
void write_lazy_bytes(ByteWriter& w, const ByteVec& bytes, std::uint64_t base,
                      std::int64_t skip_error) {
  ByteWriter tail;
  tail.compact(static_cast<std::int32_t>(bytes.size())).bytes(bytes);
  const std::uint64_t end = base + w.size() + 4 + tail.size();
  w.i32(static_cast<std::int32_t>(static_cast<std::int64_t>(end) + skip_error));
  w.bytes(tail.data());
}

void write_mip(ByteWriter& w, const MipBytes& mip, std::uint64_t base) {
  write_lazy_bytes(w, mip.pixels, base, mip.skip_error);
  w.u32(mip.width).u32(mip.height).u8(mip.ubits).u8(mip.vbits);
}

void write_mips(ByteWriter& w, const std::vector<MipBytes>& mips, std::uint64_t base,
                ListKnobs knobs) {
  write_list(w, mips, [base](ByteWriter& out, const MipBytes& m) { write_mip(out, m, base); },
             knobs);
}

// Newer files hold one flat character list with a page number in each entry. Older ones nest the
// characters under their page, and the page number is implied by position.
void write_font(ByteWriter& w, std::uint16_t file_version, const assets::Font& font,
                std::uint32_t discarded_word) {
  if (file_version >= assets::kFontFlatCharactersVersion) {
    write_list(w, font.characters, [](ByteWriter& out, const assets::FontCharacter& c) {
      write_u32s(out, c.cell);
      out.u8(c.page);
    });
    write_list(w, font.pages, [](ByteWriter& out, std::int32_t p) { out.compact(p); });
    w.u32(font.lead_value);
  } else {
    w.compact(static_cast<std::int32_t>(font.pages.size()));
    for (std::size_t page = 0; page < font.pages.size(); ++page) {
      w.compact(font.pages[page]);
      std::vector<assets::FontCharacter> on_page;
      for (const auto& c : font.characters) {
        // Keeps the order within a page but groups by page: characters on pages 1, 0, 1 come out
        // as 0, 1, 1. A character whose page is not in the list is not written. The cast keeps
        // eight bits, so the page count must not exceed 256, or page 256 would match page 0 again.
        if (c.page == static_cast<std::uint8_t>(page)) on_page.push_back(c);
      }
      write_list(w, on_page,
                 [](ByteWriter& out, const assets::FontCharacter& c) { write_u32s(out, c.cell); });
    }
    w.u32(discarded_word);
    // Within the older layout the lead value appears only from this version on; below it the value
    // is left out and cannot round-trip.
    if (file_version >= assets::kFontLeadValueVersion) w.u32(font.lead_value);
  }
  write_list(w, font.remap,
             [](ByteWriter& out, const assets::FontRemap& r) { out.u16(r.from).u16(r.to); });
  w.u32(font.tail_value);
}

void write_sound(ByteWriter& w, std::uint16_t file_version, const assets::Sound& sound,
                 const ByteVec& file, std::uint64_t base, SoundKnobs knobs) {
  w.compact(sound.format_name);
  write_lazy_bytes(w, file, base, knobs.skip_error);
  // Older sounds end right after the file bytes, with neither the envelope nor the tail value.
  if (file_version < assets::kSoundEnvelopeVersion) return;
  // The variant's index is the flag in the file, so the order of its alternatives is part of the
  // format. An override changes the flag only: the payload below still follows the alternative
  // really held, and one that is neither bytes nor table writes no payload.
  const auto index = static_cast<std::uint32_t>(sound.envelope.index());
  w.u32(knobs.envelope_flag ? *knobs.envelope_flag : index);
  if (const auto* bytes = std::get_if<std::vector<std::uint8_t>>(&sound.envelope)) {
    write_list(w, *bytes, [](ByteWriter& out, std::uint8_t b) { out.u8(b); });
  } else if (const auto* table = std::get_if<assets::SoundEnvelopeTable>(&sound.envelope)) {
    write_u32s(w, table->head);
    write_list(w, table->values, [](ByteWriter& out, std::uint32_t v) { out.u32(v); });
  }
  w.u32(sound.tail_value);
}

// The count stands before four fixed vectors and the vertices come after them. An override does
// not add or remove vertices, so the fields behind them shift for a reader that trusts it.
void write_poly(ByteWriter& w, const assets::Poly& poly, std::optional<std::int32_t> vertex_count) {
  w.compact(vertex_count ? *vertex_count : static_cast<std::int32_t>(poly.vertices.size()));
  write_vec3(w, poly.vec3_a);
  write_vec3(w, poly.normal);
  write_vec3(w, poly.vec3_b);
  write_vec3(w, poly.vec3_c);
  for (const auto& v : poly.vertices) write_vec3(w, v);
  w.u32(poly.poly_flags);
  w.compact(poly.index_a).compact(poly.index_b).compact(static_cast<std::int32_t>(poly.index_c));
  w.compact(poly.index_d).compact(poly.index_e);
  w.f32(poly.float_a);
}

void write_polys(ByteWriter& w, const std::vector<assets::Poly>& polys, PolysKnobs knobs) {
  w.u32(knobs.count ? *knobs.count : static_cast<std::uint32_t>(polys.size()));
  w.u32(knobs.second_count);
  for (const auto& poly : polys) {
    // Taken after both counts and before the poly, so each start is a point where the data can be
    // cut between two polys.
    if (knobs.starts) knobs.starts->push_back(w.size());
    write_poly(w, poly);
  }
}

void write_level(ByteWriter& w, const assets::LevelData& level, LevelKnobs knobs) {
  w.u32(knobs.actor_count ? *knobs.actor_count : static_cast<std::uint32_t>(level.actors.size()));
  w.u32(knobs.second_count);
  for (std::int32_t actor : level.actors) {
    if (knobs.actor_starts) knobs.actor_starts->push_back(w.size());
    w.compact(actor);
  }
  const auto& t = level.texts;
  w.fstring(t.text_a).fstring(t.text_b).fstring(t.text_c).fstring(t.text_d);
  write_list(w, t.text_list, write_fstring);
  w.u32(t.word_a).u32(t.word_b);
  w.compact(level.model).f32(level.float_a).compact(level.index_a);
  // Written without a count, so a reader must know the length of this list beforehand.
  for (std::int32_t index : level.index_list) w.compact(index);
  write_list(w, level.text_pairs,
             [](ByteWriter& out, const std::pair<std::string, std::string>& p) {
               out.fstring(p.first).fstring(p.second);
             });
}

void write_terrain_info(ByteWriter& w, const assets::TerrainInfoData& info) {
  write_list(w, info.refs, [](ByteWriter& out, std::int32_t r) { out.compact(r); });
  write_list(w, info.vertices, write_vec3);
  w.u32(info.word_a).u32(info.word_b);
  write_list(w, info.vec3_pairs, write_vec3_pair);
  write_floats(w, info.float12_a);
  write_floats(w, info.float12_b);
  w.u32(info.grid_width).u32(info.grid_height);
  write_list(w, info.colors, write_color);
}

// `light_knobs` applies to the list of lights; the byte list inside each light is written plainly.
void write_terrain_sector(ByteWriter& w, const assets::TerrainSectorData& sector,
                          ListKnobs light_knobs) {
  w.compact(sector.index_a);
  w.u32(sector.word_a).u32(sector.word_b).u32(sector.word_c).u32(sector.word_d);
  write_bounding_box(w, sector.bounding_box);
  write_list(
      w, sector.lights,
      [](ByteWriter& out, const assets::SectorLight& light) {
        out.compact(light.light);
        write_list(out, light.bytes, [](ByteWriter& o, std::uint8_t b) { o.u8(b); });
      },
      light_knobs);
}

void write_convex_volume(ByteWriter& w, const assets::ConvexVolumeData& volume,
                         ListKnobs face_knobs) {
  write_bounding_box(w, volume.bounding_box);
  write_vec4(w, volume.bounding_sphere);
  write_list(
      w, volume.faces,
      [](ByteWriter& out, const assets::ConvexFace& face) {
        write_plane(out, face.plane);
        write_list(out, face.vertices, write_vec3);
      },
      face_knobs);
  write_list(w, volume.quad_list, [](ByteWriter& out, const assets::Quad32& q) { write_u32s(out, q); });
  write_bounding_box(w, volume.box_b);
}

// The four shape lists follow each other with no type tag, so only their order tells spheres,
// boxes, cylinders and convexes apart.
void write_kmesh_props(ByteWriter& w, const assets::KMeshPropsData& props) {
  write_floats(w, props.floats_a);
  write_vec3(w, props.vec3_a);
  write_list(w, props.spheres, [](ByteWriter& out, const assets::PhysicsSphere& s) {
    write_floats(out, s.matrix);
    out.f32(s.radius);
  });
  write_list(w, props.boxes, [](ByteWriter& out, const assets::PhysicsBox& b) {
    write_floats(out, b.matrix);
    write_floats(out, b.extents);
  });
  write_list(w, props.cylinders, [](ByteWriter& out, const assets::PhysicsCylinder& c) {
    write_floats(out, c.matrix);
    write_floats(out, c.dims);
  });
  write_list(w, props.convexes, [](ByteWriter& out, const assets::PhysicsConvex& c) {
    write_floats(out, c.matrix);
    write_list(out, c.vertices, write_vec3);
  });
}

}  // namespace qv7::testing
