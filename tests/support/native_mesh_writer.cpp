/*
 * Turns decoded records into bytes by appending field after field to a ByteWriter, so the order of
 * the statements is the file layout and moving one changes the format. The large layouts call a
 * marker right before each top-level item and ask a counter for the error of each lazy array, so
 * both number things in call order. Offsets come from the writer's current size plus `base`, which
 * means the writer must already hold everything written since `base`. Knobs replace single
 * numbers, while the payload still comes from the record.
 */
#include "support/native_mesh_writer.h"

namespace qv7::testing {
namespace {

// Non-zero filler for the stretch of the body that no record field supplies.
constexpr std::uint8_t kSkippedByte = 0xEE;

void write_u32_list(ByteWriter& w, const std::vector<std::uint32_t>& values) {
  write_list(w, values, [](ByteWriter& out, std::uint32_t v) { out.u32(v); });
}

void write_u16_list(ByteWriter& w, const std::vector<std::uint16_t>& values) {
  write_list(w, values, [](ByteWriter& out, std::uint16_t v) { out.u16(v); });
}

void write_u8_list(ByteWriter& w, const std::vector<std::uint8_t>& values) {
  write_list(w, values, [](ByteWriter& out, std::uint8_t v) { out.u8(v); });
}

// Elements take the variable-length compact form here. It is not interchangeable with a list of
// plain i32 values, such as the lightmap numbers of a page.
void write_compact_list(ByteWriter& w, const std::vector<std::int32_t>& values) {
  write_list(w, values, [](ByteWriter& out, std::int32_t v) { out.compact(v); });
}

// Hands out the skip error to the lazy array the knobs pick, counting every
// lazy array written through it in file order.
class LazyCounter {
 public:
  // Keeps a reference, so the knobs must outlive the counter. The callers hold them as by-value
  // parameters for the whole call.
  explicit LazyCounter(const MeshKnobs& knobs) : knobs_(knobs) {}
  // Call it exactly once per lazy array, chosen or not, since each call advances the number. The
  // default index -1 matches none because counting starts at 0. In a skeletal mesh with one LOD,
  // index 5 is the mesh's wedge list: 0 to 3 belong to the LOD and 4 is the points. With two LODs,
  // 5 falls on the second LOD's wedges.
  std::int64_t next_error() { return next_++ == knobs_.lazy_index ? knobs_.skip_error : 0; }
  ItemStarts* ends() const { return knobs_.lazy_ends; }

 private:
  const MeshKnobs& knobs_;
  int next_ = 0;
};

// Records the start of each top-level item when the knobs ask for it.
struct ItemMarker {
  ByteWriter& w;
  ItemStarts* starts;
  // Stores the writer's size at the moment of the call, so it must come before the item's first
  // byte. The offsets count from the writer's byte 0 and leave out `base`.
  void operator()() const {
    if (starts) starts->push_back(w.size());
  }
};

void write_influence(ByteWriter& w, const assets::SkeletalInfluence& i) {
  w.f32(i.weight).u16(i.point).u16(i.bone);
}

void write_face(ByteWriter& w, const assets::SkeletalFace& f) {
  w.u16(f.wedge_a).u16(f.wedge_b).u16(f.wedge_c).u8(f.material).u8(f.aux).u32(f.aux_word);
}

// A free function, so that the u16 lazy lists can pass it as their element writer.
void write_u16(ByteWriter& w, std::uint16_t v) { w.u16(v); }

// Takes the marker from the caller, so a vertex mesh goes on numbering in the same list after the
// body's sixteen marks. The last mark stands before the filler bytes, which count as an item of
// their own.
void write_lod_body(ByteWriter& w, const assets::LodMeshData& b, const ItemMarker& mark) {
  mark();
  write_bounding_box(w, b.bounding_box);
  mark();
  write_vec4(w, b.bounding_sphere);
  mark();
  w.u32(b.aux_a);
  mark();
  w.u32(b.aux_b);
  mark();
  write_u32_list(w, b.aux_words);
  mark();
  write_compact_list(w, b.textures);
  mark();
  write_vec3(w, b.scale);
  mark();
  write_vec3(w, b.mesh_origin);
  mark();
  w.i32(b.rot_origin.pitch).i32(b.rot_origin.yaw).i32(b.rot_origin.roll);
  mark();
  write_u16_list(w, b.aux_shorts_a);
  mark();
  write_list(w, b.aux_quads, write_u16x4);
  mark();
  write_u16_list(w, b.aux_shorts_b);
  mark();
  write_list(w, b.wedges, write_wedge);
  mark();
  write_list(w, b.materials, [](ByteWriter& out, const assets::LodMaterial& m) {
    out.u32(m.flags).u32(m.texture_index);
  });
  mark();
  write_u32s(w, b.aux_tail);
  mark();
  for (std::size_t i = 0; i < assets::kLodMeshSkippedBytes; ++i) w.u8(kSkippedByte);
}

// The counter comes in by reference because its numbering runs on across LODs and into the mesh's
// own arrays. The four lazy arrays here start with influences and end with points, unlike the
// order at mesh level.
void write_lod(ByteWriter& w, const assets::SkeletalLod& lod, std::uint64_t base,
               LazyCounter& lazy) {
  write_u32_list(w, lod.aux_words);
  write_byte_blocks(w, lod.aux_blocks);
  w.u32(lod.aux_a);
  write_list(w, lod.aux_records_a, write_u16x9);
  write_list(w, lod.aux_records_b, write_u16x9);
  // Both index buffers end with the default word 0; the `dropped_word` knob does not reach them.
  write_index_buffer(w, lod.aux_indices_a);
  write_index_buffer(w, lod.aux_indices_b);
  w.u32(lod.aux_b);
  w.compact(static_cast<std::int32_t>(lod.aux_count));
  w.u32(lod.aux_c).u32(lod.aux_d);
  write_lazy_list(w, lod.influences, write_influence, base, lazy.next_error(), lazy.ends());
  write_lazy_list(w, lod.wedges, write_wedge, base, lazy.next_error(), lazy.ends());
  write_lazy_list(w, lod.aux_quads, write_u16x4, base, lazy.next_error(), lazy.ends());
  write_lazy_list(w, lod.points, write_vec3, base, lazy.next_error(), lazy.ends());
  write_u32s(w, lod.aux_tail);
}

void write_section_vertex(ByteWriter& w, const assets::BspSectionVertex& v) {
  write_vec3(w, v.position);
  write_uv_pair(w, v.uv);
  write_uv_pair(w, v.light_uv);
  write_vec3(w, v.floats_a);
}

// Offset and size are compact values here, while the sizes and bounds inside each bitmap are fixed
// u32 values.
void write_lightmap(ByteWriter& w, const assets::ModelLightmap& lm) {
  w.u8(lm.flags).compact(lm.surface).compact(lm.index_a);
  w.compact(lm.offset.x).compact(lm.offset.y).compact(lm.size.x).compact(lm.size.y);
  write_floats(w, lm.matrix);
  write_vec3(w, lm.base);
  write_vec3(w, lm.axis_x);
  write_vec3(w, lm.axis_y);
  write_list(w, lm.bitmaps, [](ByteWriter& out, const assets::LightmapBitmap& b) {
    out.compact(b.light);
    write_u8_list(out, b.bits);
    out.u32(b.size.x).u32(b.size.y).u32(b.word_a);
    out.u32(b.min.x).u32(b.min.y).u32(b.max.x).u32(b.max.y);
  });
  w.u8(lm.byte_a).u32(lm.word_a);
}

// The pattern restarts after 255, so byte 256 is 0 again. A 4-byte block holds 0, 1, 2, 3.
ByteVec counting_bytes(std::uint64_t n) {
  ByteVec out(static_cast<std::size_t>(n));
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<std::uint8_t>(i);
  return out;
}

}  // namespace

void write_wedge(ByteWriter& w, const assets::MeshWedge& wedge) {
  w.u16(wedge.vertex).f32(wedge.u).f32(wedge.v);
}

void write_uv_pair(ByteWriter& w, const assets::UvPair& uv) { w.f32(uv.u).f32(uv.v); }

void write_u16x4(ByteWriter& w, const assets::U16x4& q) {
  for (std::uint16_t v : q) w.u16(v);
}

void write_u16x9(ByteWriter& w, const assets::U16x9& r) {
  for (std::uint16_t v : r) w.u16(v);
}

void write_index_buffer(ByteWriter& w, const std::vector<std::uint16_t>& indices,
                        std::uint32_t dropped_word) {
  write_u16_list(w, indices);
  w.u32(dropped_word);
}

// The leading number counts blocks, not bytes, and the bytes follow without a length of their own.
void write_byte_blocks(ByteWriter& w, const assets::ByteBlocks& blocks) {
  w.compact(static_cast<std::int32_t>(blocks.count()));
  w.bytes(blocks.bytes);
}

void write_anim_track(ByteWriter& w, const assets::AnimTrack& track) {
  w.u32(track.flags);
  write_list(w, track.rotations, write_vec4);
  write_list(w, track.positions, write_vec3);
  write_list(w, track.times, [](ByteWriter& out, float t) { out.f32(t); });
}

void write_anim_sequence(ByteWriter& w, const assets::AnimSequence& seq) {
  w.u32(seq.aux_word).compact(seq.name);
  write_compact_list(w, seq.aux_names);
  w.u32(seq.aux_index).u32(seq.frame_count);
  write_list(w, seq.entries, [](ByteWriter& out, const assets::SequenceEntry& e) {
    out.u32(e.word).compact(e.index_a).compact(e.index_b);
  });
  w.f32(seq.rate);
}

// Marks four items: the word, the bones, the moves and the sequences. Tracks inside a move get no
// marks.
void write_mesh_animation(ByteWriter& w, const assets::MeshAnimationData& anim, MeshKnobs knobs) {
  const ItemMarker mark{w, knobs.items};
  mark();
  w.u32(anim.aux_word);
  mark();
  write_list(w, anim.bones, [](ByteWriter& out, const assets::AnimBone& b) {
    out.compact(b.name).u32(b.aux_a).u32(b.aux_b);
  });
  mark();
  write_list(w, anim.moves, [](ByteWriter& out, const assets::AnimMove& m) {
    out.u32(m.aux_a).u32(m.aux_b).u32(m.aux_c).f32(m.track_time).u32(m.aux_d).u32(m.aux_e);
    write_u32_list(out, m.aux_words_a);
    write_list(out, m.tracks, write_anim_track);
    // Written for each move with no count or flag before it, so a move with three tracks holds
    // four track layouts.
    write_anim_track(out, m.extra_track);
    write_u32_list(out, m.aux_words_b);
  });
  mark();
  write_list(w, anim.sequences, write_anim_sequence);
}

void write_lod_mesh(ByteWriter& w, const assets::LodMeshData& body, MeshKnobs knobs) {
  write_lod_body(w, body, ItemMarker{w, knobs.items});
}

// The body takes marks 1 to 16 and the mesh's own items 17 to 25. The three items filled from
// `dropped_word` have no record field, so a decoded mesh cannot give them back.
void write_vert_mesh(ByteWriter& w, const assets::VertMeshData& mesh, MeshKnobs knobs) {
  const ItemMarker mark{w, knobs.items};
  write_lod_body(w, mesh.body, mark);
  mark();
  write_u32_list(w, {knobs.dropped_word});
  mark();
  w.u32(knobs.dropped_word);
  mark();
  write_u32_list(w, {knobs.dropped_word});
  mark();
  write_list(w, mesh.sequences, write_anim_sequence);
  mark();
  write_u32_list(w, mesh.aux_words_b);
  mark();
  w.u32(mesh.aux_c);
  mark();
  w.u32(mesh.aux_d);
  mark();
  write_list(w, mesh.boxes, write_bounding_box);
  mark();
  write_list(w, mesh.spheres, write_vec4);
}

void write_ref_bone(ByteWriter& w, const assets::RefBone& bone) {
  w.compact(bone.name).u32(bone.aux_word);
  write_vec4(w, bone.orientation);
  write_vec3(w, bone.position);
  w.f32(bone.aux_scalar);
  write_u32s(w, bone.aux_triple);
  // The parent is signed so that a root can hold -1.
  w.u32(bone.child_count).i32(bone.parent);
}

// Starts a counter of its own, so `lazy_index` 0 to 3 picks among this LOD's arrays. No item
// starts are recorded here.
void write_skeletal_lod(ByteWriter& w, const assets::SkeletalLod& lod, std::uint64_t base,
                        MeshKnobs knobs) {
  LazyCounter lazy(knobs);
  write_lod(w, lod, base, lazy);
}

void write_skeletal_mesh(ByteWriter& w, const assets::SkeletalMeshData& mesh, std::uint64_t base,
                         MeshKnobs knobs) {
  const ItemMarker mark{w, knobs.items};
  LazyCounter lazy(knobs);
  mark();
  // The null marker makes the whole body one item, covered by the mark just above. Passing `mark`
  // would add the body's sixteen marks and shift the number of each later item.
  write_lod_body(w, mesh.body, ItemMarker{w, nullptr});
  mark();
  write_list(w, mesh.ref_bones, write_ref_bone);
  mark();
  w.compact(mesh.animation);
  mark();
  w.u32(mesh.aux_word);
  mark();
  w.u32(knobs.dropped_word);
  mark();
  write_u32_list(w, {knobs.dropped_word, knobs.dropped_word});
  mark();
  // All LODs draw from the one counter, so with two LODs the mesh's points are lazy array 8. `out`
  // must be at the same position as the whole file, since the LOD's end offsets are computed from
  // its size.
  write_list(w, mesh.lods,
             [&](ByteWriter& out, const assets::SkeletalLod& lod) { write_lod(out, lod, base, lazy); });
  mark();
  write_u32_list(w, {});
  mark();
  write_lazy_list(w, mesh.points, write_vec3, base, lazy.next_error(), lazy.ends());
  mark();
  write_lazy_list(w, mesh.wedges, write_wedge, base, lazy.next_error(), lazy.ends());
  mark();
  write_lazy_list(w, mesh.faces, write_face, base, lazy.next_error(), lazy.ends());
  mark();
  write_lazy_list(w, mesh.influences, write_influence, base, lazy.next_error(), lazy.ends());
  mark();
  write_lazy_list(w, mesh.aux_shorts_c, write_u16, base, lazy.next_error(), lazy.ends());
  mark();
  write_lazy_list(w, mesh.aux_shorts_d, write_u16, base, lazy.next_error(), lazy.ends());
  mark();
  w.u32(mesh.aux_e);
  mark();
  w.u32(mesh.aux_f);
}

// The override changes the count alone; the channels that follow are still the real ones. With one
// channel and an override of 3, a reader expects nine uv pairs, finds three, and takes the colors
// and later bytes for the rest.
void write_raw_triangle(ByteWriter& w, const assets::RawTriangle& t,
                        std::optional<std::int32_t> channel_count) {
  for (const auto& c : t.corners) write_vec3(w, c);
  w.i32(channel_count ? *channel_count : static_cast<std::int32_t>(t.uv_channels.size()));
  for (const auto& channel : t.uv_channels) {
    for (const auto& uv : channel) write_uv_pair(w, uv);
  }
  for (const auto& c : t.corner_colors) write_color(w, c);
  write_u32s(w, t.aux);
}

// Marks 21 items. Three dropped words are items of their own, while those closing the two index
// buffers belong to the buffer's item. The raw triangles are the only lazy array, so only
// `lazy_index` 0 has an effect.
void write_static_mesh(ByteWriter& w, const assets::StaticMeshData& mesh, std::uint64_t base,
                       StaticMeshKnobs knobs) {
  const ItemMarker mark{w, knobs.mesh.items};
  LazyCounter lazy(knobs.mesh);
  const std::uint32_t dropped = knobs.mesh.dropped_word;
  mark();
  write_bounding_box(w, mesh.bounding_box);
  mark();
  write_vec4(w, mesh.bounding_sphere);
  mark();
  write_list(w, mesh.sections, [](ByteWriter& out, const assets::StaticMeshSection& s) {
    out.u32(s.aux0).u16(s.first_index).u16(s.aux1).u16(s.aux2).u16(s.aux3).u16(s.triangle_count);
  });
  mark();
  write_bounding_box(w, mesh.mesh_box);
  mark();
  write_list(w, mesh.vertices, write_vec3_pair);
  mark();
  w.u32(dropped);
  mark();
  write_list(w, mesh.colors, write_color);
  mark();
  w.u32(dropped);
  mark();
  write_list(w, mesh.alt_colors, write_color);
  mark();
  w.u32(dropped);
  mark();
  write_list(w, mesh.uv_streams, [](ByteWriter& out, const assets::UvStream& s) {
    write_list(out, s.uvs, write_uv_pair);
    write_u32s(out, s.aux);
  });
  mark();
  write_index_buffer(w, mesh.indices, dropped);
  mark();
  write_index_buffer(w, mesh.alt_indices, dropped);
  mark();
  w.compact(mesh.collision_model);
  mark();
  write_list(w, mesh.collision_triangles, [](ByteWriter& out, const assets::CollisionTriangle& t) {
    out.u16(t.vertex_a).u16(t.vertex_b).u16(t.vertex_c).u8(t.aux);
  });
  mark();
  write_byte_blocks(w, mesh.raw_blocks);
  mark();
  write_vec3(w, mesh.aux_vector);
  mark();
  // Lives outside the lambda and is captured by reference, so it stays shared even though
  // write_lazy_list takes its callback by value. Only the first triangle gets the false channel
  // count; an empty list ignores the knob.
  bool first = true;
  write_lazy_list(
      w, mesh.raw_triangles,
      [&](ByteWriter& out, const assets::RawTriangle& t) {
        write_raw_triangle(out, t, first ? knobs.uv_channel_count : std::nullopt);
        first = false;
      },
      base, lazy.next_error(), lazy.ends());
  mark();
  w.u32(mesh.aux_word);
  mark();
  w.compact(mesh.physics_props);
  mark();
  w.u32(mesh.tail_word);
}

// `light_knobs` acts on the outer light list only, not on the colors or the bytes inside a light.
void write_static_mesh_instance(ByteWriter& w, const assets::StaticMeshInstanceData& instance,
                                ListKnobs light_knobs) {
  write_list(w, instance.colors, write_color);
  w.u32(instance.aux_word);
  write_list(
      w, instance.lights,
      [](ByteWriter& out, const assets::InstanceLight& light) {
        out.compact(light.light);
        write_u8_list(out, light.bytes);
        out.u32(light.aux);
      },
      light_knobs);
}

// Compact indices make the length of a node depend on its values, so node k cannot be found by
// multiplying. Section and first vertex are fixed i32 values instead.
void write_bsp_node(ByteWriter& w, const assets::BspNode& n) {
  write_plane(w, n.plane);
  w.u64(n.mask_a).u8(n.byte_a);
  w.compact(n.index_a).compact(n.surface).compact(n.back).compact(n.front);
  w.compact(n.index_b).compact(n.index_c).compact(n.index_d);
  write_vec4(w, n.vec4_a);
  write_floats(w, n.floats_a);
  w.u8(n.zone0).u8(n.zone1).u8(n.vertex_count);
  w.u32(n.word_a).u32(n.word_b).i32(n.section).i32(n.first_vertex).u32(n.word_c);
}

void write_bsp_model(ByteWriter& w, const assets::BspModel& m, std::uint64_t base,
                     BspKnobs knobs) {
  const ItemMarker mark{w, knobs.items};
  mark();
  write_bounding_box(w, m.bounding_box);
  mark();
  write_vec4(w, m.bounding_sphere);
  mark();
  write_list(w, m.vectors, write_vec3);
  mark();
  write_list(w, m.points, write_vec3);
  mark();
  write_list(w, m.nodes, write_bsp_node);
  mark();
  write_list(w, m.surfaces, [](ByteWriter& out, const assets::BspSurface& s) {
    out.compact(s.index_a).u32(s.flags).compact(s.index_b).compact(s.normal);
    out.compact(s.index_c).compact(s.index_d).compact(s.index_e).compact(s.index_f);
    write_plane(out, s.plane);
    out.f32(s.scale);
  });
  mark();
  write_list(w, m.verts, [](ByteWriter& out, const assets::BspVert& v) {
    out.compact(v.index_a).compact(v.index_b);
  });
  mark();
  w.u32(m.word_a);
  mark();
  // The count is a fixed u32 and the zones follow directly, without write_list. An override leaves
  // the real zones in place, so a count of 3 over two zones makes a reader run into the next item.
  w.u32(knobs.zone_count ? *knobs.zone_count : static_cast<std::uint32_t>(m.zones.size()));
  for (const auto& z : m.zones) w.compact(z.actor).u64(z.mask_a).u64(z.mask_b).f32(z.float_a);
  mark();
  w.compact(m.polys);
  mark();
  write_list(w, m.bounds, write_bounding_box);
  mark();
  write_u32_list(w, m.word_list);
  mark();
  write_list(w, m.leaves, [](ByteWriter& out, const assets::BspLeaf& l) {
    out.compact(l.index_a).compact(l.index_b).compact(l.index_c).u64(l.mask_a);
  });
  mark();
  write_compact_list(w, m.lights);
  mark();
  w.u32(m.word_b);
  mark();
  w.u32(m.word_c);
  mark();
  write_list(w, m.sections, [](ByteWriter& out, const assets::BspSection& s) {
    write_list(out, s.vertices, write_section_vertex);
    out.u32(s.word_a).compact(s.material).u32(s.word_b).u32(s.poly_flags).i32(s.page);
  });
  mark();
  write_list(w, m.lightmaps, write_lightmap);
  mark();
  // A copy that is cleared after one use, so the error lands on the first block written and later
  // blocks get correct offsets. With lengths 16 and 4 on the first page, the 16-byte block is the
  // one that is off.
  std::int64_t skip_error = knobs.page_skip_error;
  write_list(w, m.pages, [&](ByteWriter& out, const assets::LightmapPage& p) {
    out.u8(p.lead);
    write_list(out, p.lightmaps, [](ByteWriter& o, std::int32_t i) { o.i32(i); });
    out.u64(p.mask_a).u32(p.word_a);
    // No count is written before these blocks, so their number is part of the layout and a reader
    // has to know it.
    for (std::uint64_t size : p.data) {
      write_lazy_bytes(out, counting_bytes(size), base, skip_error);
      skip_error = 0;
      if (knobs.page_data_ends) knobs.page_data_ends->push_back(out.size());
    }
    out.u8(p.trailer.byte_a).f32(p.trailer.float_a).f32(p.trailer.float_b).i32(p.trailer.int_a);
  });
}

}  // namespace qv7::testing
