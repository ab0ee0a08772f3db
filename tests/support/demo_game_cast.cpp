/*
 * Writes the demo game's casting actors as bytecode and properties: spells, dummy, cursor, wand,
 * gesture, camera and dragon, then places them in maps. In play, DemoPawn's Tick sees the fire
 * button let go and calls the wand's CastSpell, which takes the target SpellCursor chose, spawns a
 * spell and calls InitSpell and then Launch on it; the bolt's Strike puts the target in "Hurt".
 * The dragon spawns its own spells the same way, but gives an aim instead of a target.
 * add_core_cast and add_engine_cast declare natives and properties that the game's classes use by
 * number or by name, so those must agree. Within the game the spells come first, since dummies and
 * braziers name them, and the cursor comes before the wand that reads it.
 */
#include "support/demo_game_cast.h"

#include <cstdint>

#include "script/casts.h"
#include "support/byte_writer.h"
#include "support/demo_game.h"
#include "support/demo_game_parts.h"
#include "support/demo_game_play.h"
#include "support/demo_game_tags.h"

namespace qv7::testing::demo {
namespace {

using P = PropertyType;
using Expr = BytecodeAssembler::Expr;

// The native number of Normal, used both to declare it in add_core_cast and to call it in the
// bodies here. A call carries only the number, so the two must stay the same.
constexpr std::uint16_t kNormal = 226;
// The size of bFire, a byte, passed to member_of as the size of the value read through another
// object.
constexpr std::uint8_t kByteSize = 1;
constexpr std::uint8_t kPhysProjectile = 6;
// How far the cursor lets a dummy stand off the line of view: the cosine
// of the angle between the view and the way to the dummy.
constexpr float kCursorCone = 0.7f;
constexpr float kHurtSeconds = 2.0f;
constexpr float kDragonWakeSeconds = 0.5f;
// A spell launched within this distance (squared) of its target strikes
// it at once.
constexpr float kStrikeReachSquared = 16.0f * 16.0f;

// Gives an expression that is true when the object is not None. The cast token is written before
// its operand, as bytecode is in prefix order. The result is a callable, so it can follow a
// jump_if_not or be nested in another expression.
Expr is_set(const Expr& object) {
  return [=](BytecodeAssembler& b) {
    b.primitive_cast(cast_code(script::CastCode::ObjectToBool));
    object(b);
  };
}

// The spell classes that later classes refer to: base is the parent of the fire spell and the
// class limit of vulnerableToClass, bolt is what a dummy is vulnerable to by default.
struct SpellClasses {
  ObjRef base = 0;
  ObjRef bolt = 0;
};

// baseSpell: what every spell keeps and how it starts flying; DemoBolt:
// what it does to the target it touches.
SpellClasses add_spells(ScriptPackageWriter& w, ObjRef actor, ObjRef vector) {
  const ObjRef location = member_import(w, actor, "StructProperty", "Location");
  const ObjRef velocity = member_import(w, actor, "StructProperty", "Velocity");
  const ObjRef physics = member_import(w, actor, "ByteProperty", "Physics");
  const ObjRef spark = w.import_class(kDemoGamePackage, "DemoSpark");

  SpellClasses out;
  out.base = w.add_class({.name = "baseSpell", .super = actor, .class_flags = kClassFlags});
  const ObjRef speed = w.add_property(out.base, {.name = "Speed", .type = P::Float});
  w.add_property(out.base, {.name = "MaxSpeed", .type = P::Float});
  // Holds two things in turn: from InitSpell the aim as given, of whatever length, and once Launch
  // sends the spell flying, the unit direction of flight.
  const ObjRef current_dir = w.add_property(out.base, {.name = "CurrentDir", .type = P::Struct, .ref = vector});
  w.add_property(out.base, {.name = "SpellIcon", .type = P::Object, .ref = w.import_class(kDemoEnginePackage, "Texture")});
  // May be None, which makes Launch fall back on CurrentDir.
  const ObjRef target = w.add_property(out.base, {.name = "Target", .type = P::Object, .ref = actor});
  // DemoBolt and EmbrixcastFireSpell set no defaults of their own, so they inherit these. The two
  // collision flags are what lets a flying spell get Touch from actors and HitWall from the level.
  w.set_defaults(out.base,
                 {float_tag(w, "Speed", kSpellSpeed), float_tag(w, "MaxSpeed", kSpellMaxSpeed),
                  float_tag(w, "CollisionRadius", 8.0f), float_tag(w, "CollisionHeight", 8.0f),
                  bool_tag(w, "bCollideActors", true), bool_tag(w, "bCollideWorld", true),
                  object_tag(w, "SpellIcon",
                             w.import_object(kDemoTexturePackage, kDemoEnginePackage, "Texture", kCeilingMaterial))});

  // Parameters and locals get the references that follow the function's own, in the order
  // declared: here Caster is init + 1, NewTarget init + 2 and Aim init + 3. The bodies below count
  // on this, so putting a parameter in the middle means changing the offsets. InitSpell must run
  // before Launch, which reads both values it stores.
  const ObjRef init = w.add_function(
      out.base, {.name = "InitSpell",
                 .params = {param("Caster", P::Object, actor), param("NewTarget", P::Object, actor),
                            param("Aim", P::Struct, vector), param("Charge", P::Float),
                            param("Wand", P::Object, actor)}});
  write_body(w, init, [=](BytecodeAssembler& a) {
    a.let().instance(target).local(init + 2);
    a.let().instance(current_dir).local(init + 3);
  });

  // Strike: what the spell does to its target; each spell says.
  empty_event(w, out.base, "Strike");
  // Launch: straight at the target at Speed, as a projectile (a target it
  // already stands in is struck at once); without a target, along the aim
  // it was given, when that is not zero.
  const ObjRef launch = w.add_function(out.base, {.name = "Launch", .locals = {{.name = "Way", .type = P::Struct, .ref = vector}}});
  const ObjRef way = launch + 1;
  // For a target 12 units off along X, Way is (12, 0, 0) and its square 144 is under 256, so the
  // spell strikes at once. At 20 units the square is 400, so it flies with CurrentDir (1, 0, 0)
  // and Velocity (Speed, 0, 0). At exactly 16 units it also flies, since the comparison is strict.
  write_body(w, launch, [=](BytecodeAssembler& a) {
    const auto done = a.label(), flying = a.label(), aimed = a.label();
    // The dot product of a vector with itself, which gives the squared length without a square
    // root. The expression v is written twice, so it is evaluated twice and should have no side
    // effects.
    const auto length_squared = [](const Expr& v) {
      return [=](BytecodeAssembler& b) { b.native(kDotVectorVector).params({v, v}); };
    };
    // jump_if_not writes only the jump and its label; the condition is whatever expression comes
    // next. The is_set line must therefore follow it directly.
    a.jump_if_not(aimed);
    is_set(var(target))(a);
    a.let().local(way).native(kSubtractVectorVector).params({member_of(var(target), kVectorSize, location), var(location)});
    a.jump_if_not(flying).native(kLessFloatFloat).params(
        {length_squared(local_var(way)), [](BytecodeAssembler& b) { b.float_const(kStrikeReachSquared); }});
    // A virtual call, so the subclass's Strike runs and not the empty one of baseSpell. DemoBolt's
    // Strike destroys the bolt, and the jump after it keeps the flight code from running on it.
    a.virtual_call("Strike").end_parms();
    a.jump(done);
    a.bind(aimed);
    a.let().local(way).instance(current_dir);
    // A zero aim has no direction to normalise: 0 < 0 is false, so the spell stays where it was
    // spawned, with Velocity and Physics untouched.
    a.jump_if_not(done).native(kLessFloatFloat).params(
        {[](BytecodeAssembler& b) { b.float_const(0); }, length_squared(local_var(way))});
    a.bind(flying);
    // Both ways in, from the target and from the aim, leave an unscaled vector in Way. Normalising
    // it here makes the flight speed equal to Speed whatever the distance or the length of the
    // aim.
    a.let().instance(current_dir).native(kNormal).params({local_var(way)});
    a.let().instance(velocity).native(kMultiplyVectorFloat).params({var(current_dir), var(speed)});
    a.let().instance(physics).byte_const(kPhysProjectile);
    a.bind(done);
  });

  // DemoBolt: touching its target it strikes: the target is hurt, two
  // puffs are left and the bolt goes.
  out.bolt = w.add_class({.name = "DemoBolt", .super = out.base, .class_flags = kClassFlags});
  const ObjRef touch = w.add_function(out.bolt, {.name = "Touch", .params = {param("Other", P::Object, actor)}});
  // Other actors on the way are passed by: only the very actor in Target sets off the strike.
  write_body(w, touch, [=](BytecodeAssembler& a) {
    const auto done = a.label();
    a.jump_if_not(done).native(kEqualEqualObjectObject).params({local_var(touch + 1), var(target)});
    a.virtual_call("Strike").end_parms();
    a.bind(done);
  });
  // A bolt that meets a wall is spent.
  const ObjRef hit_wall = w.add_function(
      out.bolt, {.name = "HitWall", .params = {param("HitNormal", P::Struct, vector), param("Wall", P::Object, actor)}});
  write_body(w, hit_wall, [](BytecodeAssembler& a) { a.virtual_call("Destroy").end_parms(); });
  const ObjRef strike = w.add_function(out.bolt, {.name = "Strike"});
  write_body(w, strike, [=, &w](BytecodeAssembler& a) {
    // The 0 is the size of the result: the call is a statement on another object and gives no
    // value back.
    call_on(w, a, var(target), 0, [](BytecodeAssembler& b) {
      b.virtual_call("GotoState").params({[](BytecodeAssembler& c) { c.name_const("Hurt"); }});
    });
    // The puffs are spawned at the bolt's own Location, so this comes before Destroy. The two
    // empty arguments leave the owner and the tag at their defaults.
    for (int puff = 0; puff < 2; ++puff) {
      a.virtual_call("Spawn").params({[=](BytecodeAssembler& b) { b.object_const(spark); },
                                      [](BytecodeAssembler& b) { b.nothing(); },
                                      [](BytecodeAssembler& b) { b.nothing(); }, var(location)});
    }
    a.virtual_call("Destroy").end_parms();
  });
  return out;
}

// DemoDummy: stands in "Idle"; "Hurt" lasts two seconds. Trigger makes a
// dormant dummy one a bolt can hurt.
void add_dummy(ScriptPackageWriter& w, ObjRef actor, const SpellClasses& spells) {
  const ObjRef proj_target = member_import(w, actor, "BoolProperty", "bProjTarget");
  const ObjRef dummy = w.add_class({.name = "DemoDummy", .super = actor, .class_flags = kClassFlags});
  // ref2 is the class limit: the property holds baseSpell or a class derived from it.
  const ObjRef vulnerable = w.add_property(
      dummy, {.name = "vulnerableToClass", .type = P::Class, .ref = w.import_class(kDemoCorePackage, "Class"),
              .ref2 = spells.base});
  // A dummy placed without further properties is open to the bolt from the start. The map's
  // dormant dummy overrides vulnerableToClass and bProjTarget, the same two that Trigger sets.
  w.set_defaults(dummy, {float_tag(w, "CollisionRadius", kDummyRadius), float_tag(w, "CollisionHeight", kDummyHeight),
                         bool_tag(w, "bCollideActors", true), bool_tag(w, "bBlockNonZeroExtentTraces", true),
                         bool_tag(w, "bProjTarget", true), object_tag(w, "vulnerableToClass", spells.bolt)});
  // The auto state, entered when the actor starts. Its code stops at once, so the dummy just
  // stands until something sends it elsewhere.
  const ObjRef idle = w.add_state(dummy, {.name = "Idle", .auto_state = true});
  {
    BytecodeAssembler a = w.assembler();
    a.stop();
    w.set_script(idle, a.finish());
  }
  const ObjRef hurt = w.add_state(dummy, {.name = "Hurt"});
  {
    BytecodeAssembler a = w.assembler();
    const auto begin = a.label();
    // The label is bound at the very first instruction, so entering the state starts with the
    // sleep.
    a.bind(begin).line_number(1);
    a.native(kSleep).params({[](BytecodeAssembler& b) { b.float_const(kHurtSeconds); }});
    a.virtual_call("GotoState").params({[](BytecodeAssembler& b) { b.name_const("Idle"); }});
    a.stop();
    // The label table lets the engine find "Begin" by name when GotoState gives no label. Without
    // it the state would be entered but its code would have no place to start, and the dummy would
    // not return to "Idle".
    a.label_table({{w.name("Begin"), begin}}, w.none());
    w.set_script(hurt, a.finish());
  }
  const ObjRef trigger = w.add_function(
      dummy, {.name = "Trigger", .params = {param("Other", P::Object, actor), param("EventInstigator", P::Object, actor)}});
  write_body(w, trigger, [=](BytecodeAssembler& a) {
    a.let().instance(vulnerable).object_const(spells.bolt);
    a.let_bool().instance(proj_target).bool_true();
  });
}

// What add_wand needs of the cursor: the class to look for among the actors, and the property to
// read on the one it finds.
struct CursorClass {
  ObjRef cls = 0;
  ObjRef current_target = 0;  // its aCurrentTarget
};

// DemoWand: holds the spell class it was given, and casts it from its
// owner at the cursor's current target.
ObjRef add_wand(ScriptPackageWriter& w, ObjRef object, ObjRef actor, const CursorClass& cursor_class) {
  const ObjRef location = member_import(w, actor, "StructProperty", "Location");
  const ObjRef owner = member_import(w, actor, "ObjectProperty", "Owner");
  const ObjRef all_actors = member_import(w, actor, "Function", "AllActors");
  const ObjRef cursor = cursor_class.cls;
  const ObjRef current_target = cursor_class.current_target;
  const ObjRef wand = w.add_class({.name = "DemoWand", .super = actor, .class_flags = kClassFlags});
  const ObjRef spell_class =
      w.add_property(wand, {.name = "CurrentSpellClass", .type = P::Class, .ref = w.import_class(kDemoCorePackage, "Class"),
                            .ref2 = actor});
  const ObjRef choose = w.add_function(
      wand, {.name = "ChooseSpell", .params = {param("SpellClass", P::Class, object), param("bNow", P::Bool)}});
  write_body(w, choose, [=](BytecodeAssembler& a) { a.let().instance(spell_class).local(choose + 1); });

  // Needs a chosen spell class, a cursor in the level and a target on that cursor; if one of them
  // is missing it ends without spawning anything. The wand's Owner must be set too, as it gives
  // the caster and the place the spell starts from.
  const ObjRef cast = w.add_function(wand, {.name = "CastSpell",
                                            .locals = {{.name = "Each", .type = P::Object, .ref = cursor},
                                                       {.name = "Cursor", .type = P::Object, .ref = cursor},
                                                       {.name = "Spell", .type = P::Object, .ref = actor}}});
  const ObjRef each = cast + 1, cursor_local = cast + 2, spell = cast + 3;
  write_body(w, cast, [=, &w](BytecodeAssembler& a) {
    const auto found = a.label(), done = a.label();
    // The iteration leaves its variable empty: the cursor is kept aside.
    a.iterator([=](BytecodeAssembler& b) {
      b.final_call(all_actors).object_const(cursor).local(each).end_parms();
    }, found);
    // With several cursors the last one visited is kept. With none this line does not run, the
    // local stays None and the second check below ends the cast.
    a.let().local(cursor_local).local(each);
    a.iterator_next();
    a.iterator_pop();
    a.bind(found);
    // The order of the three checks matters: the cursor is tested before its aCurrentTarget is
    // read through it.
    a.jump_if_not(done);
    is_set(var(spell_class))(a);
    a.jump_if_not(done);
    is_set(local_var(cursor_local))(a);
    a.jump_if_not(done);
    is_set(member_of(local_var(cursor_local), kObjectSize, current_target))(a);
    // The spell starts at the owner's Location, not the wand's: the wand is spawned at the pawn's
    // position and nothing here moves it along.
    a.let().local(spell).virtual_call("Spawn").params(
        {var(spell_class), var(owner), [](BytecodeAssembler& b) { b.nothing(); },
         member_of(var(owner), kVectorSize, location)});
    call_on(w, a, local_var(spell), 0, [=](BytecodeAssembler& b) {
      // The aim is zero because the checks above have made sure of a target, and Launch works out
      // the direction from that. The last argument is the wand itself.
      b.virtual_call("InitSpell").params({var(owner), member_of(local_var(cursor_local), kObjectSize, current_target),
                                          [](BytecodeAssembler& c) { c.vector_const(0, 0, 0); },
                                          [](BytecodeAssembler& c) { c.float_const(0); },
                                          [](BytecodeAssembler& c) { c.self(); }});
    });
    call_on(w, a, local_var(spell), 0, [](BytecodeAssembler& b) { b.virtual_call("Launch").end_parms(); });
    a.bind(done);
  });
  return wand;
}

// SpellCursor: every tick, the dummy nearest the middle of the player's
// view (within the cone) is its possible and its current target.
CursorClass add_cursor(ScriptPackageWriter& w, ObjRef actor) {
  const ObjRef location = member_import(w, actor, "StructProperty", "Location");
  const ObjRef rotation = member_import(w, actor, "StructProperty", "Rotation");
  const ObjRef all_actors = member_import(w, actor, "Function", "AllActors");
  const ObjRef controller = w.import_class(kDemoEnginePackage, "PlayerController");
  const ObjRef pawn_of = member_import(w, w.import_class(kDemoEnginePackage, "Controller"), "ObjectProperty", "Pawn");
  const ObjRef dummy = w.import_class(kDemoGamePackage, "DemoDummy");
  const ObjRef cursor = w.add_class({.name = "SpellCursor", .super = actor, .class_flags = kClassFlags});
  const ObjRef possible = w.add_property(cursor, {.name = "aPossibleTarget", .type = P::Object, .ref = actor});
  const ObjRef current = w.add_property(cursor, {.name = "aCurrentTarget", .type = P::Object, .ref = actor});

  // Best starts at the cone's limit and then holds the best cosine so far, so one comparison does
  // both the cone test and the search for the nearest to the middle. It is not reset between
  // controllers: with several players the best match over all of them wins.
  const ObjRef tick = w.add_function(cursor, {.name = "Tick",
                                              .params = {param("DeltaTime", P::Float)},
                                              .locals = {{.name = "C", .type = P::Object, .ref = controller},
                                                         {.name = "D", .type = P::Object, .ref = actor},
                                                         {.name = "Best", .type = P::Float},
                                                         {.name = "Facing", .type = P::Float}}});
  const ObjRef each_controller = tick + 2, each_dummy = tick + 3, best = tick + 4, facing = tick + 5;
  const Expr pawn = member_of(local_var(each_controller), kObjectSize, pawn_of);
  write_body(w, tick, [=](BytecodeAssembler& a) {
    // Cleared every tick, so a target that leaves the cone is dropped and not kept from the tick
    // before.
    a.let().instance(possible).no_object();
    a.let().local(best).float_const(kCursorCone);
    const auto controllers_done = a.label();
    a.iterator([=](BytecodeAssembler& b) {
      b.final_call(all_actors).object_const(controller).local(each_controller).end_parms();
    }, controllers_done);
    {
      const auto next_controller = a.label();
      // A controller without a pawn has no position to look from. The jump goes to just before
      // iterator_next, so the loop carries on with the next controller.
      a.jump_if_not(next_controller);
      is_set(pawn)(a);
      const auto dummies_done = a.label();
      a.iterator([=](BytecodeAssembler& b) {
        b.final_call(all_actors).object_const(dummy).local(each_dummy).end_parms();
      }, dummies_done);
      {
        const auto next_dummy = a.label();
        // Facing = Vector(C.Rotation) dot Normal(D.Location - C.Pawn.Location)
        a.let().local(facing).native(kDotVectorVector).params(
            {[=](BytecodeAssembler& b) {
               b.primitive_cast(cast_code(script::CastCode::RotatorToVector));
               member_of(local_var(each_controller), kVectorSize, rotation)(b);
             },
             [=](BytecodeAssembler& b) {
               b.native(kNormal).params({[=](BytecodeAssembler& c) {
                 c.native(kSubtractVectorVector).params({member_of(local_var(each_dummy), kVectorSize, location),
                                                         member_of(pawn, kVectorSize, location)});
               }});
             }});
        // With dummies at 0.6, 0.8 and 0.9, the first fails against 0.7, the second raises Best to
        // 0.8 and the third to 0.9 and is kept. On a tie the dummy found first stays, since the
        // comparison is strict.
        a.jump_if_not(next_dummy).native(kLessFloatFloat).params({local_var(best), local_var(facing)});
        a.let().local(best).local(facing);
        a.let().instance(possible).local(each_dummy);
        a.bind(next_dummy);
        a.iterator_next();
        a.iterator_pop();
      }
      a.bind(dummies_done);
      a.bind(next_controller);
      a.iterator_next();
      a.iterator_pop();
    }
    a.bind(controllers_done);
    // Written once, after the whole search, so aCurrentTarget does not pass through the dummies
    // that were only best for a while. This is the property CastSpell reads; it becomes None when
    // no dummy is in the cone.
    a.let().instance(current).instance(possible);
  });
  return {cursor, current};
}

// SpellGesture: the gesture drawn while casting; ChangeGesture shows the
// spell's icon on its first emitter.
void add_gesture(ScriptPackageWriter& w, ObjRef object, ObjRef actor) {
  const ObjRef texture_class = w.import_class(kDemoEnginePackage, "Texture");
  // Derived from Object and not from Actor, which is why add_map_cast adds it with add_object and
  // gives it no location.
  const ObjRef emitter = w.add_class({.name = "DemoGestureEmitter", .super = object, .class_flags = kClassFlags});
  const ObjRef texture = w.add_property(emitter, {.name = "Texture", .type = P::Object, .ref = texture_class});
  const ObjRef gesture = w.add_class({.name = "SpellGesture", .super = actor, .class_flags = kClassFlags});
  const ObjRef emitters = w.add_property(
      gesture, {.name = "Emitters", .type = P::Array, .inner = {{.name = "Emitters", .type = P::Object, .ref = emitter}}});
  const ObjRef change =
      w.add_function(gesture, {.name = "ChangeGesture", .params = {param("Icon", P::Object, texture_class)}});
  write_body(w, change, [=](BytecodeAssembler& a) {
    // Writes Emitters[0].Texture = Icon. The array element is the object of the context, with the
    // index before the array, and the value to store comes after the whole destination. It needs a
    // first element, which add_map_cast puts in the array.
    a.let().context([=](BytecodeAssembler& b) { b.dyn_array_element().int_zero().instance(emitters); },
                    kVariableSize, kObjectSize, var(texture));
    a.local(change + 1);
  });
}


// The dragon map's classes: the fire spell, the braziers it lights, the
// powerup and the dragon.
void add_dragon(ScriptPackageWriter& w, ObjRef actor, ObjRef vector, const SpellClasses& spells) {
  const ObjRef location = member_import(w, actor, "StructProperty", "Location");
  const ObjRef rotation = member_import(w, actor, "StructProperty", "Rotation");
  const ObjRef all_actors = member_import(w, actor, "Function", "AllActors");
  const ObjRef engine_pawn = w.import_class(kDemoEnginePackage, "Pawn");
  const ObjRef engine_player = w.import_class(kDemoEnginePackage, "PlayerController");
  const ObjRef controller_of = member_import(w, engine_pawn, "ObjectProperty", "Controller");
  const ObjRef pawn_of = member_import(w, w.import_class(kDemoEnginePackage, "Controller"), "ObjectProperty", "Pawn");
  const ObjRef view_target = member_import(w, engine_player, "ObjectProperty", "ViewTarget");
  const ObjRef fire = member_import(w, engine_player, "ByteProperty", "bFire");
  const ObjRef class_class = w.import_class(kDemoCorePackage, "Class");

  // The braziers: "Unlit" until a fire spell touches them.
  const ObjRef brazier = w.add_class({.name = "DemoBrazier", .super = actor, .class_flags = kClassFlags});
  // Made before the brazier's defaults, which name it as the class the brazier is vulnerable to.
  const ObjRef fire_spell = w.add_class({.name = "EmbrixcastFireSpell", .super = spells.base, .class_flags = kClassFlags});
  w.add_property(brazier, {.name = "vulnerableToClass", .type = P::Class, .ref = class_class, .ref2 = spells.base});
  w.set_defaults(brazier, {float_tag(w, "CollisionRadius", 16.0f), float_tag(w, "CollisionHeight", 30.0f),
                           bool_tag(w, "bCollideActors", true), bool_tag(w, "bBlockNonZeroExtentTraces", true),
                           bool_tag(w, "bProjTarget", true), object_tag(w, "vulnerableToClass", fire_spell)});
  // Neither state has code to run: the state's name alone tells whether the brazier is lit.
  // "Unlit" is the auto state, and nothing here leads back to it from "Burning".
  for (const char* state : {"Unlit", "Burning"}) {
    const ObjRef made = w.add_state(brazier, {.name = state, .auto_state = std::string_view(state) == "Unlit"});
    BytecodeAssembler a = w.assembler();
    a.stop();
    w.set_script(made, a.finish());
  }

  // The fire spell: a brazier it touches burns; it is spent on touching one
  // or on meeting a wall.
  const ObjRef touch = w.add_function(fire_spell, {.name = "Touch", .params = {param("Other", P::Object, actor)}});
  write_body(w, touch, [=, &w](BytecodeAssembler& a) {
    const auto done = a.label();
    a.jump_if_not(done);
    // The cast gives None for an actor that is not a DemoBrazier, so this one test sorts out
    // everything else. That includes the dragon, at whose own Location the spell is spawned:
    // touching it does not spend the spell.
    is_set([=](BytecodeAssembler& b) { b.dynamic_cast_(brazier).local(touch + 1); })(a);
    call_on(w, a, local_var(touch + 1), 0, [](BytecodeAssembler& b) {
      b.virtual_call("GotoState").params({[](BytecodeAssembler& c) { c.name_const("Burning"); }});
    });
    a.virtual_call("Destroy").end_parms();
    a.bind(done);
  });
  const ObjRef hit_wall = w.add_function(
      fire_spell, {.name = "HitWall", .params = {param("HitNormal", P::Struct, vector), param("Wall", P::Object, actor)}});
  write_body(w, hit_wall, [](BytecodeAssembler& a) { a.virtual_call("Destroy").end_parms(); });

  // Has no code of its own; what it does is written in the dragon's Touch. It collides with actors
  // so that the touch is reported.
  const ObjRef powerup = w.add_class({.name = "EmbrixcastFirePowerup", .super = actor, .class_flags = kClassFlags});
  w.set_defaults(powerup, {float_tag(w, "CollisionRadius", 20.0f), float_tag(w, "CollisionHeight", 20.0f),
                           bool_tag(w, "bCollideActors", true), bool_tag(w, "bBlockNonZeroExtentTraces", true)});

  // The dragon.
  const ObjRef dragon = w.add_class({.name = "DemoDragon", .super = engine_pawn, .class_flags = kClassFlags});
  // Not among the defaults, so it starts at 0 and the dragon cannot shoot until the powerup sets
  // it.
  const ObjRef ammo = w.add_property(dragon, {.name = "FlameAmmo", .type = P::Int});
  const ObjRef shooting = w.add_property(dragon, {.name = "bDoFlameShoot", .type = P::Bool});
  // Seconds until the next shot is allowed. It goes on falling below zero while the button is up.
  const ObjRef wait = w.add_property(dragon, {.name = "FlameWait", .type = P::Float});
  w.set_defaults(dragon, {float_tag(w, "CollisionRadius", 30.0f), float_tag(w, "CollisionHeight", 40.0f),
                          bool_tag(w, "bCollideActors", true), bool_tag(w, "bBlockNonZeroExtentTraces", true)});
  // Sleeps half a second from the start, then moves to "StateActive". Touch and Tick belong to the
  // class and not to a state, so they run in both.
  const ObjRef sleeping = w.add_state(dragon, {.name = "StateSleeping", .auto_state = true});
  {
    BytecodeAssembler a = w.assembler();
    const auto begin = a.label();
    a.bind(begin).line_number(1);
    a.native(kSleep).params({[](BytecodeAssembler& b) { b.float_const(kDragonWakeSeconds); }});
    a.virtual_call("GotoState").params({[](BytecodeAssembler& b) { b.name_const("StateActive"); }});
    a.stop();
    a.label_table({{w.name("Begin"), begin}}, w.none());
    w.set_script(sleeping, a.finish());
  }
  const ObjRef active = w.add_state(dragon, {.name = "StateActive"});
  {
    BytecodeAssembler a = w.assembler();
    a.stop();
    w.set_script(active, a.finish());
  }

  // Touching the powerup, it takes every player over and is armed.
  const ObjRef dragon_touch = w.add_function(dragon, {.name = "Touch",
                                                      .params = {param("Other", P::Object, actor)},
                                                      .locals = {{.name = "C", .type = P::Object, .ref = engine_player}}});
  write_body(w, dragon_touch, [=, &w](BytecodeAssembler& a) {
    const ObjRef other = dragon_touch + 1, each = dragon_touch + 2;
    const auto done = a.label(), players_done = a.label();
    a.jump_if_not(done);
    is_set([=](BytecodeAssembler& b) { b.dynamic_cast_(powerup).local(other); })(a);
    a.iterator([=](BytecodeAssembler& b) {
      b.final_call(all_actors).object_const(engine_player).local(each).end_parms();
    }, players_done);
    // The destination is written first and the value after it, so these three statements together
    // are C.Pawn = self.
    a.let();
    member_of(local_var(each), kObjectSize, pawn_of)(a);
    a.self();
    // Links the dragon back to the player. Each pass overwrites the last, so with several players
    // the dragon's Controller is the last one visited, though all of them have it as their Pawn.
    a.let().instance(controller_of).local(each);
    a.iterator_next();
    a.iterator_pop();
    a.bind(players_done);
    a.let().instance(ammo).int_const(kFlameAmmo);
    // The powerup is used up, so it arms the dragon once. Touching another one would set FlameAmmo
    // back to the full count, not add to it.
    call_on(w, a, local_var(other), 0, [](BytecodeAssembler& b) { b.virtual_call("Destroy").end_parms(); });
    a.bind(done);
  });

  // Tick: it is every player's view target; steered, it breathes fire
  // ahead while the fire button is held.
  const ObjRef tick = w.add_function(dragon, {.name = "Tick",
                                              .params = {param("DeltaTime", P::Float)},
                                              .locals = {{.name = "C", .type = P::Object, .ref = engine_player},
                                                         {.name = "Spell", .type = P::Object, .ref = actor}}});
  write_body(w, tick, [=, &w](BytecodeAssembler& a) {
    const ObjRef dt = tick + 1, each = tick + 2, spell = tick + 3;
    const auto players_done = a.label(), next_player = a.label(), done = a.label();
    a.iterator([=](BytecodeAssembler& b) {
      b.final_call(all_actors).object_const(engine_player).local(each).end_parms();
    }, players_done);
    const Expr viewed = member_of(local_var(each), kObjectSize, view_target);
    // Fills in only an empty ViewTarget; a target that is already set is left alone. This runs
    // before the Controller check, so the players look at the dragon even before it is taken over.
    a.jump_if_not(next_player).native(kEqualEqualObjectObject).params({viewed, [](BytecodeAssembler& b) { b.no_object(); }});
    a.let();
    viewed(a);
    a.self();
    a.bind(next_player);
    a.iterator_next();
    a.iterator_pop();
    a.bind(players_done);

    // Until the powerup gives the dragon a Controller the tick ends here, and FlameWait does not
    // count down.
    a.jump_if_not(done);
    is_set(var(controller_of))(a);
    // A bool is assigned with its own instruction, let_bool, as bool properties are single bits. A
    // value of bFire other than 0 counts as held.
    a.let_bool().instance(shooting).primitive_cast(cast_code(script::CastCode::ByteToBool));
    member_of(var(controller_of), kByteSize, fire)(a);
    // FlameWait = FlameWait - DeltaTime
    a.let().instance(wait).native(kAddFloatFloat).params(
        {var(wait), [=](BytecodeAssembler& b) {
           b.native(kMultiplyFloatFloat).params({local_var(dt), [](BytecodeAssembler& c) { c.float_const(-1); }});
         }});
    // All three must hold: button down, wait below zero, flames left. From FlameWait 0 a tick of
    // 0.1 gives -0.1, so the first shot leaves at once. With one flame left, 0 < 1 lets it go;
    // after that 0 < 0 fails, so FlameAmmo does not go negative.
    a.jump_if_not(done).instance(shooting);
    a.jump_if_not(done).native(kLessFloatFloat).params({var(wait), [](BytecodeAssembler& b) { b.float_const(0); }});
    a.jump_if_not(done).native(kLessIntInt).params({[](BytecodeAssembler& b) { b.int_zero(); }, var(ammo)});
    // Set and not added to, so a long tick gives one shot and the time missed is not made up by a
    // burst.
    a.let().instance(wait).float_const(kFlameInterval);
    a.let().instance(ammo).native(kSubtractIntInt).params({var(ammo), [](BytecodeAssembler& b) { b.int_one(); }});
    a.let().local(spell).virtual_call("Spawn").params({[=](BytecodeAssembler& b) { b.object_const(fire_spell); },
                                                       [](BytecodeAssembler& b) { b.self(); },
                                                       [](BytecodeAssembler& b) { b.nothing(); }, var(location)});
    call_on(w, a, local_var(spell), 0, [=](BytecodeAssembler& b) {
      // No target, but the way the dragon faces as the aim: this takes the branch of Launch that
      // flies along CurrentDir. A rotation always gives a vector of length one, so the zero-aim
      // exit is not taken.
      b.virtual_call("InitSpell").params({[](BytecodeAssembler& c) { c.self(); },
                                          [](BytecodeAssembler& c) { c.no_object(); },
                                          [=](BytecodeAssembler& c) {
                                            c.primitive_cast(cast_code(script::CastCode::RotatorToVector));
                                            var(rotation)(c);
                                          },
                                          [](BytecodeAssembler& c) { c.float_const(0); },
                                          [](BytecodeAssembler& c) { c.no_object(); }});
    });
    call_on(w, a, local_var(spell), 0, [](BytecodeAssembler& b) { b.virtual_call("Launch").end_parms(); });
    a.bind(done);
  });
}

}  // namespace

// Declares on Object the two natives the bodies here call by number. The index given must be the
// one those calls use.
void add_core_cast(ScriptPackageWriter& w, ObjRef object, ObjRef vector) {
  w.add_function(object, {.name = "Less_FloatFloat",
                          .flags = func_flag::kNative,
                          .native_index = kLessFloatFloat,
                          .operator_precedence = 24,
                          .params = {param("A", P::Float), param("B", P::Float)},
                          .return_type = ret(P::Bool)});
  w.add_function(object, {.name = "Normal",
                          .flags = func_flag::kNative,
                          .native_index = kNormal,
                          .params = {param("A", P::Struct, vector)},
                          .return_type = ret(P::Struct, vector)});
}

// Adds the properties that the game's classes look up by name and kind through member_import, so a
// change of name or type here must be made there as well. Gives back ViewTarget's reference for
// the caller's use.
ObjRef add_engine_cast(ScriptPackageWriter& w, const EngineCastRefs& r) {
  w.add_property(r.actor, {.name = "bProjTarget", .type = P::Bool});
  w.add_property(r.pawn, {.name = "Weapon", .type = P::Object, .ref = r.actor});
  w.add_property(r.pawn, {.name = "bJustCast", .type = P::Bool});
  return w.add_property(r.player_controller, {.name = "ViewTarget", .type = P::Object, .ref = r.actor});
}

void add_game_cast(ScriptPackageWriter& w, const GameCastRefs& r) {
  const ObjRef actor = w.import_class(kDemoEnginePackage, "Actor");
  const ObjRef engine_pawn = w.import_class(kDemoEnginePackage, "Pawn");
  const ObjRef engine_player = w.import_class(kDemoEnginePackage, "PlayerController");
  const ObjRef location = member_import(w, actor, "StructProperty", "Location");
  const SpellClasses spells = add_spells(w, actor, r.vector);
  add_dummy(w, actor, spells);
  add_dragon(w, actor, r.vector, spells);
  // add_cursor runs first, as its result is an argument of add_wand. It in turn imports DemoDummy
  // by name, which add_dummy has made above.
  const ObjRef wand = add_wand(w, r.object, actor, add_cursor(w, actor));
  add_gesture(w, r.object, actor);
  const ObjRef camera = w.add_class({.name = "DemoCamera", .super = actor, .class_flags = kClassFlags});
  w.add_property(camera, {.name = "rDestRotation", .type = P::Struct, .ref = core_struct(w, "Rotator")});
  w.add_property(camera, {.name = "rCurrRotation", .type = P::Struct, .ref = core_struct(w, "Rotator")});

  // DemoPawn.TakeWand (from its PostBeginPlay): the wand in hand and a
  // camera for its controller to come.
  const ObjRef weapon = member_import(w, engine_pawn, "ObjectProperty", "Weapon");
  const ObjRef view_camera = w.add_property(r.pawn, {.name = "ViewCamera", .type = P::Object, .ref = camera});
  const ObjRef take = w.add_function(r.pawn, {.name = "TakeWand"});
  write_body(w, take, [=](BytecodeAssembler& a) {
    // Spawns both with the pawn as owner. For the wand this matters: CastSpell takes the caster
    // and the starting point from its Owner. The camera waits in ViewCamera because the pawn may
    // not have a controller yet.
    for (const std::pair<ObjRef, ObjRef>& held : {std::pair{weapon, wand}, std::pair{view_camera, camera}}) {
      const ObjRef cls = held.second;
      a.let().instance(held.first).virtual_call("Spawn").params(
          {[=](BytecodeAssembler& b) { b.object_const(cls); }, [](BytecodeAssembler& b) { b.self(); },
           [](BytecodeAssembler& b) { b.nothing(); }, var(location)});
    }
  });

  // DemoPawn.Tick: the controller gets the camera; the fire button charges
  // while held and casts when let go.
  const ObjRef just_cast = member_import(w, engine_pawn, "BoolProperty", "bJustCast");
  const ObjRef controller_of = member_import(w, engine_pawn, "ObjectProperty", "Controller");
  const ObjRef camera_of = member_import(w, engine_player, "ObjectProperty", "Camera");
  const ObjRef fire = member_import(w, engine_player, "ByteProperty", "bFire");
  const ObjRef tick = w.add_function(r.pawn, {.name = "Tick", .params = {param("DeltaTime", P::Float)}});
  // bJustCast remembers that the button was down in an earlier tick. With bFire 0, 1, 1, 0, 0 over
  // five ticks, it is set in the second, stays set in the third, and the fourth clears it and
  // casts; the fifth finds it clear and does nothing. Holding the button thus gives one spell, on
  // release.
  write_body(w, tick, [=, &w](BytecodeAssembler& a) {
    const auto has_camera = a.label(), released = a.label(), done = a.label();
    a.jump_if_not(done);
    is_set(var(controller_of))(a);
    const Expr camera_now = member_of(var(controller_of), kObjectSize, camera_of);
    // Done in Tick because the controller arrives at a time the pawn does not know. Only an empty
    // Camera is filled, so later ticks leave it as it is.
    a.jump_if_not(has_camera).native(kEqualEqualObjectObject).params({camera_now, [](BytecodeAssembler& b) { b.no_object(); }});
    a.let();
    camera_now(a);
    a.instance(view_camera);
    a.bind(has_camera);
    a.jump_if_not(released).primitive_cast(cast_code(script::CastCode::ByteToBool));
    member_of(var(controller_of), kByteSize, fire)(a);
    a.let_bool().instance(just_cast).bool_true();
    a.jump(done);
    a.bind(released);
    a.jump_if_not(done).instance(just_cast);
    // Cleared before the call, so one release cannot cast twice.
    a.let_bool().instance(just_cast).bool_false();
    // Weapon is declared as a plain Actor, so CastSpell is called virtually and looked up by name
    // on the object. A weapon put here must have a function of that name.
    call_on(w, a, var(weapon), 0, [](BytecodeAssembler& b) { b.virtual_call("CastSpell").end_parms(); });
    a.bind(done);
  });
}

void add_map_cast(ScriptPackageWriter& w, const MapAddFn& add_actor, const MapAddFn& add_object) {
  const ObjRef dummy = w.import_class(kDemoGamePackage, "DemoDummy");
  add_actor(dummy, "DemoDummy0", {vector_at(w, "Location", kDummyLocation)});
  // The dormant dummy: no class can hurt it and it is no projectile target until its Trigger is
  // called, which sets both back.
  add_actor(dummy, "DemoDummy1",
            {vector_at(w, "Location", kDormantDummyLocation), object_tag(w, "vulnerableToClass", 0),
             bool_tag(w, "bProjTarget", false)});
  add_actor(w.import_class(kDemoGamePackage, "SpellCursor"), "SpellCursor0",
            {vector_at(w, "Location", kSpellCursorLocation)});
  // The emitter is added before the gesture, since its reference goes into the Emitters array.
  // ChangeGesture writes to element 0, so the array must have this one entry at least.
  const ObjRef emitter = add_object(w.import_class(kDemoGamePackage, "DemoGestureEmitter"), "DemoGestureEmitter0", {});
  const TagSpec first = object_array_tag(w, "Emitters", {emitter});
  add_actor(w.import_class(kDemoGamePackage, "SpellGesture"), "SpellGesture0",
            {vector_at(w, "Location", kSpellCursorLocation), first});
}

}  // namespace qv7::testing::demo

namespace qv7::testing::demo {

// Places the actors with a location only; the rest comes from the class defaults. The dragon
// starts asleep and both braziers unlit through their auto states, and the powerup is there for
// the dragon to touch.
void add_map_dragon(ScriptPackageWriter& w, const MapAddFn& add_actor) {
  add_actor(w.import_class(kDemoGamePackage, "DemoDragon"), "DemoDragon0", {vector_at(w, "Location", kDragonLocation)});
  add_actor(w.import_class(kDemoGamePackage, "EmbrixcastFirePowerup"), "EmbrixcastFirePowerup0",
            {vector_at(w, "Location", kPowerupLocation)});
  const ObjRef brazier = w.import_class(kDemoGamePackage, "DemoBrazier");
  add_actor(brazier, "DemoBrazier0", {vector_at(w, "Location", kBrazierLocation)});
  add_actor(brazier, "DemoBrazier1", {vector_at(w, "Location", kSecondBrazierLocation)});
}

}  // namespace qv7::testing::demo
