/*
 * Builds a package around the class Walker, whose states log their progress, and gives tests a
 * running Vm over it. walk_package assembles the states with the small bytecode helpers above it.
 * The StateRuntime constructor writes that package to a folder beside the state library, opens the
 * folder as a set, indexes it and moves the database into the Vm, and each of these steps needs
 * the one before. The lookup methods turn text names into entries and values; a missing class,
 * state or property is recorded as a test failure and answered with a fallback.
 */
#include "state_fixture.h"

#include "script/objects.h"
#include "support/bytecode_assembler.h"
#include "support/script_library.h"
#include "support/script_package.h"
#include "support/state_library.h"

namespace qv7::script::test {
namespace {

using package::ObjRef;
using testing::BytecodeAssembler;
using testing::ScriptPackageWriter;
using A = BytecodeAssembler;
using T = testing::PropertyType;

// The writer captures the text by reference, so it has to run before this call returns.
void log_call(A& a, const std::string& text) {
  a.virtual_call("Log").params({[&](A& s) { s.string_const(text); }});
}
void sleep_call(A& a, float seconds) {
  a.virtual_call("Sleep").params({[&](A& s) { s.float_const(seconds); }});
}
// The target is given by name and not by ObjRef, so a state can jump to one that is added later,
// as Left does with Right. The package writer is needed only for the None passed as the second
// argument.
void goto_call(A& a, ScriptPackageWriter& w, std::string_view state) {
  a.virtual_call("GotoState").params({[&](A& s) { s.name_const(state); },
                                      [&](A& s) { s.name_const(w.none()); }});
}

// A state's code: each label, then its statements, then a Stop; the label
// table last.
struct CodeSection {
  std::string label;
  // Writes the statements only; state_code adds the closing Stop.
  std::function<void(A&)> body;
};
testing::AssembledScript state_code(ScriptPackageWriter& w,
                                    const std::vector<CodeSection>& sections) {
  A a = w.assembler();
  std::vector<A::LabelEntry> labels;
  for (const CodeSection& section : sections) {
    const A::Label at = a.label();
    // Binding before the body is written makes the label mark the section's first statement.
    a.bind(at);
    labels.push_back({w.name(section.label), at});
    section.body(a);
    // Without the Stop, a section would run on into the next one, such as Idle's Begin into Nap.
    a.stop();
  }
  // By now each label in the table has been bound to its position.
  a.label_table(labels, w.none());
  return a.finish();
}

// Ends the script with an empty return, so even a writer that emits nothing gives a complete
// function. Functions that return a value, such as Ping, assemble their own script instead.
testing::AssembledScript body(ScriptPackageWriter& w, const std::function<void(A&)>& write) {
  A a = w.assembler();
  write(a);
  a.return_nothing();
  return a.finish();
}

// Records a wait that carries only a text and no duration, unlike a sleep. It replaces any wait
// the object already has; without an object it does nothing.
NativeResult start_anim_wait(Vm& vm, std::optional<ObjId> self, std::span<Value>) {
  if (self) vm.latent_waits.insert_or_assign(*self, LatentWait{LatentWait::Other{"anim"}});
  return Value();
}

}  // namespace

testing::BuiltPackage walk_package() {
  ScriptPackageWriter w;
  const ObjRef walker = w.add_class({.name = "Walker", .super = w.import_class("Engine", "Actor")});
  // These two names keep what GetStateName answers inside Idle's EndState and Run's BeginState, so
  // a test can see which state is current during each event.
  const ObjRef seen_leaving = w.add_property(walker, {.name = "SeenLeaving", .type = T::Name});
  const ObjRef seen_entering = w.add_property(walker, {.name = "SeenEntering", .type = T::Name});
  const ObjRef count = w.add_property(walker, {.name = "Count", .type = T::Int});
  testing::add_native(w, walker, {"FinishAnim", 0, 0, {}, std::nullopt});
  // The constructor registers a host function for FinishAnim but none for this native, which the
  // state Broken calls.
  testing::add_native(w, walker, {"Missing", 0, 0, {}, std::nullopt});
  // Returns 7 and logs, while Idle's Ping returns 8 and logs nothing, so both the result and the
  // log show which one ran.
  w.add_function(walker, {.name = "Ping",
                          .return_type = testing::ret(T::Int),
                          .script = [&] {
                            A a = w.assembler();
                            log_call(a, "Ping");
                            a.return_().int_const(7);
                            return a.finish();
                          }()});
  w.add_function(walker, {.name = "Quiet", .script = [&] {
                            A a = w.assembler();
                            a.return_().nothing();
                            return a.finish();
                          }()});

  // Two states of one class carry the auto flag, so picking the starting state has to settle a
  // tie.
  w.add_state(walker, {.name = "Home", .auto_state = true});
  w.add_state(walker, {.name = "Away", .auto_state = true});

  const ObjRef idle = w.add_state(
      walker, {.name = "Idle",
               .script = state_code(w, {{"Begin",
                                         [&](A& a) {
                                           log_call(a, "Idle.Begin");
                                           sleep_call(a, 1.0f);
                                           log_call(a, "Idle.Woke");
                                         }},
                                        {"Nap",
                                         [&](A& a) {
                                           // A sleep of zero seconds is the edge case here; the
                                           // log line after it shows when the code goes on.
                                           sleep_call(a, 0.0f);
                                           log_call(a, "Idle.Napped");
                                         }},
                                        {"Wait", [&](A& a) {
                                           a.virtual_call("FinishAnim").end_parms();
                                           log_call(a, "Idle.Done");
                                         }}})});
  w.add_function(idle, {.name = "BeginState",
                        .script = body(w, [&](A& a) { log_call(a, "Idle.BeginState"); })});
  w.add_function(idle, {.name = "EndState", .script = body(w, [&](A& a) {
                          log_call(a, "Idle.EndState");
                          a.let().instance(seen_leaving).virtual_call("GetStateName").end_parms();
                        })});
  w.add_function(idle, {.name = "Ping",
                        .return_type = testing::ret(T::Int),
                        .script = [&] {
                          A a = w.assembler();
                          a.return_().int_const(8);
                          return a.finish();
                        }()});

  const ObjRef run = w.add_state(
      walker, {.name = "Run",
               .script = state_code(w, {{"Begin", [&](A& a) { log_call(a, "Run.Begin"); }}})});
  w.add_function(run, {.name = "BeginState", .script = body(w, [&](A& a) {
                         a.let().instance(seen_entering).virtual_call("GetStateName").end_parms();
                         log_call(a, "Run.BeginState");
                       })});
  w.add_function(run, {.name = "EndState", .script = body(w, [](A&) {})});

  // Has events but no state code. One event holds a single empty statement, the other just its
  // return.
  const ObjRef still = w.add_state(walker, {.name = "Still"});
  w.add_function(still, {.name = "BeginState", .script = body(w, [](A& a) { a.nothing(); })});
  w.add_function(still, {.name = "EndState", .script = body(w, [](A&) {})});

  const ObjRef parent = w.add_state(
      walker, {.name = "Parent",
               .script = state_code(w, {{"Begin", [&](A& a) { log_call(a, "Parent.Begin"); }},
                                        {"Patrol", [&](A& a) { log_call(a, "Parent.Patrol"); }}})});
  // Redefines Begin but not Patrol, so the logged text shows whether a label came from Child or
  // had to be found in Parent.
  w.add_state(walker,
              {.name = "Child",
               .super = parent,
               .script = state_code(w, {{"Begin", [&](A& a) { log_call(a, "Child.Begin"); }}})});

  const ObjRef broken = w.add_state(
      walker, {.name = "Broken", .script = state_code(w, {{"Begin", [&](A& a) {
                                                             a.virtual_call("Missing").end_parms();
                                                           }}})});
  // Both events fail in the same way as the state code, so entering, running and leaving Broken
  // each reach the call to Missing.
  for (const char* event : {"BeginState", "EndState"}) {
    w.add_function(broken, {.name = event, .script = body(w, [&](A& a) {
                              a.virtual_call("Missing").end_parms();
                            })});
  }

  constexpr std::uint16_t kAddIntInt = 146;
  // Left and Right send the object back and forth for ever: 0.1 s of sleep here and 0.05 s in
  // Right make a round of 0.15 s.
  const ObjRef left = w.add_state(walker, {.name = "Left", .script = state_code(w, {{"Begin", [&](A& a) {
                                                                        sleep_call(a, 0.1f);
                                                                        goto_call(a, w, "Right");
                                                                      }}})});
  // Only Left has this event, so Count goes up by one for each full round, not for each change of
  // state.
  w.add_function(left, {.name = "BeginState", .script = body(w, [&](A& a) {
                          a.let().instance(count).native(kAddIntInt).params(
                              {[&](A& s) { s.instance(count); }, [](A& s) { s.int_one(); }});
                        })});
  w.add_state(walker, {.name = "Right", .script = state_code(w, {{"Begin", [&](A& a) {
                                                     sleep_call(a, 0.05f);
                                                     goto_call(a, w, "Left");
                                                   }}})});

  // Deep1 .. Deep33, each extending the one before; only Deep1 has code.
  ObjRef deeper = w.add_state(
      walker, {.name = "Deep1", .script = state_code(w, {{"Deep", [](A&) {}}})});
  // Deep33 ends up 32 super links away from Deep1, the only one with the label Deep, so finding
  // that label from the far end means walking the whole chain.
  for (int i = 2; i <= 33; ++i) {
    deeper = w.add_state(walker, {.name = "Deep" + std::to_string(i), .super = deeper});
  }
  return w.build();
}

// Gives the line as the script log is expected to hold it: "Ping" becomes "ScriptLog: Ping".
std::string logged(const std::string& text) { return "ScriptLog: " + text; }

StateRuntime::StateRuntime() {
  testing::write_state_library(folder_.game());
  // Has to be on disk before the folder is opened as a set below.
  folder_->package("System/Walk.u", walk_package().bytes);
  auto opened = package::package_set_open(folder_.root(), std::nullopt);
  // The set lives in a member, so it is still there after the constructor for the database built
  // on it.
  set_.emplace(std::move(opened).value());
  ClassDb db(*set_);
  index_all_exports(db);
  vm_ = std::make_unique<Vm>(vm_new(std::move(db)));
  register_native(*vm_, "Walker.FinishAnim", &start_anim_wait);
}

// The fallback 0 can also be the index of a real entry, so the recorded failure is the only sign
// of a missing class.
EntryIndex StateRuntime::cls(std::string_view class_name) {
  const std::optional<EntryIndex> found = vm_->db.find_class_by_name(class_name);
  if (!found) ADD_FAILURE() << "no class " << class_name;
  return found.value_or(0);
}

EntryIndex StateRuntime::state(std::string_view state_name) {
  const ClassDbEntry& walker = vm_->db.entry(cls("Walker"));
  const auto found = walker.states.find(name(state_name));
  if (found == walker.states.end()) {
    ADD_FAILURE() << "no state " << state_name;
    return 0;
  }
  return found->second;
}

ObjId StateRuntime::walker(std::string_view object_name) { return object_of("Walker", object_name); }

// Makes a new object on each call; it does not look up an existing one by name.
ObjId StateRuntime::object_of(std::string_view class_name, std::string_view object_name) {
  return new_object(vm_->db, cls(class_name), name(object_name));
}

// For an array property this is the first element. The object must exist, since at() throws on an
// unknown id, and must have a class entry.
const Value& StateRuntime::property(ObjId object, std::string_view property_name) {
  const ScriptObject& record = vm_->db.objects.at(object);
  const PropertyRecord* p = vm_->db.entry_property(*record.class_entry, name(property_name));
  if (!p) {
    ADD_FAILURE() << "no property " << property_name;
    // Static, so the returned reference stays valid after the call.
    static const Value kNone;
    return kNone;
  }
  return record.live_values()->at(p->slot);
}

std::optional<EntryIndex> StateRuntime::state_of(ObjId object) {
  return vm_->db.objects.at(object).state;
}

std::vector<std::string> StateRuntime::log_since(std::size_t from) const {
  // Covers a start at or past the end, where the iterator sum below would leave the log. With five
  // lines and from = 3, the last two are returned as copies.
  const std::vector<std::string>& log = vm_->script_log;
  if (from >= log.size()) return {};
  return {log.begin() + static_cast<std::ptrdiff_t>(from), log.end()};
}

}  // namespace qv7::script::test
