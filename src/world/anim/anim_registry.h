#pragma once
// The animation side tables of the running level (World::anim): channels,
// animation sets, idle poses, bone maps, attachments, waits and notifies.

#include <unordered_map>

#include "script/ids.h"

namespace qv7::world {

// An actor attached to a bone of its base: the base it was attached to and
// the bone's name.
struct BoneAttachment {
  script::ObjId base;
  script::Name bone;
};

// So far only the bone attachments, which a change of base keeps or drops;
// the rest of the actor animation state joins it.
struct AnimRegistry {
  std::unordered_map<script::ObjId, BoneAttachment, script::IdHash> bone_attachments;
};

}  // namespace qv7::world
