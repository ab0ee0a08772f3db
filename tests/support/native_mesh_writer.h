#pragma once
// Writers of the mesh, animation and BSP model layouts, built from the
// decoded records so tests can round-trip them. `base` is the absolute file
// offset of the writer's byte 0: lazy arrays store absolute end offsets.
// Knobs make the malformed forms: one lazy array whose skip offset is off,
// counts that lie, and the start offset of every top-level item of the
// layout, for cutting the data right before item k.

#include <cstdint>
#include <optional>
#include <vector>

#include "assets/bsp_model.h"
#include "assets/mesh_animation.h"
#include "assets/skeletal_mesh.h"
#include "assets/static_mesh.h"
#include "assets/vertex_mesh.h"
#include "support/byte_writer.h"
#include "support/native_writer.h"

namespace qv7::testing {

// A lazy array: skip offset (the absolute end, off by `skip_error`), then
// the list.
// The elements must not hold lazy arrays themselves: they are written apart.
template <class T, class WriteOne>
void write_lazy_list(ByteWriter& w, const std::vector<T>& items, WriteOne write_one,
                     std::uint64_t base, std::int64_t skip_error = 0,
                     ItemStarts* ends = nullptr) {
  ByteWriter tail;
  write_list(tail, items, write_one);
  const std::uint64_t end = base + w.size() + 4 + tail.size();
  w.i32(static_cast<std::int32_t>(static_cast<std::int64_t>(end) + skip_error));
  w.bytes(tail.data());
  if (ends) ends->push_back(w.size());
}

struct MeshKnobs {
  ItemStarts* items = nullptr;  // filled with the start of each top-level item
  // The lazy array, counted in file order from 0, that gets `skip_error`.
  int lazy_index = -1;
  std::int64_t skip_error = 0;
  ItemStarts* lazy_ends = nullptr;  // filled with the end offset of each lazy array
  std::uint32_t dropped_word = 0xD0D0D0D0;  // value of the u32 items the decoder drops
};

void write_wedge(ByteWriter& w, const assets::MeshWedge& wedge);
void write_uv_pair(ByteWriter& w, const assets::UvPair& uv);
void write_u16x4(ByteWriter& w, const assets::U16x4& q);
void write_u16x9(ByteWriter& w, const assets::U16x9& r);
void write_index_buffer(ByteWriter& w, const std::vector<std::uint16_t>& indices,
                        std::uint32_t dropped_word = 0);
void write_byte_blocks(ByteWriter& w, const assets::ByteBlocks& blocks);

void write_anim_track(ByteWriter& w, const assets::AnimTrack& track);
void write_anim_sequence(ByteWriter& w, const assets::AnimSequence& seq);
void write_mesh_animation(ByteWriter& w, const assets::MeshAnimationData& anim,
                          MeshKnobs knobs = {});

// Items 1 to 16 of the body; the 62 skipped bytes are written as 0xEE.
void write_lod_mesh(ByteWriter& w, const assets::LodMeshData& body, MeshKnobs knobs = {});
// The dropped word arrays are written with one element each.
void write_vert_mesh(ByteWriter& w, const assets::VertMeshData& mesh, MeshKnobs knobs = {});

void write_ref_bone(ByteWriter& w, const assets::RefBone& bone);
void write_skeletal_lod(ByteWriter& w, const assets::SkeletalLod& lod, std::uint64_t base,
                        MeshKnobs knobs = {});
// Lazy arrays in file order: those of the LOD records (four each), then
// points, wedges, faces, influences and the two u16 lists.
void write_skeletal_mesh(ByteWriter& w, const assets::SkeletalMeshData& mesh,
                         std::uint64_t base, MeshKnobs knobs = {});

struct StaticMeshKnobs {
  MeshKnobs mesh;  // its only lazy array is the raw triangle list
  // Written as the first raw triangle's uv channel count in place of the real one.
  std::optional<std::int32_t> uv_channel_count = std::nullopt;
};
void write_raw_triangle(ByteWriter& w, const assets::RawTriangle& t,
                        std::optional<std::int32_t> channel_count = std::nullopt);
void write_static_mesh(ByteWriter& w, const assets::StaticMeshData& mesh, std::uint64_t base,
                       StaticMeshKnobs knobs = {});
void write_static_mesh_instance(ByteWriter& w, const assets::StaticMeshInstanceData& instance,
                                ListKnobs light_knobs = {});

struct BspKnobs {
  ItemStarts* items = nullptr;  // 19 items: the zone count and its zones are one
  std::optional<std::uint32_t> zone_count = std::nullopt;  // in place of the real one
  // Added to the skip offset of the first page's first byte block.
  std::int64_t page_skip_error = 0;
  ItemStarts* page_data_ends = nullptr;  // end offset of every page byte block
};
void write_bsp_node(ByteWriter& w, const assets::BspNode& node);
// A page's byte blocks are written with the lengths in `data`, filled with
// a counting pattern.
void write_bsp_model(ByteWriter& w, const assets::BspModel& model, std::uint64_t base,
                     BspKnobs knobs = {});

}  // namespace qv7::testing
