/*
 * Looks a key up under the cache's lease and, on a miss, fetches, uploads and binds its texture,
 * then stores the group for the next request.
 */
#include "render/texture_bind_groups.h"

#include "render/texture_upload.h"

namespace qv7::render {

BindGroupPtr texture_bind_group(TextureBindGroups& groups, const Gpu& gpu,
                                const std::optional<TextureKey>& key, const TextureSource& source,
                                const MakeTextureGroup& make, std::string_view what) {
  // The lease lasts until the return, so `make` runs under it too and must not ask this cache for
  // a group.
  const ExclusiveUse::Lease lease = groups.use.take(what);
  if (!key) {
    if (!groups.untextured) groups.untextured = make(create_texture_rgba(gpu, 1, 1, kWhiteTexel));
    return groups.untextured;
  }
  if (auto found = groups.keyed.find(*key); found != groups.keyed.end()) return found->second;
  TextureViewPtr texture = source ? upload_colour_texture(gpu, source(*key)) : nullptr;
  if (!texture) texture = create_texture_rgba(gpu, 1, 1, kWhiteTexel);
  BindGroupPtr group = make(texture);
  groups.keyed.emplace(*key, group);
  return group;
}

}  // namespace qv7::render
