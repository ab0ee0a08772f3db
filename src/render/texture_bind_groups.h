#pragma once
// The bind group of each texture particles and overlay quads name, made
// once per key for the whole command: the image comes from the texture
// source, and a missing or refused one is stored white under its key, so it
// is not asked for again. The absent key (an untextured quad) is a key of
// its own.

#include <functional>
#include <optional>
#include <unordered_map>

#include "render/exclusive_use.h"
#include "render/gpu.h"
#include "render/texture_record.h"

namespace qv7::render {

struct TextureBindGroups {
  std::unordered_map<TextureKey, BindGroupPtr, TextureKeyHash> keyed;  // only grows
  BindGroupPtr untextured;
  ExclusiveUse use;
};

// Binds a texture view with whatever else the caller's layout holds.
using MakeTextureGroup = std::function<BindGroupPtr(const TextureViewPtr& texture)>;

// Held for the look-up and, on a miss, across the source and the upload: a
// source that calls back into the same cache stops the program. `what`
// names the cache in that message.
BindGroupPtr texture_bind_group(TextureBindGroups& groups, const Gpu& gpu,
                                const std::optional<TextureKey>& key, const TextureSource& source,
                                const MakeTextureGroup& make, std::string_view what);

}  // namespace qv7::render
