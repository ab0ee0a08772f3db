/*
 * Emits the bytecode and supporting classes of the memory cases. add_memory_hostile_parts runs
 * first and hands back references to the shared classes, structs and functions;
 * add_memory_hostile_case then builds PostBeginPlay for one class, with write_case choosing the
 * body by the map's name. Bodies are written through small emitters: make_text, repeat and forever
 * append to the assembler at once, while a Code value is a closure that emits an operand when its
 * caller reaches that place. Most bodies first build a large text, then loop over a step that
 * keeps or requests more memory each round.
 */
#include "support/world_kit/hostile_memory_cases.h"

#include <functional>
#include <string>

#include "support/demo_game_parts.h"

namespace qv7::testing {
namespace {

using T = PropertyType;
using demo::kAddIntInt;
using demo::kConcatStrStr;
using demo::kLessIntInt;
using demo::kLog;
using demo::kSubtractIntInt;
using Code = std::function<void(BytecodeAssembler&)>;

// Texts made by doubling "x": 2^19 bytes is 512 KiB, 2^20 the longest text
// a join may make.
constexpr int kHalfMebibyteDoublings = 19;
constexpr int kMebibyteDoublings = 20;
constexpr int kNameTextDoublings = 16;  // 64 KiB
// "()," doubled this often: 32768 empty struct texts.
constexpr int kStructListDoublings = 15;
// Static arrays of this many Ints take 2.4 MB of Values each.
constexpr std::uint16_t kLargeStaticArray = 60000;
// A struct of this many members takes 160 KB of Values.
constexpr std::uint16_t kWideStructMembers = 4000;
// With 4000 Ints in each element, one assignment of this length asks for 1048576 x 4000 =
// 4194304000 Ints. The table below spells the number out by hand, so the two must be changed
// together.
constexpr std::int32_t kHugeLength = 1048576;
// Actors spawned before the nested loops over all of them.
constexpr std::int32_t kRowActors = 3000;
// Lines of a mebibyte each logged: a gibibyte, were they kept whole.
// (Endlessly, each call's copy of its argument would keep the loop busy
// for minutes before the work meter ends it.)
constexpr std::int32_t kLogLineCount = 1024;
// A context's skip and result size, which the runtime does not read.
constexpr std::uint16_t kContextSkip = 0;
constexpr std::uint8_t kContextSize = 0;

// Each map name here must match a comparison in write_case letter for letter, because nothing else
// ties a row to its body. The numbers in the descriptions do not follow the constants above.
const std::vector<HostileCase> kMemoryHostileCases = {
    {"HostileTextArray", "appends a 512 KiB text to an array"},
    {"HostileStructTexts", "appends structs holding two 512 KiB texts to an array"},
    {"HostileObjectTexts", "creates objects and puts a 1 MiB text into four properties of each"},
    {"HostileWideStruct", "sets Length = 1048576 on an array of a struct of 4000 members"},
    {"HostileLocalize", "feeds Localize's stand-in text its own result"},
    {"HostileNames", "names new objects after ever longer 64 KiB texts"},
    {"HostilePropertyText", "sets an array of 4000-member structs from a text of 32768 of them"},
    {"HostileLogLines", "logs a 1 MiB text 1024 times, then doubles the text"},
    {"HostileDestroyed", "spawns actors, gives each a 1 MiB text and destroys it"},
    {"HostileFrames", "recurses through a function with a static array of 60000 locals"},
    {"HostileRows", "recurses inside a loop over 3000 actors"},
    {"HostileWideObjects", "creates objects of a class with a static array of 60000 Ints"},
    {"HostileMusic", "plays music named by a 1 MiB text"},
    {"HostileWideActors", "spawns actors of a class with a static array of 60000 Ints"},
};

// Wraps a property as deferred code, because params and context take their operands as callables.
// The reference is captured by value, so the closure can outlive the caller's variable.
Code inst(ObjRef property) {
  return [=](BytecodeAssembler& a) { a.instance(property); };
}

// `text` = "x", then `text` = `text` $ `text`, `doublings` times.
void make_text(BytecodeAssembler& a, ObjRef text, std::string_view seed, int doublings) {
  // The doublings are unrolled while assembling: each one adds a further assignment to the script,
  // so no counter property is needed. "x" doubled 19 times is 524288 bytes, and "()," doubled 15
  // times is 3 x 32768 = 98304 bytes.
  a.let().instance(text).string_const(seed);
  for (int i = 0; i < doublings; ++i) {
    a.let().instance(text).native(kConcatStrStr).params({inst(text), inst(text)});
  }
}

// `body`, then a jump back to it.
void forever(BytecodeAssembler& a, const Code& body) {
  // The loop has no exit of its own, so only an error raised while it runs can end it. Code
  // emitted after this call is not reached, which is why any setup must come before it.
  const BytecodeAssembler::Label top = a.label();
  a.bind(top);
  body(a);
  a.jump(top);
}

// `body` run `times` times, counted in the Int property `count`.
void repeat(BytecodeAssembler& a, ObjRef count, std::int32_t times, const Code& body) {
  // Does not reset `count`, so the number of rounds is right only if the property starts at 0, and
  // a second repeat on the same property would run no rounds. With `times` 3 the body runs for
  // counts 0, 1 and 2, then 3 < 3 fails and control jumps to `done`.
  const BytecodeAssembler::Label top = a.label();
  const BytecodeAssembler::Label done = a.label();
  a.bind(top);
  a.jump_if_not(done).native(kLessIntInt).params(
      {inst(count), [=](BytecodeAssembler& b) { b.int_const(times); }});
  body(a);
  a.let().instance(count).native(kAddIntInt).params(
      {inst(count), [](BytecodeAssembler& b) { b.int_one(); }});
  a.jump(top);
  a.bind(done);
}

// Array[Array.Length]
void next_element(BytecodeAssembler& a, ObjRef array) {
  // The index expression comes before the array it indexes, so the array is named twice: once for
  // its length, once as the target. Assigning to this element appends: with 5 elements it writes
  // index 5 and the length becomes 6.
  a.dyn_array_element().dyn_array_length().instance(array).instance(array);
}

// The case's PostBeginPlay body: whatever comes before its loop, then the
// loop. Properties and functions the body needs are added to `cls`.
void write_case(WorldKit& kit, const MemoryHostileParts& p, ObjRef cls, std::string_view map,
                BytecodeAssembler& a) {
  // Adds to `cls` at the moment a branch calls it, so a class gets only the properties its own
  // case uses.
  const auto prop = [&](std::string name, PropertyType type, ObjRef ref = 0) {
    return kit.add_property(cls, kit_field(std::move(name), type, ref));
  };
  // The inner property describes the element and repeats the array's name; `ref` goes to the
  // element, which is where a struct type is needed.
  const auto array_of = [&](std::string name, PropertyType type, ObjRef ref = 0) {
    return kit.add_property(
        cls, {.name = name, .type = T::Array, .inner = {kit_field(name, type, ref)}});
  };
  if (map == "HostileTextArray") {
    const ObjRef text = prop("Text", T::Str);
    const ObjRef texts = array_of("Texts", T::Str);
    make_text(a, text, "x", kHalfMebibyteDoublings);
    // Each element stays within the limit on one text while the array as a whole gains 512 KiB a
    // round, so 2048 rounds add up to a gibibyte of text.
    forever(a, [=](BytecodeAssembler& b) {
      b.let();
      next_element(b, texts);
      b.instance(text);
    });
  } else if (map == "HostileStructTexts") {
    const ObjRef text = prop("Text", T::Str);
    const ObjRef pairs = array_of("Pairs", T::Struct, p.pair);
    make_text(a, text, "x", kHalfMebibyteDoublings);
    forever(a, [=](BytecodeAssembler& b) {
      // Pairs[Pairs.Length].A = Text; Pairs[Pairs.Length - 1].B = Text
      b.let().struct_member(p.pair_a);
      next_element(b, pairs);
      b.instance(text);
      // The first assignment has already lengthened the array, so the same element now sits at
      // Length - 1. With 3 pairs, A is written at index 3, the length becomes 4, and B goes to 4 -
      // 1 = 3. Using Length again would append a second, half-filled pair.
      b.let().struct_member(p.pair_b).dyn_array_element();
      b.native(kSubtractIntInt).params(
          {[=](BytecodeAssembler& c) { c.dyn_array_length().instance(pairs); },
           [](BytecodeAssembler& c) { c.int_one(); }});
      b.instance(pairs).instance(text);
    });
  } else if (map == "HostileObjectTexts") {
    const ObjRef text = prop("Text", T::Str);
    const ObjRef holder = prop("Holder", T::Object, p.holder);
    make_text(a, text, "x", kMebibyteDoublings);
    forever(a, [=](BytecodeAssembler& b) {
      // Holder is overwritten each round, so the script itself keeps a reference to the newest
      // object only. The four assignments below give every object 4 MiB of text.
      b.let().instance(holder).new_().nothing().nothing().nothing().object_const(p.holder);
      for (const ObjRef member : p.holder_texts) {
        b.let().context(inst(holder), kContextSkip, kContextSize, inst(member)).instance(text);
      }
    });
  } else if (map == "HostileWideStruct") {
    const ObjRef wide = prop("Wide", T::Struct, p.wide);
    const ObjRef wides = array_of("Wides", T::Struct, p.wide);
    // Wides[0] = Wide, so that new elements copy its shape.
    a.let().dyn_array_element().int_zero().instance(wides).instance(wide);
    forever(a, [=](BytecodeAssembler& b) {
      // Later rounds set the length it already has, so the growth has to come from a single
      // assignment and not from the number of rounds.
      b.let().dyn_array_length().instance(wides).int_const(kHugeLength);
    });
  } else if (map == "HostileLocalize") {
    const ObjRef text = prop("Text", T::Str);
    a.let().instance(text).string_const("x");
    forever(a, [=](BytecodeAssembler& b) {
      // The text is all three arguments as well as the target. If the answer contains its
      // arguments, the length at least triples each round, which is why a single "x" is enough to
      // start from.
      b.let().instance(text).virtual_call("Localize").params({inst(text), inst(text), inst(text)});
    });
  } else if (map == "HostileNames") {
    const ObjRef text = prop("Text", T::Str);
    make_text(a, text, "x", kNameTextDoublings);
    forever(a, [=](BytecodeAssembler& b) {
      // One more character each round makes every name differ from the one before: the first is
      // 65537 bytes long, the next 65538.
      b.let().instance(text).native(kConcatStrStr).params(
          {inst(text), [](BytecodeAssembler& c) { c.string_const("x"); }});
      b.new_().nothing().instance(text).nothing().object_const(p.plain);
    });
  } else if (map == "HostilePropertyText") {
    const ObjRef text = prop("Text", T::Str);
    // The reference is dropped because SetPropertyText finds the array by name; the "Wides" in the
    // call below must stay the same as this one.
    array_of("Wides", T::Struct, p.wide);
    // A few bytes of text stand for a whole struct here: 32768 empty structs of 4000 Ints come to
    // 131072000 Ints from under 100 KB.
    make_text(a, text, "(),", kStructListDoublings);
    forever(a, [=](BytecodeAssembler& b) {
      b.virtual_call("SetPropertyText")
          .params({[](BytecodeAssembler& c) { c.string_const("Wides"); }, inst(text)});
    });
  } else if (map == "HostileLogLines") {
    const ObjRef text = prop("Text", T::Str);
    const ObjRef count = prop("Count", T::Int);
    make_text(a, text, "x", kMebibyteDoublings);
    repeat(a, count, kLogLineCount, [=](BytecodeAssembler& b) { b.native(kLog).params({inst(text)}); });
    // Ends the call once the logging is done. The text is already as long as a join may make, so
    // the first doubling here asks for 2 MiB and goes over that limit.
    forever(a, [=](BytecodeAssembler& b) {
      b.let().instance(text).native(kConcatStrStr).params({inst(text), inst(text)});
    });
  } else if (map == "HostileDestroyed") {
    const ObjRef text = prop("Text", T::Str);
    const ObjRef carrier = prop("Carrier", T::Object, p.carrier);
    make_text(a, text, "x", kMebibyteDoublings);
    forever(a, [=](BytecodeAssembler& b) {
      b.let().instance(carrier).virtual_call("Spawn").params(
          {[=](BytecodeAssembler& c) { c.object_const(p.carrier); }});
      // The text has to be stored before Destroy, so that each destroyed actor carries a mebibyte
      // with it.
      b.let().context(inst(carrier), kContextSkip, kContextSize, inst(p.carrier_text)).instance(text);
      // Calls Destroy through Carrier, so it acts on the spawned actor and not on the one running
      // this loop.
      b.context(inst(carrier), kContextSkip, kContextSize,
                [](BytecodeAssembler& c) { c.virtual_call("Destroy").params({}); });
    });
  } else if (map == "HostileFrames") {
    const ObjRef deep = kit.add_function(cls, {.name = "Deep"});
    // Added to the function and not to `cls`, so every call of Deep needs its own 60000 Ints. Deep
    // calls itself with no stopping condition; a hundred nested calls would hold about 240 MB.
    kit.add_property(deep, {.name = "Big", .type = T::Int, .array_dim = kLargeStaticArray});
    BytecodeAssembler body = kit.assembler();
    body.virtual_call("Deep").params({});
    body.return_nothing();
    kit.engine.set_script(deep, body.finish());
    forever(a, [](BytecodeAssembler& b) { b.virtual_call("Deep").params({}); });
  } else if (map == "HostileRows") {
    const ObjRef count = prop("Count", T::Int);
    // Nest calls itself from inside its own actor loop, so every outer loop is still open when the
    // next one starts, and its rows pile up with the depth.
    const ObjRef nest = kit.add_function(cls, {.name = "Nest"});
    const ObjRef each = kit.add_property(nest, kit_field("Each", T::Object, kit.actor));
    BytecodeAssembler body = kit.assembler();
    const BytecodeAssembler::Label end = body.label();
    body.iterator(
        [=](BytecodeAssembler& b) {
          b.final_call(p.all_actors).object_const(kit.actor).local(each).end_parms();
        },
        end);
    body.virtual_call("Nest").params({});
    body.iterator_next();
    body.iterator_pop();
    body.bind(end);
    body.return_nothing();
    kit.engine.set_script(nest, body.finish());
    const ObjRef thing = kit.class_ref("Thing");
    // The actors must all exist before the first call of Nest, since the recursion leaves no
    // chance to spawn more and each loop's size depends on them.
    repeat(a, count, kRowActors, [=](BytecodeAssembler& b) {
      b.virtual_call("Spawn").params({[=](BytecodeAssembler& c) { c.object_const(thing); }});
    });
    forever(a, [](BytecodeAssembler& b) { b.virtual_call("Nest").params({}); });
  } else if (map == "HostileMusic") {
    const ObjRef text = prop("Text", T::Str);
    make_text(a, text, "x", kMebibyteDoublings);
    forever(a, [=](BytecodeAssembler& b) {
      b.virtual_call("PlayMusic").params({inst(text), [](BytecodeAssembler& c) { c.float_const(0.0f); }});
    });
  } else if (map == "HostileWideActors") {
    forever(a, [=](BytecodeAssembler& b) {
      b.virtual_call("Spawn").params({[=](BytecodeAssembler& c) { c.object_const(p.wide_actor); }});
    });
  } else if (map == "HostileWideObjects") {
    forever(a, [=](BytecodeAssembler& b) {
      b.new_().nothing().nothing().nothing().object_const(p.wide_holder);
    });
  }
}

}  // namespace

const std::vector<HostileCase>& memory_hostile_cases() { return kMemoryHostileCases; }

// Meant to run once per kit, before the cases' classes, because their bodies embed the references
// collected here. AllActors keeps its reference since it is called by final_call; the other
// natives are called by name, so theirs are not kept.
MemoryHostileParts add_memory_hostile_parts(WorldKit& kit) {
  MemoryHostileParts p;
  add_native(kit.core.writer, kit.core.object,
             {"Localize", 0, 0, {param("SectionName", T::Str), param("KeyName", T::Str),
                                 param("PackageName", T::Str)}, ret(T::Str)});
  add_native(kit.core.writer, kit.core.object,
             {"SetPropertyText", 0, 0, {param("PropName", T::Str), param("PropValue", T::Str)},
              std::nullopt});
  p.all_actors = kit.engine.add_function(
      kit.actor, {.name = "AllActors",
                  .flags = func_flag::kNative,
                  .params = {param("BaseClass", T::Class, kit.object),
                             out_param("Actor", T::Object, kit.actor)}});
  kit.engine.add_function(kit.actor, {.name = "PlayMusic",
                                      .flags = func_flag::kNative,
                                      .params = {param("Song", T::Str), param("FadeInTime", T::Float)},
                                      .return_type = ret(T::Int)});
  p.plain = kit.add_class({.name = "HostileMemoryPlain", .super = kit.object});
  p.holder = kit.add_class({.name = "HostileHolder", .super = kit.object});
  for (int i = 0; i < 4; ++i) {
    // Makes Text0 to Text3; the loop's bound has to stay equal to the size of holder_texts.
    p.holder_texts[i] = kit.add_property(p.holder, kit_field("Text" + std::to_string(i), T::Str));
  }
  p.wide_holder = kit.add_class({.name = "HostileWideHolder", .super = kit.object});
  kit.add_property(p.wide_holder, {.name = "Slots", .type = T::Int, .array_dim = kLargeStaticArray});
  p.wide_actor = kit.add_class({.name = "HostileWideActor"});
  kit.add_property(p.wide_actor, {.name = "Slots", .type = T::Int, .array_dim = kLargeStaticArray});
  p.carrier = kit.add_class({.name = "HostileCarrier"});
  p.carrier_text = kit.add_property(p.carrier, kit_field("Text", T::Str));
  // The 4000 members are one Int property with that array size. The struct is declared inside the
  // carrier class, but other classes use it through its reference.
  p.wide = kit.add_struct(p.carrier, {.name = "HostileWide",
                                      .properties = {{.name = "M",
                                                      .type = T::Int,
                                                      .array_dim = kWideStructMembers}}});
  // The members are added one by one because struct_member needs a reference to each.
  p.pair = kit.add_struct(p.carrier, {.name = "HostilePair"});
  p.pair_a = kit.add_property(p.pair, kit_field("A", T::Str));
  p.pair_b = kit.add_property(p.pair, kit_field("B", T::Str));
  return p;
}

void add_memory_hostile_case(WorldKit& kit, const MemoryHostileParts& parts, ObjRef cls,
                             std::string_view map) {
  BytecodeAssembler a = kit.assembler();
  write_case(kit, parts, cls, map, a);
  // Not reached after an endless loop. A map that matches no branch in write_case gets this return
  // alone, so its PostBeginPlay would end without an error.
  a.return_nothing();
  kit.add_function(cls, {.name = "PostBeginPlay", .script = a.finish()});
}

}  // namespace qv7::testing
