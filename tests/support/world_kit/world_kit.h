#pragma once
// The world test kit: script classes declared over the standard library, a
// Vm built over them in memory, a fresh World attached to it, actors added
// to it, and the script events the engine sends recorded.
//
//   WorldKit kit;                                          // Core and Engine, Actor in Engine
//   ObjRef door = kit.add_class({.name = "Door"});         // an Actor subclass
//   kit.add_property(door, {.name = "Speed", .type = T::Int, .flags = 0x4000});
//   kit.add_event(kit.actor, "Destroyed");                 // recorded as "Actor.Destroyed"
//   KitWorld w = kit.build();
//   ObjId d = w.add_actor("Door", "Door0");
//   world::destroy_actor(w.vm(), d);
//   EXPECT_EQ(w.event_lines(), (std::vector<std::string>{"Door0.Destroyed()"}));
//
// The kit's Actor carries the properties the world core reads (Location,
// Rotation, DrawScale 1.0, Physics, bStatic, bNoDelete, bHidden, Owner, Tag,
// CollisionRadius, CollisionHeight, bCollideWorld, bAlignBottom,
// bAlignBottomAlways, PrePivot, SavedPrePivot, Mesh); a test adds more
// through add_property(kit.actor, ...) before building. Everything lives in
// the package "Engine" unless a test adds packages of its own.
//
// Nothing here uses GoogleTest: benchmarks and fuzz targets build on it too.
// Misuse (a class that does not exist...) stops the program.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/game_config.h"
#include "package/set.h"
#include "script/class_db.h"
#include "script/value.h"
#include "script/vm.h"
#include "support/demo_game.h"
#include "support/script_library.h"
#include "support/script_package.h"
#include "support/world_kit/event_recorder.h"
#include "world/lib/world.h"

namespace qv7::testing {

// A plain property declaration of a kit class.
PropertySpec kit_field(std::string name, PropertyType type, ObjRef ref = 0);

struct KitClass {
  std::string name{};
  ObjRef super = 0;             // a class of the kit's Engine package; 0 means Actor
  std::string config = "None";  // the class's configuration file name
};

class KitWorld;

class WorldKit {
 public:
  WorldKit();

  // The writers, for anything the helpers below do not cover. Refs of
  // Engine exports are the `engine` writer's.
  CoreLibrary core;
  ScriptPackageWriter engine;
  ObjRef object = 0;  // Engine's import of Core.Object
  ObjRef vector = 0;  // Engine's imports of Core's structs
  ObjRef rotator = 0;
  ObjRef color = 0;
  ObjRef actor = 0;  // Engine.Actor

  // A class of Engine.
  ObjRef add_class(const KitClass& def);
  // A class added earlier, by name; stops the program when there is none.
  ObjRef class_ref(std::string_view name) const;
  ObjRef add_property(ObjRef owner, const PropertySpec& def) {
    return engine.add_property(owner, def);
  }
  // A struct of Engine declared inside `owner`.
  ObjRef add_struct(ObjRef owner, const StructSpec& def) { return engine.add_struct(owner, def); }
  // An engine event of a class or state: a native function the recorder
  // answers, registered as "<Class>.<name>".
  ObjRef add_event(ObjRef owner, std::string name, std::vector<PropertySpec> params = {},
                   std::optional<PropertySpec> return_type = std::nullopt);
  // A script function or state with assembled code.
  ObjRef add_function(ObjRef owner, const FunctionSpec& def) {
    return engine.add_function(owner, def);
  }
  ObjRef add_state(ObjRef owner, const StateSpec& def) { return engine.add_state(owner, def); }
  BytecodeAssembler assembler() { return engine.assembler(); }

  // Another package of the set, e.g. {"System/Things.u", built.bytes}.
  void add_file(std::filesystem::path relative, ByteVec bytes);

  // The files the kit's game is made of, for tests that need them on disk.
  std::vector<DemoFile> files() const;

  // A Vm over the kit's packages (every class loaded) with the recording
  // natives registered and a fresh World attached, holding `config`.
  KitWorld build(core::GameConfig config = {}) const;

 private:
  std::unordered_map<ObjRef, std::string> class_names_;  // Engine classes by ref
  std::vector<std::string> events_;                      // "Class.Event"
  std::vector<DemoFile> extra_files_;
};

class KitWorld {
 public:
  KitWorld(std::unique_ptr<package::PackageSet> packages, std::unique_ptr<script::Vm> vm,
           std::unique_ptr<EventRecorder> recorder);
  KitWorld(KitWorld&&) noexcept;
  KitWorld& operator=(KitWorld&&) noexcept;
  ~KitWorld();

  script::Vm& vm() { return *vm_; }
  package::PackageSet& packages() { return *packages_; }
  // The attached World; stops the program when none is attached.
  world::World& world();

  // A class entry by name; stops the program when there is none.
  script::EntryIndex cls(std::string_view name);
  // A new live object of the class with its defaults, named `name`; an
  // actor is also appended to the World's actor list. No event is sent.
  script::ObjId add_object(std::string_view class_name, std::string_view name);
  script::ObjId add_actor(std::string_view class_name, std::string_view name);

  // Property access through the world's access layer.
  script::Value get(script::ObjId object, std::string_view property);
  void set(script::ObjId object, std::string_view property, script::Value value);

  // Events.
  void on(std::string_view full_name, EventAction action) {
    recorder_->on(full_name, std::move(action));
  }
  const std::vector<RecordedEvent>& events() const { return recorder_->log(); }
  std::vector<std::string> event_lines();
  void clear_events() { recorder_->clear(); }

  // Takes the World out of the Vm (tests of what runs without a level), and
  // puts a fresh one in.
  std::unique_ptr<world::World> detach_world();
  world::World& attach_fresh_world(core::GameConfig config = {});

 private:
  std::unique_ptr<package::PackageSet> packages_;
  std::unique_ptr<script::Vm> vm_;
  std::unique_ptr<EventRecorder> recorder_;
};

// Sets element `index` of a static array property.
void set_element(KitWorld& w, script::ObjId object, std::string_view name, std::int64_t index,
                 script::Value value);
// Appends `element` to the dynamic array of objects `property` of `holder`.
void append_object(KitWorld& w, script::ObjId holder, std::string_view property, script::ObjId element);

// A Color struct value: the kit's Core Color is declared B, G, R, A.
script::Value color_value(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a = 255);

// A Vm over every script package of the files (kept in memory, every class
// loaded), for tests and benchmarks of the class database alone: no World.
struct MemoryVm {
  std::unique_ptr<package::PackageSet> packages;
  std::unique_ptr<script::Vm> vm;
};
MemoryVm memory_vm(const std::vector<DemoFile>& files);
// The same over any package set, such as a game folder opened on disk.
MemoryVm vm_over_packages(std::unique_ptr<package::PackageSet> packages);

}  // namespace qv7::testing
