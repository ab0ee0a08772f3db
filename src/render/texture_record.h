#pragma once
// The texture key and decoded texture image the scene shares with the asset
// loader's caches: a texture is known by its package's lower-cased name and
// its export index there.

#include <functional>
#include <tuple>

#include "assets/loader.h"

namespace qv7::render {

using TextureKey = assets::AssetKey;
using TextureKeyHash = assets::AssetKeyHash;
// RGBA8 texels, rows top to bottom. `translucent` selects alpha blending;
// images the renderer makes itself (lightmap pages) carry both flags false.
using TextureImage = assets::TextureRgba;
using SharedTextureImage = assets::SharedTexture;

// Where the renderer gets the image of a texture it has not uploaded yet:
// the viewer's loader behind a callable. Null means there is none. A source
// must not call back into the renderer while it answers.
using TextureSource = std::function<SharedTextureImage(const TextureKey&)>;

// An order on keys, for maps whose iteration must not depend on hashing.
struct TextureKeyLess {
  bool operator()(const TextureKey& a, const TextureKey& b) const {
    return std::tie(a.package, a.export_) < std::tie(b.package, b.export_);
  }
};

}  // namespace qv7::render
