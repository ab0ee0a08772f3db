#pragma once
// Actors hung on bones: the World's one attachment table (attached actor to
// its base and lower-cased bone, AnimRegistry::bone_attachments) and the
// placement of every attached actor on its bone (bone_world_matrix), which
// the tick runs as its last animation step (update_attachments in
// anim_tick.h).
//
//   for (const AttachmentEntry& e : collect_attachment_names(vm)) ...

#include <string>
#include <vector>

#include "script/ids.h"
#include "world/anim/anim_registry.h"

namespace qv7::script {
class Vm;
class NameTable;
}  // namespace qv7::script

namespace qv7::world {

// An owned copy of one table entry, the bone as lower-cased text.
struct AttachmentEntry {
  script::ObjId attached;
  script::ObjId base;
  std::string bone;
  bool operator==(const AttachmentEntry&) const = default;
};
// Every entry of the table, in ascending ObjId of the attached actor (the
// order update_attachments places them in: a parent attached before its
// child is placed first).
std::vector<AttachmentEntry> collect_attachment_names(const AnimRegistry::ByObject<BoneAttachment>& table,
                                                      const script::NameTable& names);
// The same for the World's table.
std::vector<AttachmentEntry> collect_attachment_names(script::Vm& vm);

// Whether hanging `attached` on a bone of `base` would make an actor chase
// its own bone: `attached` is `base` itself, or `base` hangs (through the
// table, over as many links as it has entries) from `attached`.
bool attachment_closes_loop(const AnimRegistry::ByObject<BoneAttachment>& table, script::ObjId base,
                            script::ObjId attached);

}  // namespace qv7::world
