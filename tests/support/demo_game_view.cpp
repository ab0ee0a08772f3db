#include "support/demo_game_view.h"

#include "support/demo_game.h"
#include "support/demo_game_parts.h"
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

void add_game_view(ScriptPackageWriter& w, ObjRef actor) {
  const ObjRef decoration = w.add_class({.name = "DemoDecoration", .super = actor, .class_flags = kClassFlags});
  const ObjRef pillar = w.import_object(kDemoMeshPackage, kDemoEnginePackage, "StaticMesh", kPillarMesh);
  w.set_defaults(decoration, {object_tag(w, "StaticMesh", pillar), byte_tag(w, "DrawType", kDrawTypeStaticMesh),
                              bool_tag(w, "bStatic", true)});
}

void add_map_view(ScriptPackageWriter& w, const MapAddFn& add_actor) {
  add_actor(w.import_class(kDemoGamePackage, "DemoDecoration"), "DemoDecoration0",
            {vector_at(w, "Location", kDecorationLocation),
             float_tag(w, "DrawScale", kDecorationScale)});
}

}  // namespace qv7::testing::demo
