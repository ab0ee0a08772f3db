#include "world/anim/anim_tick.h"

namespace qv7::world {

void process_anim_notifies(script::Vm&, script::ObjId, float) {}

void update_pawn_movement_anims(script::Vm&, float) {}

void update_attachments(script::Vm&) {}

}  // namespace qv7::world
