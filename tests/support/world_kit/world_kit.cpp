/*
 * Turns script declarations into a running Vm with a World. WorldKit collects classes, properties
 * and event names in package writers; build serialises them, loads the bytes into a Vm, has the
 * recorder watch the events and attaches a World. KitWorld then owns packages, Vm and recorder
 * together, and its accessors go through the Vm. Declarations made on the kit after build do not
 * reach a world already built.
 */
#include "support/world_kit/world_kit.h"

#include <fmt/format.h>

#include "core/fatal.h"
#include "script/objects.h"
#include "support/state_library.h"
#include "support/tag_writer.h"
#include "support/world_kit/memory_game.h"
#include "world/lib/property_access.h"
#include "world/lib/static_array.h"
#include "world/lib/world_access.h"

namespace qv7::testing {

using script::ObjId;
using script::Value;
using T = PropertyType;

PropertySpec kit_field(std::string name, PropertyType type, ObjRef ref) {
  return PropertySpec{.name = std::move(name), .type = type, .ref = ref};
}

WorldKit::WorldKit() : core(state_core_library()) {
  for (const NativeDecl& decl : interpreter_natives(core.vector))
    add_native(core.writer, core.object, decl);
  EngineLibrary lib = state_engine_library();
  engine = std::move(lib.writer);
  actor = lib.actor;
  // Refs belong to one package: Engine's declarations need these imports, not Core's own refs such
  // as core.vector.
  object = import_core_object(engine);
  vector = import_core_struct(engine, "Vector");
  rotator = import_core_struct(engine, "Rotator");
  color = import_core_struct(engine, "Color");
  // Actor comes from the library rather than add_class, so it is entered by hand for class_ref and
  // add_event to find.
  class_names_[actor] = "Actor";

  // What the world core reads of every actor, beyond the library's Owner,
  // Tag, Location, Rotation, DrawScale, bHidden and Physics.
  for (const char* flag :
       {"bStatic", "bNoDelete", "bCollideWorld", "bAlignBottom", "bAlignBottomAlways"}) {
    add_property(actor, kit_field(flag, T::Bool));
  }
  add_property(actor, kit_field("CollisionRadius", T::Float));
  add_property(actor, kit_field("CollisionHeight", T::Float));
  add_property(actor, kit_field("PrePivot", T::Struct, vector));
  add_property(actor, kit_field("SavedPrePivot", T::Struct, vector));
  add_property(actor, kit_field("Mesh", T::Object, object));
}

ObjRef WorldKit::add_class(const KitClass& def) {
  const ObjRef ref = engine.add_class(
      {.name = def.name, .super = def.super == 0 ? actor : def.super, .config_name = def.config});
  class_names_[ref] = def.name;
  return ref;
}

ObjRef WorldKit::class_ref(std::string_view name) const {
  // The map is keyed by ref, so a name needs a scan; class names should be unique, as the map's
  // order is unspecified.
  for (const auto& [ref, class_name] : class_names_) {
    if (class_name == name) return ref;
  }
  core::fatal(fmt::format("world kit: no class {}", name));
}

ObjRef WorldKit::add_event(ObjRef owner, std::string name, std::vector<PropertySpec> params,
                           std::optional<PropertySpec> return_type) {
  // The recorded name needs a class prefix, so an owner outside class_names_ stops the program.
  const auto owner_name = class_names_.find(owner);
  if (owner_name == class_names_.end()) core::fatal("world kit: events belong to kit classes");
  // Formatted before name is moved into the function below; an event Opened on Door is kept as
  // "Door.Opened".
  events_.push_back(fmt::format("{}.{}", owner_name->second, name));
  return engine.add_function(owner, {.name = std::move(name),
                                     .flags = func_flag::kNative,
                                     .params = std::move(params),
                                     .return_type = std::move(return_type)});
}

void WorldKit::add_file(std::filesystem::path relative, ByteVec bytes) {
  extra_files_.push_back({std::move(relative), std::move(bytes)});
}

std::vector<DemoFile> WorldKit::files() const {
  // Core and Engine come first, then added files in the order they were added. The writers are
  // serialised anew on each call.
  std::vector<DemoFile> all = {{"System/Core.u", core.writer.build().bytes},
                               {"System/Engine.u", engine.build().bytes}};
  all.insert(all.end(), extra_files_.begin(), extra_files_.end());
  return all;
}

KitWorld WorldKit::build(core::GameConfig config) const {
  MemoryVm built = memory_vm(files());
  auto recorder = std::make_unique<EventRecorder>();
  // Each declared event is watched before the KitWorld is handed out, so a test can set answers at
  // once.
  for (const std::string& event : events_) recorder->watch(*built.vm, event);
  KitWorld kit_world(std::move(built.packages), std::move(built.vm), std::move(recorder));
  kit_world.attach_fresh_world(std::move(config));
  return kit_world;
}

MemoryVm memory_vm(const std::vector<DemoFile>& files) { return vm_over_packages(memory_package_set(files)); }

MemoryVm vm_over_packages(std::unique_ptr<package::PackageSet> packages) {
  MemoryVm built;
  // The set is stored before the database is built over it. Returning the struct later moves the
  // pointer and leaves the set at the same address.
  built.packages = std::move(packages);
  script::ClassDb db(*built.packages);
  // Indexing must come before the database is moved into the Vm on the next line.
  script::index_all_exports(db);
  built.vm = std::make_unique<script::Vm>(script::vm_new(std::move(db)));
  return built;
}

KitWorld::KitWorld(std::unique_ptr<package::PackageSet> packages, std::unique_ptr<script::Vm> vm,
                   std::unique_ptr<EventRecorder> recorder)
    : packages_(std::move(packages)), vm_(std::move(vm)), recorder_(std::move(recorder)) {}

KitWorld::KitWorld(KitWorld&&) noexcept = default;
KitWorld& KitWorld::operator=(KitWorld&&) noexcept = default;

KitWorld::~KitWorld() {
  // Runs before the members are destroyed, while Vm and recorder both still exist. A moved-from
  // KitWorld has null pointers and skips it.
  if (vm_ && recorder_) recorder_->unbind(*vm_);
}

world::World& KitWorld::world() { return world::world_of(*vm_); }

script::EntryIndex KitWorld::cls(std::string_view name) {
  const std::optional<script::EntryIndex> found = vm_->db.find_class_by_name(name);
  if (!found) core::fatal(fmt::format("world kit: no class {}", name));
  return *found;
}

ObjId KitWorld::add_object(std::string_view class_name, std::string_view name) {
  return script::new_object(vm_->db, cls(class_name), vm_->db.intern_name(name));
}

ObjId KitWorld::add_actor(std::string_view class_name, std::string_view name) {
  const ObjId id = add_object(class_name, name);
  // Needs an attached World, so after detach_world this stops the program until a fresh one is
  // attached.
  world().actors.push_back(id);
  return id;
}

Value KitWorld::get(ObjId object, std::string_view property) {
  return world::get_property(*vm_, object, property);
}

void KitWorld::set(ObjId object, std::string_view property, Value value) {
  world::set_property(*vm_, object, property, std::move(value));
}

std::vector<std::string> KitWorld::event_lines() {
  std::vector<std::string> lines;
  for (const RecordedEvent& event : recorder_->log()) lines.push_back(describe_event(*vm_, event));
  return lines;
}

void set_element(KitWorld& w, ObjId object, std::string_view name, std::int64_t index, Value value) {
  world::set_static_array_element(w.vm(), object, world::find_static_array(w.vm(), object, name), index,
                                  std::move(value));
}

void append_object(KitWorld& w, ObjId holder, std::string_view property, ObjId element) {
  Value array = w.get(holder, property);
  // A value that is not an array counts as empty, so the first append creates the array. The
  // elements are copied, extended and written back whole.
  std::vector<Value> elements = array.is(script::ValueTag::Array) ? array.as_array() : std::vector<Value>{};
  elements.push_back(Value::of_object(element));
  w.set(holder, property, Value::of_array(std::move(elements)));
}

Value color_value(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
  // Fields go by position: color_value(255, 128, 0) stores 0, 128, 255, 255.
  return Value::of_struct({Value::of_byte(b), Value::of_byte(g), Value::of_byte(r), Value::of_byte(a)});
}

std::unique_ptr<world::World> KitWorld::detach_world() { return world::detach_world(*vm_); }

world::World& KitWorld::attach_fresh_world(core::GameConfig config) {
  auto fresh = std::make_unique<world::World>();
  fresh->config = std::move(config);
  fresh->actor_class = cls("Actor");
  // The reference is taken before fresh is moved away; the move passes on ownership while the
  // World stays where it is on the heap.
  world::World& attached = *fresh;
  world::attach_world(*vm_, std::move(fresh));
  return attached;
}

}  // namespace qv7::testing
