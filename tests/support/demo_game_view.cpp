#include "support/demo_game_view.h"

#include "support/demo_game_tags.h"

namespace qv7::testing::demo {

void add_engine_view(ScriptPackageWriter& w, const EngineViewRefs& refs) {
  using P = PropertyType;
  w.add_property(refs.actor, {.name = "bSpecialHidden", .type = P::Bool});
  w.add_property(refs.player_controller, {.name = "FlashScale", .type = P::Struct, .ref = refs.vector});
  w.add_property(refs.player_controller, {.name = "FlashFog", .type = P::Struct, .ref = refs.vector});
  w.add_defaults(refs.player_controller,
                 {vector_tag(w, "FlashScale", 1.0f, 1.0f, 1.0f), vector_tag(w, "FlashFog", 0.0f, 0.0f, 0.0f)});
}

}  // namespace qv7::testing::demo
