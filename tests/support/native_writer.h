#pragma once
// Writers of the native-data layouts that follow an export's property list
// (palettes, texture mips, fonts, sounds, polys, levels, terrain, convex
// volumes), built from the decoded records so tests can round-trip them.
// Knobs make the malformed forms: a count that lies, a lazy array whose skip
// offset is off, and the start offset of every list item for truncating
// the data right after item k.

#include <cstdint>
#include <optional>
#include <vector>

#include "assets/convex_volume.h"
#include "assets/font.h"
#include "assets/level.h"
#include "assets/native_records.h"
#include "assets/polys.h"
#include "assets/sound.h"
#include "assets/terrain.h"
#include "assets/texture_mips.h"
#include "support/byte_writer.h"

namespace qv7::testing {

// The writer offset at which each item of a list began.
using ItemStarts = std::vector<std::size_t>;

struct ListKnobs {
  std::optional<std::int32_t> count = std::nullopt;  // written in place of the real count
  ItemStarts* starts = nullptr;       // filled with each item's start offset
};

void write_vec3(ByteWriter& w, const assets::Vec3& v);
void write_vec4(ByteWriter& w, const assets::Vec4& v);
void write_color(ByteWriter& w, const assets::Color& c);
void write_bounding_box(ByteWriter& w, const assets::BoundingBox& box);
void write_plane(ByteWriter& w, const assets::Plane& p);
void write_vec3_pair(ByteWriter& w, const assets::StaticMeshVertex& v);

// An array count, then each element written by `write_one`.
template <class T, class WriteOne>
void write_list(ByteWriter& w, const std::vector<T>& items, WriteOne write_one,
                ListKnobs knobs = {}) {
  w.compact(knobs.count ? *knobs.count : static_cast<std::int32_t>(items.size()));
  for (const T& item : items) {
    if (knobs.starts) knobs.starts->push_back(w.size());
    write_one(w, item);
  }
}

// One texture mip as stored. `base` is the absolute offset of the writer's
// byte 0; `skip_error` is added to the lazy array's true skip offset.
struct MipBytes {
  ByteVec pixels;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint8_t ubits = 0;
  std::uint8_t vbits = 0;
  std::int64_t skip_error = 0;
};

// A lazy byte array whose skip offset is off by `skip_error`.
void write_lazy_bytes(ByteWriter& w, const ByteVec& bytes, std::uint64_t base,
                      std::int64_t skip_error = 0);
void write_mip(ByteWriter& w, const MipBytes& mip, std::uint64_t base);
void write_mips(ByteWriter& w, const std::vector<MipBytes>& mips, std::uint64_t base,
                ListKnobs knobs = {});

// The font layout of `file_version`. The older layout groups characters by
// page: page p gets the characters whose `page` is p, in order.
void write_font(ByteWriter& w, std::uint16_t file_version, const assets::Font& font,
                std::uint32_t discarded_word = 0);

struct SoundKnobs {
  std::int64_t skip_error = 0;
  std::optional<std::uint32_t> envelope_flag = std::nullopt;  // written in place of the real flag
};
// `sound.data` is ignored: `file` is embedded and its range follows from `base`.
void write_sound(ByteWriter& w, std::uint16_t file_version, const assets::Sound& sound,
                 const ByteVec& file, std::uint64_t base, SoundKnobs knobs = {});

void write_poly(ByteWriter& w, const assets::Poly& poly,
                std::optional<std::int32_t> vertex_count = std::nullopt);
struct PolysKnobs {
  std::optional<std::uint32_t> count = std::nullopt;
  std::uint32_t second_count = 0;
  ItemStarts* starts = nullptr;
};
void write_polys(ByteWriter& w, const std::vector<assets::Poly>& polys, PolysKnobs knobs = {});

struct LevelKnobs {
  std::optional<std::uint32_t> actor_count = std::nullopt;
  std::uint32_t second_count = 0;
  ItemStarts* actor_starts = nullptr;
};
void write_level(ByteWriter& w, const assets::LevelData& level, LevelKnobs knobs = {});

void write_terrain_info(ByteWriter& w, const assets::TerrainInfoData& info);
void write_terrain_sector(ByteWriter& w, const assets::TerrainSectorData& sector,
                          ListKnobs light_knobs = {});

void write_convex_volume(ByteWriter& w, const assets::ConvexVolumeData& volume,
                         ListKnobs face_knobs = {});
void write_kmesh_props(ByteWriter& w, const assets::KMeshPropsData& props);

}  // namespace qv7::testing
