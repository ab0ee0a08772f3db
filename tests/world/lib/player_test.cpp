/*
 * Checks the routines that tie a player controller to its pawn, input, camera and view. Each test
 * builds a small class set, links actors through script properties, calls one routine, and then
 * reads back properties, recorded script events or the returned view. The routines find their way
 * by those links, from the world's player_controller to its Pawn and from the pawn to its
 * Controller, so the links must be set before the call. Several cases store a value of an
 * unexpected type to pin down what then counts as zero or as unset.
 */
#include "world/lib/player.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "support/scoped_env.h"
#include "support/world_kit/world_kit.h"
#include "world/lib/property_access.h"
#include "world/lib/world_access.h"

namespace qv7::world {
namespace {

using script::ObjId;
using script::Value;
using testing::KitWorld;
using testing::WorldKit;
using Lines = std::vector<std::string>;
using T = testing::PropertyType;

// SmartStart actors, a pawn, controllers (PlayerController and a plain AI
// one), a camera with CurrentSet, and a replication info with PlayerName.
struct PlayerKit {
  WorldKit kit;
  testing::ObjRef pc = 0;
  explicit PlayerKit(bool with_smart_start = true) {
    // Passing false leaves the class itself out, which differs from a world that has the class but
    // no actor of it.
    if (with_smart_start) {
      const testing::ObjRef start = kit.add_class({.name = "SmartStart"});
      kit.add_property(start, {.name = "PreviousLevelName", .type = T::Str});
      kit.add_class({.name = "HubStart", .super = start});
    }
    const testing::ObjRef pawn = kit.add_class({.name = "Pawn"});
    kit.add_property(pawn, {.name = "PreviousLevelName", .type = T::Str});
    const testing::ObjRef controller = kit.add_class({.name = "Controller"});
    kit.add_property(pawn, {.name = "Controller", .type = T::Object, .ref = controller});
    kit.add_property(controller, {.name = "Pawn", .type = T::Object, .ref = pawn});
    // The reference is kept because the properties and events added further down hang on this
    // class; LocalPlayerController inherits them.
    pc = kit.add_class({.name = "PlayerController", .super = controller});
    kit.add_class({.name = "LocalPlayerController", .super = pc});
    // Camera derives from Object and not from Actor, so tests create it with add_object. The same
    // holds for PlayerReplicationInfo.
    const testing::ObjRef camera = kit.add_class({.name = "Camera", .super = kit.object});
    const testing::ObjRef set_struct = kit.add_struct(
        camera,
        {.name = "CameraSet",
         .properties = {{.name = "Label", .type = T::Name}, {.name = "Amount", .type = T::Float}}});
    kit.add_property(camera, {.name = "CurrentSet", .type = T::Struct, .ref = set_struct});
    const testing::ObjRef info =
        kit.add_class({.name = "PlayerReplicationInfo", .super = kit.object});
    kit.add_property(info, {.name = "PlayerName", .type = T::Str});
    for (const auto& [name, type] :
         std::vector<std::pair<const char*, T>>{{"PlayerInput", T::Object},
                                                {"Camera", T::Object},
                                                {"PlayerReplicationInfo", T::Object},
                                                {"bTicked", T::Bool},
                                                {"bViewUpdated", T::Bool},
                                                {"FovAngle", T::Float}}) {
      kit.add_property(pc, {.name = name, .type = type, .ref = type == T::Object ? kit.object : 0});
    }
    kit.add_event(pc, "InitInputSystem");
    // The order of these parameters matters: the handler in the view test writes the location
    // through args[1].
    kit.add_event(pc, "PlayerCalcView",
                  {testing::out_param("ViewActor", T::Object, kit.actor),
                   testing::out_param("CameraLocation", T::Struct, kit.vector),
                   testing::out_param("CameraRotation", T::Struct, kit.rotator)});
    kit.add_event(camera, "InitTarget",
                  {testing::param("Target", T::Object, kit.actor), testing::param("Dist", T::Float),
                   testing::param("bInstant", T::Bool)});
  }
};

// With the switch unset, Start0 is passed over and Start1 gives Hall. Names compare without regard
// to case, and the pawn receives the start's own spelling: hub finds Start2 and writes HUB.
// HubStart matches because subclasses of SmartStart count too. NONE and Cellar name no start here,
// so the pawn keeps Before.
TEST(FindStartSpot, ChoosesByTheFromSwitch) {
  const struct {
    std::optional<const char*> from;
    const char* written;
  } cases[] = {
      {std::nullopt, "Hall"}, {"hub", "HUB"},       {"HALL", "Hall"},
      {"NONE", "Before"},     {"Cellar", "Before"},
  };
  for (const auto& c : cases) {
    // Declared inside the loop so that the setting holds until find_start_spot has run and ends
    // with its case.
    testing::ScopedEnv from(std::string(kFromSwitch),
                            c.from ? std::optional<std::string>(*c.from) : std::nullopt);
    KitWorld w = PlayerKit().kit.build();
    for (const auto& [cls, name, previous] :
         std::vector<std::tuple<const char*, const char*, const char*>>{
             {"Actor", "Other", "Hub"},  // not a SmartStart
             {"SmartStart", "Start0", ""},
             {"SmartStart", "Start1", "Hall"},
             {"HubStart", "Start2", "HUB"}}) {
      const ObjId start = w.add_actor(cls, name);
      w.set(start, "PreviousLevelName", Value::of_str(previous));
    }
    const ObjId pawn = w.add_actor("Pawn", "Pawn0");
    // A recognisable old value shows whether the routine wrote anything at all.
    w.set(pawn, "PreviousLevelName", Value::of_str("Before"));
    find_start_spot(w.vm(), pawn);
    EXPECT_EQ(w.get(pawn, "PreviousLevelName").as_str(), c.written) << c.from.value_or("unset");
  }
}

// Covers both a missing SmartStart class and a class whose only actor names no level. Neither may
// clear what the pawn already holds.
TEST(FindStartSpot, WritesNothingWithoutANamedSmartStart) {
  testing::ScopedEnv from(std::string(kFromSwitch), std::nullopt);
  for (const bool with_class : {false, true}) {
    KitWorld w = PlayerKit(with_class).kit.build();
    if (with_class)
      w.set(w.add_actor("SmartStart", "Start0"), "PreviousLevelName", Value::of_str(""));
    const ObjId pawn = w.add_actor("Pawn", "Pawn0");
    w.set(pawn, "PreviousLevelName", Value::of_str("Before"));
    find_start_spot(w.vm(), pawn);
    EXPECT_EQ(w.get(pawn, "PreviousLevelName").as_str(), "Before") << with_class;
  }
}

// The routine follows the current controller to its pawn and then looks at that pawn's Controller.
// Only a different, live player controller found there replaces the current one, and
// InitInputSystem runs only if the adopted one has no PlayerInput. The current controller is left
// alone even when it has no input itself.
TEST(EnsurePlayerInput, AdoptsOnlyALivePlayerControllerThatOwnsThePawn) {
  enum class Owner { Current, Other, OtherWithInput, Destroyed, NotAPlayer, Nobody };
  const struct {
    const char* what;
    Owner owner;
    bool adopted;
    bool init_input;
  } cases[] = {
      {"the current controller, even without input", Owner::Current, false, false},
      {"another player controller", Owner::Other, true, true},
      {"one that has its input", Owner::OtherWithInput, true, false},
      {"a destroyed one", Owner::Destroyed, false, false},
      {"not a player controller", Owner::NotAPlayer, false, false},
      {"no controller", Owner::Nobody, false, false},
  };
  for (const auto& c : cases) {
    KitWorld w = PlayerKit().kit.build();
    const ObjId pc = w.add_actor("PlayerController", "PC0");
    const ObjId pawn = w.add_actor("Pawn", "Pawn0");
    // LocalPlayerController is a subclass, so the adopting cases also show that the class check
    // accepts derived controllers.
    const ObjId other =
        w.add_actor(c.owner == Owner::NotAPlayer ? "Controller" : "LocalPlayerController", "PC1");
    w.set(pc, "Pawn", Value::of_object(pawn));
    // Only the presence of an object matters here, so the pawn serves as the input object.
    if (c.owner == Owner::OtherWithInput) w.set(other, "PlayerInput", Value::of_object(pawn));
    // Only the flag changes: the pawn's Controller still refers to the object, so the routine has
    // to check for destruction itself.
    if (c.owner == Owner::Destroyed) w.vm().db.objects.at(other).destroyed = true;
    const std::optional<ObjId> owner = c.owner == Owner::Current  ? std::optional(pc)
                                       : c.owner == Owner::Nobody ? std::nullopt
                                                                  : std::optional(other);
    w.set(pawn, "Controller", Value::of_object(owner));
    w.world().player_controller = pc;

    ensure_player_input(w.vm());
    EXPECT_EQ(w.world().player_controller, c.adopted ? other : pc) << c.what;
    EXPECT_EQ(w.event_lines(), c.init_input ? Lines{"PC1.InitInputSystem()"} : Lines{}) << c.what;
  }
}

// The second member of CurrentSet decides. A nonzero number means the camera already has a set,
// and NaN counts as one because it does not equal 0. A Name or a Bool reads as 0 whatever it
// holds, so Bool true still leads to InitTarget.
TEST(InitCameraTarget, OnlyACameraWithoutASetGetsItsTarget) {
  const struct {
    const char* what;
    Value second;
    bool init;
  } cases[] = {
      {"0.5", Value::of_float(0.5f), false},
      {"NaN", Value::of_float(std::numeric_limits<float>::quiet_NaN()), false},
      {"Int 2", Value::of_int(2), false},
      {"0", Value::of_float(0.0f), true},
      {"a Name", Value::of_name(script::Name{1}), true},
      {"a Bool", Value::of_bool(true), true},
  };
  for (const auto& c : cases) {
    KitWorld w = PlayerKit().kit.build();
    const ObjId pc = w.add_actor("PlayerController", "PC0");
    const ObjId pawn = w.add_actor("Pawn", "Pawn0");
    const ObjId camera = w.add_object("Camera", "Camera0");
    w.set(pc, "Pawn", Value::of_object(pawn));
    w.set(pc, "Camera", Value::of_object(camera));
    w.set(camera, "CurrentSet", Value::of_struct({Value::of_name(script::Name{0}), c.second}));
    init_camera_target(w.vm(), pc);
    // The target is the controller's pawn, with distance 0 and the instant flag on.
    EXPECT_EQ(w.event_lines(),
              c.init ? Lines{"Camera0.InitTarget(Pawn0, Float(0.0), Bool(true))"} : Lines{})
        << c.what;
  }

  // A one-member set, and no camera at all.
  KitWorld w = PlayerKit().kit.build();
  const ObjId pc = w.add_actor("PlayerController", "PC0");
  const ObjId pawn = w.add_actor("Pawn", "Pawn0");
  w.set(pc, "Pawn", Value::of_object(pawn));
  init_camera_target(w.vm(), pc);
  EXPECT_TRUE(w.events().empty());
  const ObjId camera = w.add_object("Camera", "Camera0");
  w.set(pc, "Camera", Value::of_object(camera));
  // With no second member there is nothing to read as an amount, so the 1.0 in first place does
  // not count as a set. The event list accumulates over both calls; the first call added nothing,
  // which leaves exactly one.
  w.set(camera, "CurrentSet", Value::of_struct({Value::of_float(1.0f)}));
  init_camera_target(w.vm(), pc);
  EXPECT_EQ(w.events().size(), 1u);
}

struct ViewCase {
  const char* what;
  std::vector<Value>
      answers;  // what PlayerCalcView writes as the location, per call; none: nothing
  // Members are the location, the three rotation values and the field of view; nullopt means no
  // view could be given.
  std::optional<core::Camera> camera;
  // Either 1 or 2, since an unusable first answer leads to one more call and no further.
  int calls;
  std::optional<bool> view_updated;  // none: never written
};

// A location is unusable if it is the origin, holds a NaN or has fewer than three members. The
// script is then asked a second time and bViewUpdated ends up true; if the second answer is no
// better there is no view. The struct made of a Name, Int 0 and Byte 0 reads as the origin, since
// a Name counts as 0.
TEST(PlayerCalcView, UsesTheScriptsAnswerWhenItIsUsable) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Value origin = Value::vector(0, 0, 0);
  const std::vector<ViewCase> cases = {
      {"a usable first answer",
       {Value::vector(1, 2, 3)},
       core::Camera{1, 2, 3, 10, 20, 30, 90},
       1,
       std::nullopt},
      {"origin twice", {origin, origin}, std::nullopt, 2, true},
      {"origin, then usable",
       {origin, Value::vector(0, 0, 5)},
       core::Camera{0, 0, 5, 10, 20, 30, 90},
       2,
       true},
      {"a NaN member", {Value::vector(nan, 1, 1), Value::vector(nan, 1, 1)}, std::nullopt, 2, true},
      {"two members",
       {Value::of_struct({Value::of_float(1), Value::of_float(1)}), origin},
       std::nullopt,
       2,
       true},
      {"names count as 0",
       {Value::of_struct({Value::of_name(script::Name{1}), Value::of_int(0), Value::of_byte(0)}),
        origin},
       std::nullopt,
       2,
       true},
  };
  for (const ViewCase& c : cases) {
    KitWorld w = PlayerKit().kit.build();
    const ObjId pc = w.add_actor("PlayerController", "PC0");
    w.world().player_controller = pc;
    // The handler writes only the location, so the 10, 20, 30 expected in the cameras come from
    // this property. No case sets FovAngle, and the expected angle is 90.
    w.set(pc, "Rotation", Value::rotator(10, 20, 30));
    w.set(pc, "bTicked", Value::of_bool(false));
    int calls = 0;
    w.on("PlayerController.PlayerCalcView",
         {.run = [&](script::Vm&, std::optional<ObjId>, std::span<Value> args) {
           // The checked access throws if the routine asks more often than the case has answers,
           // instead of reading past the list.
           args[1] = c.answers.at(static_cast<std::size_t>(calls++));
           return script::NativeResult(Value());
         }});
    w.set(pc, "bViewUpdated", Value::of_int(7));  // tells "never written" apart
    EXPECT_EQ(player_calc_view(w.vm()), c.camera) << c.what;
    EXPECT_EQ(calls, c.calls) << c.what;
    const Value updated = w.get(pc, "bViewUpdated");
    if (c.view_updated) {
      // The tag is tested first, so as_bool is reached only for a value that really is a Bool and
      // not for the Int 7 stored above.
      EXPECT_TRUE(updated.is(script::ValueTag::Bool) && updated.as_bool() == *c.view_updated)
          << c.what;
    } else {
      EXPECT_TRUE(updated.is(script::ValueTag::Int)) << c.what;
    }
  }
}

// This class set has no PlayerCalcView, so the view is built from the controller's own Location,
// Rotation and FovAngle.
TEST(PlayerCalcView, WithoutAFunctionTheControllersOwnPlacementIsTheView) {
  WorldKit kit;
  const testing::ObjRef pc = kit.add_class({.name = "PlayerController"});
  kit.add_property(pc, {.name = "FovAngle", .type = T::Float});
  KitWorld w = kit.build();
  const ObjId controller = w.add_actor("PlayerController", "PC0");
  EXPECT_EQ(player_calc_view(w.vm()), std::nullopt);  // no player controller yet
  w.world().player_controller = controller;
  w.set(controller, "Location", Value::vector(4, 5, 6));
  // Rotation members become integers: -2.9 is cut toward zero to -2, 3.0e10 saturates at
  // 2147483647, and Int 7 passes unchanged.
  w.set(controller, "Rotation",
        Value::of_struct({Value::of_float(-2.9f), Value::of_float(3.0e10f), Value::of_int(7)}));

  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    // An angle is taken only if it lies strictly between 1 and 179: 178.5 passes, while both
    // limits and NaN give 90. An Int is converted, but a Str is not parsed, so "70" gives 90 as
    // well.
    Value fov;
    float expected;
  } fovs[] = {{Value::of_float(179.0f), 90.0f},  {Value::of_float(1.0f), 90.0f},
              {Value::of_float(178.5f), 178.5f}, {Value::of_float(nan), 90.0f},
              {Value::of_int(60), 60.0f},        {Value::of_str("70"), 90.0f}};
  for (const auto& f : fovs) {
    w.set(controller, "FovAngle", f.fov);
    EXPECT_EQ(player_calc_view(w.vm()), (core::Camera{4, 5, 6, -2, 2147483647, 7, f.expected}));
  }

  // The origin counts as no view here too, just as it does for a script's answer.
  w.set(controller, "Location", Value::vector(0, 0, 0));
  EXPECT_EQ(player_calc_view(w.vm()), std::nullopt);
}

TEST(PlayerCalcView, AFailingScriptGivesNoView) {
  KitWorld w = PlayerKit().kit.build();
  const ObjId pc = w.add_actor("PlayerController", "PC0");
  w.world().player_controller = pc;
  // This placement would make a usable view, so the empty result shows that a failing script does
  // not fall back to it. The error also leaves no line in the world's log.
  w.set(pc, "Location", Value::vector(1, 1, 1));
  w.on("PlayerController.PlayerCalcView", {.error = "no view"});
  EXPECT_EQ(player_calc_view(w.vm()), std::nullopt);
  EXPECT_TRUE(w.world().error_log.empty());
}

// The name is reached in two steps, from the controller to its replication info and from there to
// PlayerName. No info object, a PlayerName not yet set and a value that is not a Str each give an
// empty text instead of an error.
TEST(PlayerTravelName, IsThePlayerNameOrEmpty) {
  KitWorld w = PlayerKit().kit.build();
  const ObjId pc = w.add_actor("PlayerController", "PC0");
  EXPECT_EQ(player_travel_name(w.vm(), pc), "");
  const ObjId info = w.add_object("PlayerReplicationInfo", "PRI0");
  w.set(pc, "PlayerReplicationInfo", Value::of_object(info));
  EXPECT_EQ(player_travel_name(w.vm(), pc), "");
  w.set(info, "PlayerName", Value::of_str("Ada"));
  EXPECT_EQ(player_travel_name(w.vm(), pc), "Ada");
  w.set(info, "PlayerName", Value::of_name(script::Name{0}));
  EXPECT_EQ(player_travel_name(w.vm(), pc), "");
}

}  // namespace
}  // namespace qv7::world
