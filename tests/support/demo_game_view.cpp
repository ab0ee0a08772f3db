/*
 * Writes the bytecode, properties and defaults that decide where the player's view comes from, and
 * adds a decoration for it to show. The Engine side works on refs handed in by the caller, while
 * look_through_pawn reaches the same members through imports and sets up the condition that
 * PlayerCalcView tests. The decoration's class and its map instance are joined only by the name
 * DemoDecoration, so both must change together.
 */
#include "support/demo_game_view.h"

#include "support/demo_game.h"
#include "support/demo_game_parts.h"
#include "support/demo_game_play.h"
#include "support/demo_game_tags.h"

namespace qv7::testing::demo {
namespace {

// PlayerCalcView(out ViewActor, out CameraLocation, out CameraRotation):
//   if (ViewTarget != None && ViewTarget == Pawn) {
//     ViewActor = ViewTarget;
//     CameraLocation = ViewTarget.Location + vect(0, 0, kEyeHeight);
//     CameraRotation = Rotation;
//     return;
//   }
//   ViewActor = Self; CameraLocation = Location; CameraRotation = Rotation;
void write_calc_view(ScriptPackageWriter& w, const EngineViewRefs& r) {
  // Parameters are addressed as the refs right after the function's own, so this relies on
  // calc_view having been added with these three in this order.
  const ObjRef view_actor = r.calc_view + 1, camera_location = r.calc_view + 2, camera_rotation = r.calc_view + 3;
  write_body(w, r.calc_view, [&](BytecodeAssembler& a) {
    const auto own = a.label();
    // The null test must come first: with ViewTarget and Pawn both None the equality alone would
    // hold, and Location would be read through None.
    a.jump_if_not(own).primitive_cast(kObjectToBool).instance(r.view_target);
    a.jump_if_not(own).native(kEqualEqualObjectObject).params({var(r.view_target), var(r.pawn)});
    a.let().local(view_actor).instance(r.view_target);
    // With kEyeHeight at 36, a pawn whose origin is at z 44 gives a camera at z 80.
    a.let().local(camera_location).native(kAddVectorVector).params(
        {member_of(var(r.view_target), kVectorSize, r.location),
         [](BytecodeAssembler& b) { b.vector_const(0.0f, 0.0f, kEyeHeight); }});
    a.let().local(camera_rotation).instance(r.rotation);
    // Without this return the pawn's view would run on into the controller's and be overwritten.
    a.return_nothing();
    a.bind(own);
    a.let().local(view_actor).self();
    a.let().local(camera_location).instance(r.location);
    a.let().local(camera_rotation).instance(r.rotation);
  });
}

}  // namespace

void add_engine_view(ScriptPackageWriter& w, const EngineViewRefs& refs) {
  using P = PropertyType;
  w.add_property(refs.actor, {.name = "bSpecialHidden", .type = P::Bool});
  w.add_property(refs.player_controller, {.name = "FlashScale", .type = P::Struct, .ref = refs.vector});
  w.add_property(refs.player_controller, {.name = "FlashFog", .type = P::Struct, .ref = refs.vector});
  w.add_defaults(refs.player_controller,
                 {vector_tag(w, "FlashScale", 1.0f, 1.0f, 1.0f), vector_tag(w, "FlashFog", 0.0f, 0.0f, 0.0f)});
  write_calc_view(w, refs);
}

void look_through_pawn(ScriptPackageWriter& w, BytecodeAssembler& a, const BytecodeAssembler::Expr& controller) {
  const ObjRef engine_player = w.import_class(kDemoEnginePackage, "PlayerController");
  const ObjRef view_target = member_import(w, engine_player, "ObjectProperty", "ViewTarget");
  const ObjRef pawn_of = member_import(w, w.import_class(kDemoEnginePackage, "Controller"), "ObjectProperty", "Pawn");
  const ObjRef hidden = member_import(w, w.import_class(kDemoEnginePackage, "Actor"), "BoolProperty", "bSpecialHidden");
  // This is a writer, not a stored value: each pawn(a) emits the lookup again.
  const auto pawn = member_of(controller, kObjectSize, pawn_of);
  const auto no_pawn = a.label();
  // The condition is completed by pawn(a); with no pawn, both assignments are skipped and
  // ViewTarget keeps its value.
  a.jump_if_not(no_pawn).primitive_cast(kObjectToBool);
  pawn(a);
  // Controller.ViewTarget = Controller.Pawn; Controller.Pawn.bSpecialHidden = true;
  a.let();
  member_of(controller, kObjectSize, view_target)(a);
  pawn(a);
  a.let_bool();
  member_of(pawn, 0, hidden)(a);
  a.bool_true();
  // Both paths meet here without a return, so the caller can append further statements.
  a.bind(no_pawn);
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
