#pragma once
// A runtime over the state library (support/state_library.h) and a package
// "Walk" whose class Walker (a subclass of Actor) has states with BeginState
// and EndState handlers and state code that logs, sleeps and waits. Each
// test writes only what it needs to check; the package is shared.
//
// Walker:
//   properties SeenLeaving, SeenEntering (Name), Count (Int)
//   native FinishAnim (registered by the fixture: starts an "anim" wait)
//   native Missing (never registered: calling it fails)
//   Ping() returns 7 after logging "Ping"; Quiet() does nothing
//   state Home (auto), state Away (auto)
//   state Idle:   BeginState logs "Idle.BeginState"; EndState logs
//                 "Idle.EndState" and sets SeenLeaving = GetStateName();
//                 Ping() returns 8.
//                 Begin: Log("Idle.Begin"); Sleep(1.0); Log("Idle.Woke")
//                 Nap:   Sleep(0); Log("Idle.Napped")
//                 Wait:  FinishAnim(); Log("Idle.Done")
//   state Run:    BeginState sets SeenEntering = GetStateName() and logs
//                 "Run.BeginState"; EndState is empty.
//                 Begin: Log("Run.Begin")
//   state Still:  empty BeginState and EndState, no code
//   state Parent: Begin: Log("Parent.Begin")  Patrol: Log("Parent.Patrol")
//   state Child extends Parent: Begin: Log("Child.Begin")
//   state Broken: BeginState and EndState call Missing(); Begin: Missing()
//   state Left:   BeginState: Count = Count + 1;
//                 Begin: Sleep(0.1); GotoState('Right')
//   state Right:  Begin: Sleep(0.05); GotoState('Left')
//   states Deep1 .. Deep33, each extending the one before; Deep1's code has
//                 the label Deep

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "package/set.h"
#include "script/class_db.h"
#include "script/class_loading.h"
#include "script/vm.h"
#include "support/script_package.h"
#include "support/temp_game_folder.h"

namespace qv7::script::test {

// The package "Walk" described above, written once per call.
testing::BuiltPackage walk_package();

// The log line Object.Log writes for `text`.
std::string logged(const std::string& text);

class StateRuntime {
 public:
  StateRuntime();

  Vm& vm() { return *vm_; }
  Name name(std::string_view text) { return vm_->db.intern_name(text); }
  EntryIndex cls(std::string_view class_name);
  EntryIndex state(std::string_view state_name);  // a state of Walker
  // A new live object of Walker (or another class) named `object_name`.
  ObjId walker(std::string_view object_name = "Walker0");
  ObjId object_of(std::string_view class_name, std::string_view object_name);

  // The value of one of the object's properties.
  const Value& property(ObjId object, std::string_view property_name);
  std::optional<EntryIndex> state_of(ObjId object);
  // Lines of the script log from `from` on.
  std::vector<std::string> log_since(std::size_t from) const;

 private:
  testing::TempGameFolder folder_;
  std::optional<package::PackageSet> set_;
  std::unique_ptr<Vm> vm_;
};

}  // namespace qv7::script::test
