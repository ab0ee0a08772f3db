/*
 * Hands a decoded image to the GPU layer only when its sides and byte count fit.
 */
#include "render/texture_upload.h"

#include <cstddef>

namespace qv7::render {

bool uploadable(const SharedTextureImage& image) {
  // The null test must precede the reads through the pointer; 2 x 2 needs exactly 16 bytes.
  return image && image->width >= 1 && image->height >= 1 && image->width <= kMaxTextureSide &&
         image->height <= kMaxTextureSide &&
         image->rgba.size() == size_t{4} * image->width * image->height;
}

TextureViewPtr upload_colour_texture(const Gpu& gpu, const SharedTextureImage& image) {
  if (!uploadable(image)) return nullptr;
  return create_texture_rgba(gpu, image->width, image->height, image->rgba);
}

}  // namespace qv7::render
