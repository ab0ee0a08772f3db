// The error, native and profile reports at the end of a level run, over a
// kit world whose runtime tables the tests fill directly.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "run/profile_reports.h"
#include "script/objects.h"
#include "support/scoped_env.h"
#include "support/world_kit/world_kit.h"

namespace qv7::run {
namespace {

using namespace std::chrono_literals;
using testing::ScopedEnv;

// Runs a report against a string stream and hands back what it wrote, so a test can compare the
// whole text, spacing and line ends included. The report is any callable taking the stream; the
// lambdas in the tests use it to bind the report's other arguments.
template <class Report>
std::string printed(Report report) {
  std::ostringstream out;
  report(out);
  return out.str();
}

// A world whose class Door has three script functions.
class ProfileReports : public ::testing::Test {
 protected:
  ProfileReports() : world_(build()) {}

  // Static because it runs in the constructor's initializer list, before any member exists. The
  // order Open, Close, Lock matters: it fixes the entry order that the runtime profile test
  // expects for rows with equal figures.
  static testing::KitWorld build() {
    testing::WorldKit kit;
    const testing::ObjRef door = kit.add_class({.name = "Door"});
    for (const char* name : {"Open", "Close", "Lock"}) kit.add_function(door, {.name = name});
    return kit.build();
  }

  script::Vm& vm() { return world_.vm(); }

  // Walks the whole entry table for a function with this full name, such as "Door.Open". A miss is
  // recorded with ADD_FAILURE, since the fatal ASSERT macros need a function returning void. The
  // test then runs on with entry 0, so later mismatches in the same test may only follow from the
  // missing name.
  script::EntryIndex function(std::string_view full_name) {
    for (script::EntryIndex i = 0; i < vm().db.entry_count(); ++i) {
      if (vm().db.entry(i).kind == script::EntryKind::Function &&
          script::function_full_name(vm().db, i) == full_name) {
        return i;
      }
    }
    ADD_FAILURE() << "no function " << full_name;
    return 0;
  }

  // GoogleTest makes a new fixture object for each test, so tables filled by one test are not seen
  // by the next. Within a test they stay filled until cleared.
  testing::KitWorld world_;
};

TEST(ScriptErrorReport, KindsCountedByTheTextAfterTheFirstSpace) {
  const std::vector<std::string> lines = {
      "Door0 Accessed None 'Target'", "Door1 Accessed None 'Target'", "Infinite loop",
      "Lift0 b", "Lift0 a", "nospace", "Lift1 a", "Lift2 "};
  // Rows go by count downwards, then by text: b comes before a in the input but after it here. A
  // line without a space is its own kind, and "Infinite loop" loses its first word like the
  // others.
  EXPECT_EQ(printed([&](std::ostream& out) { report_script_errors(lines, out); }),
            "8 script errors, 6 kinds:\n"
            "      2 Accessed None 'Target'\n"
            "      2 a\n"
            "      1 \n"  // the space ended the line: the empty kind
            "      1 b\n"
            "      1 loop\n"
            "      1 nospace\n");
  EXPECT_EQ(printed([](std::ostream& out) { report_script_errors({}, out); }),
            "0 script errors, 0 kinds:\n");
}

TEST(ScriptErrorReport, TwentyFiveRowsOfAllKinds) {
  std::vector<std::string> lines;
  // Each kind occurs once, so text order alone picks the rows. The two-digit padding makes that
  // order match the numbers: the 25 rows are kind00 to kind24, while the heading still counts all
  // 30.
  for (int kind = 0; kind < 30; ++kind) lines.push_back(fmt::format("X kind{:02}", kind));
  const std::string out =
      printed([&](std::ostream& o) { report_script_errors(lines, o); });
  EXPECT_EQ(out.substr(0, out.find('\n')), "30 script errors, 30 kinds:");
  EXPECT_NE(out.find("      1 kind24\n"), std::string::npos);
  EXPECT_EQ(out.find("kind25"), std::string::npos);
}

TEST_F(ProfileReports, UnimplementedNativesByCountThenName) {
  EXPECT_EQ(printed([&](std::ostream& out) { report_unimplemented_natives(vm(), out); }),
            "0 unimplemented natives hit:\n");
  // Three names share the count 3 to show the tie order. It compares bytes, so the capital in B.z
  // sorts before a.Y.
  vm().missing_natives = {{"b.X", 3}, {"a.Y", 3}, {"B.z", 3}, {"c.W", 12}, {"d.V", 1}};
  EXPECT_EQ(printed([&](std::ostream& out) { report_unimplemented_natives(vm(), out); }),
            "5 unimplemented natives hit:\n"
            "       12 c.W\n"
            "        3 B.z\n"
            "        3 a.Y\n"
            "        3 b.X\n"
            "        1 d.V\n");
  vm().missing_natives.clear();
  // Equal counts leave the choice to the padded names: 40 rows run from N.f00 to N.f39, and the
  // heading keeps the full 45.
  for (int i = 0; i < 45; ++i) vm().missing_natives[fmt::format("N.f{:02}", i)] = 1;
  const std::string out = printed([&](std::ostream& o) { report_unimplemented_natives(vm(), o); });
  EXPECT_EQ(out.substr(0, out.find('\n')), "45 unimplemented natives hit:");
  EXPECT_NE(out.find(" N.f39\n"), std::string::npos);
  EXPECT_EQ(out.find("N.f40"), std::string::npos);
}

TEST_F(ProfileReports, RuntimeProfileRowsAndTheProfileSwitchAsRowCount) {
  const script::EntryIndex open = function("Door.Open");
  const script::EntryIndex close = function("Door.Close");
  const script::EntryIndex lock = function("Door.Lock");
  // Lock and Close tie on time and on statements but not on calls, and Lock is stored first. Close
  // still prints first, so neither the call count nor the order of filling settles a tie.
  vm().native_timings[lock] = {.calls = 4, .total = 1'500'000ns};
  vm().native_timings[open] = {.calls = 2, .total = 2s + 260'000ns};
  vm().native_timings[close] = {.calls = 1, .total = 1'500'000ns};
  vm().statement_counts[lock] = 7;
  vm().statement_counts[close] = 7;
  vm().statement_counts[open] = 90;

  // The tables are filled before this check, so the empty text comes from the profiling flag and
  // not from a lack of data.
  EXPECT_EQ(printed([&](std::ostream& out) { report_runtime_profile(vm(), out); }), "")
      << "profiling off: no report";
  vm().set_profiling(true);

  // Equal times and counts print in entry order, which is declaration order.
  const std::string natives =
      "time per native:\n"
      "      2000.3 ms         2 calls Door.Open\n"
      "         1.5 ms         1 calls Door.Close\n"
      "         1.5 ms         4 calls Door.Lock\n"
      "statements per function:\n";
  const std::string all_rows =
      "          90 Door.Open\n"
      "           7 Door.Close\n"
      "           7 Door.Lock\n";
  // The switch limits the statement rows only; the native rows are the same in every case. Unset,
  // empty and non-numeric values fall back to a default that has room for all three rows, "0"
  // leaves just the heading, and a leading plus is accepted.
  const struct {
    std::optional<std::string> value;
    std::string rows;
  } cases[] = {
      {std::nullopt, all_rows}, {"", all_rows},   {"letters", all_rows},
      {"0", ""},                {"+2", "          90 Door.Open\n           7 Door.Close\n"},
  };
  for (const auto& c : cases) {
    ScopedEnv rows(std::string(kProfileSwitch), c.value);
    EXPECT_EQ(printed([&](std::ostream& out) { report_runtime_profile(vm(), out); }),
              natives + c.rows)
        << c.value.value_or("<unset>");
  }
}

TEST_F(ProfileReports, RuntimeProfileCapsNativeRows) {
  vm().set_profiling(true);
  for (script::EntryIndex i = 0; i < 20; ++i) vm().native_timings[i] = {.calls = 1, .total = 1ms};
  const std::string out = printed([&](std::ostream& o) { report_runtime_profile(vm(), o); });
  const std::string natives = out.substr(0, out.find("statements per function:"));
  // One heading line plus the 15 rows kept of 20. The text is cut at the second heading first, so
  // statement lines are not counted.
  EXPECT_EQ(std::count(natives.begin(), natives.end(), '\n'), 1 + 15);
}

TEST_F(ProfileReports, TickProfileOnlyWithItsSwitch) {
  world::World& world = world_.world();
  const script::EntryIndex door = world_.cls("Door");
  const script::EntryIndex actor = world_.cls("Actor");
  // The tables belong to the world, yet the report is given only the vm and reaches them through
  // it.
  world.class_profile[{"tick", door}] = {.count = 3, .total = 2'340'000ns};
  world.class_profile[{"physics", door}] = {.count = 5, .total = 2'340'000ns};
  world.class_profile[{"physics", actor}] = {.count = 1234567, .total = 12s};
  world.tick_profile["tick"] = 2'340'000ns;
  world.tick_profile["physics"] = 12'002'340'000ns;

  {
    // The inner block ends this override before the next one sets the same variable, so the two do
    // not overlap.
    ScopedEnv off(std::string(kTickProfileSwitch), std::nullopt);
    EXPECT_EQ(printed([&](std::ostream& out) { report_tick_profile(vm(), out); }), "");
  }
  // An empty value is enough to turn the report on; only the unset variable keeps it silent.
  ScopedEnv on(std::string(kTickProfileSwitch), "");
  EXPECT_EQ(printed([&](std::ostream& out) { report_tick_profile(vm(), out); }),
            "time per phase and class (top 25):\n"
            "    12000.0 ms 1234567 calls physics: Actor\n"
            "        2.3 ms       5 calls physics: Door\n"
            "        2.3 ms       3 calls tick: Door\n"
            "time per tick phase:\n"
            "     12002.3 ms physics\n"
            "         2.3 ms tick\n");

  world.class_profile.clear();
  world.tick_profile.clear();
  // Time and count are equal throughout, so the phase name decides and the cap of 25 keeps p00 to
  // p24. With the phase table cleared, its heading still prints and ends the text.
  for (int phase = 0; phase < 30; ++phase) {
    world.class_profile[{fmt::format("p{:02}", phase), door}] = {.count = 1, .total = 1ms};
  }
  const std::string out = printed([&](std::ostream& o) { report_tick_profile(vm(), o); });
  EXPECT_NE(out.find("calls p24: Door\n"), std::string::npos);
  EXPECT_EQ(out.find("p25"), std::string::npos);
  EXPECT_TRUE(out.ends_with("time per tick phase:\n"));
}

TEST_F(ProfileReports, LogLinesAlphabeticalWithStateLinesFirst) {
  // Ten lines with zeta and alpha twice make eight distinct ones. Unlike the error report, rows
  // here go by text and not by count, which puts zeta last despite its two occurrences.
  vm().script_log = {"zeta", "state: Door0 Open", "alpha", "zeta", "beta",
                     "state: Door0 Closed", "gamma", "delta", "alpha", "epsilon"};
  const std::string header = "10 log lines (8 distinct); first ones:\n";
  const std::string state_lines = "  state: Door0 Open\n  state: Door0 Closed\n";
  const std::string five =
      "      2 alpha\n"
      "      1 beta\n"
      "      1 delta\n"
      "      1 epsilon\n"
      "      1 gamma\n";
  const std::string eight = five +
                            "      1 state: Door0 Closed\n"
                            "      1 state: Door0 Open\n"
                            "      2 zeta\n";
  // With tracing on, the state lines print first in log order, and the row limit does not touch
  // them: "+0" drops every counted row but keeps both. They also remain among the counted rows, as
  // the eight-row cases show. A negative limit acts like an unset one.
  const struct {
    bool trace_states;
    std::optional<std::string> rows;
    std::string expected;
  } cases[] = {
      {false, "5", header + five},
      {true, "5", header + state_lines + five},
      {true, "+0", header + state_lines},
      {false, std::nullopt, header + eight},
      {false, "-3", header + eight},
  };
  for (const auto& c : cases) {
    // Set anew for each case because all cases share one vm.
    vm().trace_states = c.trace_states;
    ScopedEnv rows(std::string(kLogLinesSwitch), c.rows);
    EXPECT_EQ(printed([&](std::ostream& out) { report_log_lines(vm(), out); }), c.expected)
        << c.rows.value_or("<unset>") << (c.trace_states ? " tracing" : "");
  }
  vm().script_log.clear();
  EXPECT_EQ(printed([&](std::ostream& out) { report_log_lines(vm(), out); }),
            "0 log lines (0 distinct); first ones:\n");
}

}  // namespace
}  // namespace qv7::run
