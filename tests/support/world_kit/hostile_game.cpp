#include "support/world_kit/hostile_game.h"

#include <functional>
#include <string>

#include "support/game_folder.h"
#include "support/world_kit/hostile_memory_cases.h"
#include "support/world_kit/level_kit.h"

namespace qv7::testing {
namespace {

using T = PropertyType;

// Native indices of Core's Object that the scripts call.
constexpr std::uint16_t kHostileConcatStrStr = 112;
constexpr std::uint16_t kHostileLog = 231;

const std::vector<HostileCase> kHostileCases = {
    {"HostileSpawn", "spawns actors"},
    {"HostileNew", "creates objects"},
    {"HostileArray", "grows a dynamic array"},
    {"HostileText", "doubles a text"},
    {"HostileLog", "writes a line through Log, which the log's cap stops"},
    // SetTimer on a class whose name holds "CombatManager" leaves a notice
    // that is appended past the log's cap.
    {"HostileCombatManager", "sets a timer, each time with a notice in the log"},
};

// The parts every script may use: the classes and properties it names.
struct HostileScriptRefs {
  ObjRef thing = 0;  // an actor class to spawn
  ObjRef plain = 0;  // a non-actor class to create
  ObjRef items = 0;  // Int array property of the hostile class
  ObjRef text = 0;   // Str property
};

using HostileBody = std::function<void(BytecodeAssembler&, const HostileScriptRefs&)>;

// The endless loop of each case: `body` then a jump back to it.
HostileBody hostile_loop(const HostileBody& body) {
  return [=](BytecodeAssembler& a, const HostileScriptRefs& r) {
    const BytecodeAssembler::Label top = a.label();
    a.bind(top);
    body(a, r);
    a.jump(top);
  };
}

HostileBody hostile_body(std::string_view map) {
  if (map == "HostileSpawn") {
    return hostile_loop([](BytecodeAssembler& a, const HostileScriptRefs& r) {
      a.virtual_call("Spawn").params({[=](BytecodeAssembler& b) { b.object_const(r.thing); }});
    });
  }
  if (map == "HostileNew") {
    return hostile_loop([](BytecodeAssembler& a, const HostileScriptRefs& r) {
      a.new_().nothing().nothing().nothing().object_const(r.plain);
    });
  }
  if (map == "HostileArray") {
    // Items[Items.Length] = Items.Length
    return hostile_loop([](BytecodeAssembler& a, const HostileScriptRefs& r) {
      a.let().dyn_array_element().dyn_array_length().instance(r.items).instance(r.items);
      a.dyn_array_length().instance(r.items);
    });
  }
  if (map == "HostileText") {
    // Text = "x"; then Text = Text $ Text, endlessly.
    return [](BytecodeAssembler& a, const HostileScriptRefs& r) {
      a.let().instance(r.text).string_const("x");
      hostile_loop([](BytecodeAssembler& b, const HostileScriptRefs& refs) {
        b.let().instance(refs.text).native(kHostileConcatStrStr).params(
            {[=](BytecodeAssembler& c) { c.instance(refs.text); },
             [=](BytecodeAssembler& c) { c.instance(refs.text); }});
      })(a, r);
    };
  }
  if (map == "HostileLog") {
    return hostile_loop([](BytecodeAssembler& a, const HostileScriptRefs&) {
      a.native(kHostileLog).params({[](BytecodeAssembler& b) { b.string_const("a line of the hostile script"); }});
    });
  }
  // HostileCombatManager: SetTimer(1.0, false).
  return hostile_loop([](BytecodeAssembler& a, const HostileScriptRefs&) {
    a.virtual_call("SetTimer").params({[](BytecodeAssembler& b) { b.float_const(1.0f); },
                                       [](BytecodeAssembler& b) { b.bool_false(); }});
  });
}

// The map of a case: the level's LevelInfo and one actor of the case's
// class.
void write_hostile_map(const GameFolderBuilder& game, std::string_view name) {
  CollisionMapWriter map{std::string(name)};
  map.actor("LevelInfo", "LevelInfo0", {});
  map.actor(name, std::string(name) + "0", {});
  game.package(map.file_path(), map.build());
}

}  // namespace

const std::vector<HostileCase>& hostile_cases() {
  // The memory cases (world_kit/hostile_memory_cases.h) follow the others.
  static const std::vector<HostileCase> all = [] {
    std::vector<HostileCase> cases = kHostileCases;
    cases.insert(cases.end(), memory_hostile_cases().begin(), memory_hostile_cases().end());
    return cases;
  }();
  return all;
}

void write_hostile_game(const std::filesystem::path& root) {
  LevelKit level = level_kit_parts();
  WorldKit& kit = level.parts.kit;
  kit.engine.add_function(kit.actor, {.name = "Spawn",
                                      .flags = func_flag::kNative,
                                      .params = {param("SpawnClass", T::Class, kit.object)},
                                      .return_type = ret(T::Object, kit.actor)});
  kit.engine.add_function(kit.actor, {.name = "SetTimer",
                                      .flags = func_flag::kNative,
                                      .params = {param("NewTimerRate", T::Float), param("bLoop", T::Bool)}});
  HostileScriptRefs refs;
  refs.thing = kit.class_ref("Thing");
  refs.plain = kit.add_class({.name = "HostilePlain", .super = kit.object});
  const GameFolderBuilder game(root);
  for (const HostileCase& c : kHostileCases) {
    const ObjRef cls = kit.add_class({.name = std::string(c.map)});
    refs.items =
        kit.add_property(cls, {.name = "Items", .type = T::Array, .inner = {kit_field("Items", T::Int)}});
    refs.text = kit.add_property(cls, kit_field("Text", T::Str));
    BytecodeAssembler a = kit.assembler();
    hostile_body(c.map)(a, refs);
    a.return_nothing();
    kit.add_function(cls, {.name = "PostBeginPlay", .script = a.finish()});
    write_hostile_map(game, c.map);
  }
  const MemoryHostileParts memory_parts = add_memory_hostile_parts(kit);
  for (const HostileCase& c : memory_hostile_cases()) {
    add_memory_hostile_case(kit, memory_parts, kit.add_class({.name = std::string(c.map)}), c.map);
    write_hostile_map(game, c.map);
  }
  for (const DemoFile& file : kit.files()) game.package(file.path, file.bytes);
  game.file("System/Default.ini", std::string_view("[Engine.Engine]\nDefaultGame=Engine.GameInfo\n"));
}

}  // namespace qv7::testing
