#include "support/world_kit/hostile_game.h"

#include <functional>
#include <string>

#include "support/demo_game_parts.h"
#include "support/game_folder.h"
#include "support/world_kit/hostile_memory_cases.h"
#include "support/world_kit/level_kit.h"

namespace qv7::testing {
namespace {

using T = PropertyType;
using demo::kAddIntInt;
using demo::kConcatStrStr;
using demo::kLessIntInt;
using demo::kLog;

const std::vector<HostileCase> kHostileCases = {
    {"HostileSpawn", "spawns actors"},
    {"HostileNew", "creates objects"},
    {"HostileArray", "grows a dynamic array"},
    {"HostileText", "doubles a text"},
    {"HostileLog", "writes a line through Log, which the log's cap stops"},
    // SetTimer on a class whose name holds "CombatManager" leaves a notice
    // that is appended past the log's cap.
    {"HostileCombatManager", "sets a timer, each time with a notice in the log"},
    // Work that only the work meter's bucket (which nested calls, ticks and
    // the text natives' charges draw on) bounds.
    {"HostileNested", "calls a function that takes just under a call's budget"},
    {"HostileTimers", "spawns 2000 actors whose timers each take just under a call's budget"},
    {"HostileMid", "takes one character at a time of a 1 MiB ASCII text"},
    {"HostileMidWide", "takes one character at a time of a 1 MiB text of two-byte characters"},
    {"HostileInStr", "searches a 1 MiB text for the worst needle of 64 KiB"},
    {"HostileAppend", "appends one character to a text"},
    {"HostileSaves", "saves to the next slot through SAVEGAME"},
    {"HostileCopies", "copies a 1 MiB text from one property to another"},
};

// The parts every script may use: the classes and properties it names.
struct HostileScriptRefs {
  ObjRef thing = 0;  // an actor class to spawn
  ObjRef plain = 0;  // a non-actor class to create
  ObjRef items = 0;  // Int array property of the hostile class
  ObjRef text = 0;   // Str property
  ObjRef count = 0;   // Int property
  ObjRef needle = 0;  // Str property
  ObjRef timed = 0;   // the actor class of HostileTimers
  std::int32_t save_slots = 0;  // HostileGameOptions::save_slots
};

// Native indices of Core's Object that only the later cases call; the game
// declares them (the kit's Core has the others).
constexpr std::uint16_t kHostileInStr = 126;
constexpr std::uint16_t kHostileMid = 127;
constexpr std::uint8_t kHostileIntToStr = 0x53;
// Rounds of a counting loop that, with its three statements a round and
// the few around them, take just under a call's 10,000,000 statements.
constexpr std::int32_t kHostileBurnRounds = 3'333'330;
constexpr std::int32_t kHostileTimedActors = 2000;
constexpr float kHostileTimerRate = 0.01f;
constexpr int kHostileMebibyteDoublings = 20;  // 2^20 one-byte characters
constexpr int kHostileNeedleDoublings = 16;     // 2^16 bytes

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

// `property` = `property` $ `property`, `times` times.
void hostile_doublings(BytecodeAssembler& a, ObjRef property, int times) {
  for (int i = 0; i < times; ++i) {
    a.let().instance(property).native(kConcatStrStr).params(
        {[=](BytecodeAssembler& c) { c.instance(property); },
         [=](BytecodeAssembler& c) { c.instance(property); }});
  }
}

// Count = 0; while (Count < rounds) { body; Count = Count + 1; }
void hostile_count(BytecodeAssembler& a, const HostileScriptRefs& r, std::int32_t rounds,
                   const HostileBody& body) {
  const BytecodeAssembler::Label top = a.label();
  const BytecodeAssembler::Label done = a.label();
  a.let().instance(r.count).int_zero();
  a.bind(top).jump_if_not(done).native(kLessIntInt).params(
      {[=](BytecodeAssembler& b) { b.instance(r.count); },
       [=](BytecodeAssembler& b) { b.int_const(rounds); }});
  if (body) body(a, r);
  a.let().instance(r.count).native(kAddIntInt).params(
      {[=](BytecodeAssembler& b) { b.instance(r.count); }, [](BytecodeAssembler& b) { b.int_one(); }});
  a.jump(top);
  a.bind(done);
}

// A counting loop that takes just under a call's budget.
void hostile_burn(BytecodeAssembler& a, const HostileScriptRefs& r) {
  hostile_count(a, r, kHostileBurnRounds, {});
}

// Needle = Mid(Text, Count, 1); Count = Count + 1; endlessly.
HostileBody hostile_mid_loop() {
  return [](BytecodeAssembler& a, const HostileScriptRefs& r) {
    a.let().instance(r.count).int_zero();
    hostile_loop([](BytecodeAssembler& b, const HostileScriptRefs& refs) {
      b.let().instance(refs.needle).native(kHostileMid).params(
          {[=](BytecodeAssembler& c) { c.instance(refs.text); },
           [=](BytecodeAssembler& c) { c.instance(refs.count); },
           [](BytecodeAssembler& c) { c.int_one(); }});
      b.let().instance(refs.count).native(kAddIntInt).params(
          {[=](BytecodeAssembler& c) { c.instance(refs.count); },
           [](BytecodeAssembler& c) { c.int_one(); }});
    })(a, r);
  };
}

// The bodies of the cases from HostileNested on.
HostileBody hostile_work_body(std::string_view map) {
  if (map == "HostileNested") {
    return hostile_loop([](BytecodeAssembler& a, const HostileScriptRefs&) {
      a.virtual_call("Burn").end_parms();
    });
  }
  if (map == "HostileTimers") {
    return [](BytecodeAssembler& a, const HostileScriptRefs& r) {
      hostile_count(a, r, kHostileTimedActors, [](BytecodeAssembler& b, const HostileScriptRefs& refs) {
        b.virtual_call("Spawn").params({[=](BytecodeAssembler& c) { c.object_const(refs.timed); }});
      });
    };
  }
  if (map == "HostileMid" || map == "HostileMidWide") {
    const bool wide = map == "HostileMidWide";
    return [=](BytecodeAssembler& a, const HostileScriptRefs& r) {
      a.let().instance(r.text).string_const(wide ? "\xC3\xA9" : "x");
      hostile_doublings(a, r.text, wide ? kHostileMebibyteDoublings - 1 : kHostileMebibyteDoublings);
      hostile_mid_loop()(a, r);
    };
  }
  if (map == "HostileInStr") {
    // Text is 2^20 a's, Needle 2^16 a's and a b: a plain search compares
    // most of the needle at every position.
    return [](BytecodeAssembler& a, const HostileScriptRefs& r) {
      a.let().instance(r.text).string_const("a");
      hostile_doublings(a, r.text, kHostileMebibyteDoublings);
      a.let().instance(r.needle).string_const("a");
      hostile_doublings(a, r.needle, kHostileNeedleDoublings);
      a.let().instance(r.needle).native(kConcatStrStr).params(
          {[=](BytecodeAssembler& c) { c.instance(r.needle); },
           [](BytecodeAssembler& c) { c.string_const("b"); }});
      hostile_loop([](BytecodeAssembler& b, const HostileScriptRefs& refs) {
        b.let().instance(refs.count).native(kHostileInStr).params(
            {[=](BytecodeAssembler& c) { c.instance(refs.text); },
             [=](BytecodeAssembler& c) { c.instance(refs.needle); }});
      })(a, r);
    };
  }
  if (map == "HostileAppend") {
    return hostile_loop([](BytecodeAssembler& a, const HostileScriptRefs& r) {
      a.let().instance(r.text).native(kConcatStrStr).params(
          {[=](BytecodeAssembler& c) { c.instance(r.text); },
           [](BytecodeAssembler& c) { c.string_const("x"); }});
    });
  }
  if (map == "HostileCopies") {
    // Text is 2^20 x's; then Needle = Text, endlessly.
    return [](BytecodeAssembler& a, const HostileScriptRefs& r) {
      a.let().instance(r.text).string_const("x");
      hostile_doublings(a, r.text, kHostileMebibyteDoublings);
      hostile_loop([](BytecodeAssembler& b, const HostileScriptRefs& refs) {
        b.let().instance(refs.needle).instance(refs.text);
      })(a, r);
    };
  }
  // HostileSaves: ConsoleCommand("SAVEGAME " $ string(Count)); Count++;
  // endlessly, or for `save_slots` rounds and then an empty endless loop.
  const HostileBody save = [](BytecodeAssembler& b, const HostileScriptRefs& refs) {
    b.virtual_call("ConsoleCommand").params({[=](BytecodeAssembler& c) {
      c.native(kConcatStrStr).params(
          {[](BytecodeAssembler& d) { d.string_const("SAVEGAME "); },
           [=](BytecodeAssembler& d) { d.primitive_cast(kHostileIntToStr).instance(refs.count); }});
    }});
  };
  return [=](BytecodeAssembler& a, const HostileScriptRefs& r) {
    if (r.save_slots > 0) {
      hostile_count(a, r, r.save_slots, save);
      hostile_loop([](BytecodeAssembler&, const HostileScriptRefs&) {})(a, r);
      return;
    }
    a.let().instance(r.count).int_zero();
    hostile_loop([=](BytecodeAssembler& b, const HostileScriptRefs& refs) {
      save(b, refs);
      b.let().instance(refs.count).native(kAddIntInt).params(
          {[=](BytecodeAssembler& c) { c.instance(refs.count); },
           [](BytecodeAssembler& c) { c.int_one(); }});
    })(a, r);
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
        b.let().instance(refs.text).native(kConcatStrStr).params(
            {[=](BytecodeAssembler& c) { c.instance(refs.text); },
             [=](BytecodeAssembler& c) { c.instance(refs.text); }});
      })(a, r);
    };
  }
  if (map == "HostileLog") {
    return hostile_loop([](BytecodeAssembler& a, const HostileScriptRefs&) {
      a.native(kLog).params({[](BytecodeAssembler& b) { b.string_const("a line of the hostile script"); }});
    });
  }
  if (map != "HostileCombatManager") return hostile_work_body(map);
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

// What the cases from HostileNested on add to the game: the natives their
// scripts call, the actor class HostileNested's and the timed actors'
// counting loop runs in, and the properties they use.
void add_hostile_work_parts(WorldKit& kit, HostileScriptRefs& refs) {
  testing::add_native(
      kit.core.writer, kit.core.object,
      {"InStr", kHostileInStr, 0, {param("S", T::Str), param("T", T::Str)}, ret(T::Int)});
  testing::add_native(kit.core.writer, kit.core.object,
                      {"Mid", kHostileMid, 0,
                       {param("S", T::Str), param("I", T::Int), param("J", T::Int)}, ret(T::Str)});
  kit.engine.add_function(kit.actor, {.name = "ConsoleCommand",
                                      .flags = func_flag::kNative,
                                      .params = {param("Command", T::Str)},
                                      .return_type = ret(T::Str)});
  refs.timed = kit.add_class({.name = "HostileTimed"});
  refs.count = kit.add_property(refs.timed, kit_field("Count", T::Int));
  BytecodeAssembler begin = kit.assembler();
  begin.virtual_call("SetTimer").params({[](BytecodeAssembler& b) { b.float_const(kHostileTimerRate); },
                                         [](BytecodeAssembler& b) { b.bool_true(); }});
  begin.return_nothing();
  kit.add_function(refs.timed, {.name = "PostBeginPlay", .script = begin.finish()});
  BytecodeAssembler timer = kit.assembler();
  hostile_burn(timer, refs);
  timer.return_nothing();
  kit.add_function(refs.timed, {.name = "Timer", .script = timer.finish()});
}

// The properties and functions of a case's own class beyond Items and Text.
void add_hostile_case_parts(WorldKit& kit, ObjRef cls, std::string_view map, HostileScriptRefs& refs) {
  refs.count = kit.add_property(cls, kit_field("Count", T::Int));
  refs.needle = kit.add_property(cls, kit_field("Needle", T::Str));
  if (map == "HostileNested") {
    BytecodeAssembler burn = kit.assembler();
    hostile_burn(burn, refs);
    burn.return_nothing();
    kit.add_function(cls, {.name = "Burn", .script = burn.finish()});
  }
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

void write_hostile_game(const std::filesystem::path& root, const HostileGameOptions& options) {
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
  add_hostile_work_parts(kit, refs);
  refs.save_slots = options.save_slots;
  const GameFolderBuilder game(root);
  for (const HostileCase& c : kHostileCases) {
    const ObjRef cls = kit.add_class({.name = std::string(c.map)});
    refs.items =
        kit.add_property(cls, {.name = "Items", .type = T::Array, .inner = {kit_field("Items", T::Int)}});
    refs.text = kit.add_property(cls, kit_field("Text", T::Str));
    add_hostile_case_parts(kit, cls, c.map, refs);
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
