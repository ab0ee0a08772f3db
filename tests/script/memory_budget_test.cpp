#include "script/memory_budget.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "script/name_table.h"
#include "script/objects.h"
#include "script/value.h"
#include "test_vm.h"
#include "support/scoped_memory_budget.h"

namespace qv7::script {
namespace {

using testing::ScopedMemoryBudget;

// The records of a value and of everything inside it: what the count holds
// for it.
std::uint64_t recorded(const Value& v) {
  std::uint64_t bytes = v.charged_bytes();
  if (v.is(ValueTag::Array)) {
    for (const Value& e : v.as_array()) bytes += recorded(e);
  } else if (v.is(ValueTag::Struct)) {
    for (std::size_t i = 0; i < v.member_count(); ++i) {
      bytes += v.visit_member(i, [](const Value& m) { return recorded(m); });
    }
  }
  return bytes;
}

std::int64_t used_since(std::int64_t start) { return script_memory_used() - start; }

const std::string kLongText(100, 'x');

TEST(ScriptMemoryCount, EachValueRecordsItsOwnStorage) {
  const Value text = Value::of_str(kLongText);
  EXPECT_EQ(text.charged_bytes(), text.as_str().capacity() + 1);
  std::vector<Value> elements(7);
  elements.reserve(10);
  const Value array = Value::of_array(std::move(elements));
  EXPECT_EQ(array.charged_bytes(), 10 * sizeof(Value));
  const Value members = Value::of_struct({Value::of_str(kLongText), Value::of_int(1)});
  EXPECT_EQ(members.charged_bytes(), 2 * sizeof(Value));
  EXPECT_EQ(recorded(members), 2 * sizeof(Value) + kLongText.size() + 1);
  // No owned storage: nothing recorded.
  for (const Value& v : {Value(), Value::of_int(3), Value::vector(1, 2, 3),
                         Value::of_delegate(ObjId{1}, Name{2}), Value::none_object()}) {
    EXPECT_EQ(v.charged_bytes(), 0u);
  }
}

// Whatever is done to values, the count moves by exactly the records of the
// values made and kept, and comes back once they are gone: copies, moves,
// assignments of every kind over every kind, spills to the vector form,
// in-place growth brought up to date, assignments from a value's own
// member.
TEST(ScriptMemoryCount, NeverDriftsWhateverIsDoneToValues) {
  const std::int64_t start = script_memory_used();
  {
    const std::vector<Value> kinds = {
        Value(),
        Value::of_int(-7),
        Value::of_str(kLongText),
        Value::of_str("short"),
        Value::vector(1.0f, 2.0f, 3.0f),
        Value::of_struct({Value::of_int(1), Value::of_str(kLongText)}),
        Value::of_array({Value::of_int(5), Value::of_str(kLongText),
                         Value::of_array({Value::of_str(kLongText)})}),
    };
    std::vector<Value> kept;
    for (const Value& source : kinds) {
      for (const Value& target : kinds) {
        Value assigned = target;
        assigned = source;
        kept.push_back(assigned);
        Value moved = target;
        moved = Value(source);
        kept.push_back(std::move(moved));
        Value scalar_over = source;
        scalar_over.set_int(4);
        kept.push_back(std::move(scalar_over));
      }
    }
    Value inline_struct = Value::vector(1, 2, 3);
    inline_struct.set_member(1, Value::of_str(kLongText));  // spills
    kept.push_back(inline_struct);
    Value spilled = Value::rotator(1, 2, 3);
    spilled.members_mut()[0] = Value::of_array({Value::of_int(1)});
    kept.push_back(std::move(spilled));

    Value grown = Value::of_array({});
    for (int i = 0; i < 100; ++i) {
      grown.as_array_mut().push_back(Value::of_str(kLongText));
      if (i % 3 == 0) grown.recharge();  // stale in between
    }
    kept.push_back(grown);
    Value reserved = Value::of_str("a");
    reserved.reserve_text(5000);
    reserved.as_str_mut() += "bc";
    kept.push_back(std::move(reserved));

    Value nest = Value::of_array({Value::of_array({Value::of_str(kLongText)})});
    nest = nest.as_array()[0];  // from its own element
    kept.push_back(std::move(nest));

    std::uint64_t records = 0;
    for (const Value& v : kinds) records += recorded(v);
    for (const Value& v : kept) records += recorded(v);
    records += recorded(grown);
    records += recorded(inline_struct);
    // A plain std::vector of Values charges nothing of its own.
    EXPECT_EQ(static_cast<std::uint64_t>(used_since(start)), records);
  }
  EXPECT_EQ(script_memory_used(), start);
}

TEST(ScriptMemoryCount, ACopyChargesWhatCopyChargeForesees) {
  const Value cases[] = {
      Value::of_str(""),
      Value::of_str(kLongText),
      Value::of_array({}),
      Value::of_array({Value::of_str(kLongText), Value::vector(1, 2, 3),
                       Value::of_struct({Value::of_str("a"), Value::of_int(2)})}),
      Value::of_struct({Value::of_array({Value::of_str(kLongText)}), Value::of_int(2)}),
      Value::rotator(1, 2, 3),
  };
  for (const Value& v : cases) {
    const std::int64_t start = script_memory_used();
    const Value copy(v);
    EXPECT_EQ(static_cast<std::uint64_t>(used_since(start)), copy_charge(v));
  }
}

TEST(ScriptMemoryBudget, AChargePastItThrowsOnlyWhileArmedAndChangesNothing) {
  const Value big = Value::of_array(
      {Value::of_str(std::string(600, 'a')), Value::of_str(std::string(600, 'b'))});
  const Value text = Value::of_str(std::string(2000, 't'));
  const std::int64_t start = script_memory_used();
  const ScopedMemoryBudget budget(start + 1000);
  {
    const ScriptMemoryMode script_code(true);
    EXPECT_THROW({ Value copy(text); }, ScriptMemoryExhausted);
    EXPECT_EQ(script_memory_used(), start);
    // The second element passes it: the first one's copy is given back.
    EXPECT_THROW({ Value copy(big); }, ScriptMemoryExhausted);
    EXPECT_EQ(script_memory_used(), start);
    Value grown = Value::of_array({});
    const std::int64_t before_growth = script_memory_used();
    EXPECT_THROW(grown.reserve_elements(100), ScriptMemoryExhausted);
    EXPECT_EQ(grown.as_array().capacity(), 0u);
    EXPECT_EQ(script_memory_used(), before_growth);
    EXPECT_THROW(Value::of_str(std::string(5000, 's')), ScriptMemoryExhausted);
    EXPECT_EQ(script_memory_used(), before_growth);
  }
  // Outside script code the same copy is made and only counted.
  {
    const Value copy(text);
    EXPECT_TRUE(script_memory_exceeded());
    EXPECT_FALSE(script_memory_fits(0));
  }
  EXPECT_EQ(script_memory_used(), start);
  EXPECT_TRUE(script_memory_fits(1000));
  EXPECT_FALSE(script_memory_fits(1001));
}

TEST(ScriptMemoryBudget, ANativeThatPassedItFailsOnlyAnArmedCaller) {
  const std::int64_t start = script_memory_used();
  const ScopedMemoryBudget budget(start + 1000);
  const auto make_big = [] { return Value::of_str(std::string(5000, 'n')); };
  {
    const ScriptMemoryMode script_code(true);
    // The native itself runs disarmed: it makes its value, then the call
    // fails and the value is dropped.
    EXPECT_THROW(call_counting(make_big), ScriptMemoryExhausted);
    EXPECT_TRUE(script_memory_armed());
    EXPECT_EQ(script_memory_used(), start);
    EXPECT_EQ(call_counting([] { return Value::of_str("small"); }).as_str(), "small");
  }
  EXPECT_FALSE(script_memory_armed());
  EXPECT_EQ(call_counting(make_big).as_str().size(), 5000u);
  EXPECT_EQ(script_memory_used(), start);
}

// Names are never freed: each new text is charged for good, once per
// spelling; in script code one past the budget is refused before the
// table changes.
TEST(ScriptMemoryCount, NamesChargeEachNewSpellingOnce) {
  const std::int64_t start = script_memory_used();
  {
    NameTable names;
    const std::int64_t empty = script_memory_used();
    const Name long_name = names.intern(std::string(1000, 'n'));
    const std::int64_t one = script_memory_used() - empty;
    EXPECT_GT(one, 3000);
    EXPECT_EQ(names.intern(std::string(1000, 'n')), long_name);
    EXPECT_EQ(script_memory_used() - empty, one);
    names.intern(std::string(1000, 'N'));  // another spelling of the same name
    EXPECT_GT(script_memory_used() - empty, one);
    {
      const ScopedMemoryBudget budget(script_memory_used() + 100);
      const ScriptMemoryMode script_code(true);
      const std::size_t size = names.size();
      EXPECT_THROW(names.intern(std::string(1000, 'o')), ScriptMemoryExhausted);
      EXPECT_EQ(names.size(), size);
      EXPECT_FALSE(names.find(std::string(1000, 'o')));
    }
  }
  EXPECT_EQ(script_memory_used(), start);
}

// An object's value list is charged with the object; New past the budget
// makes nothing.
TEST(ScriptMemoryCount, ObjectValueListsAreChargedWithTheirObject) {
  ClassDb db = test_vm::empty_test_db();
  const EntryIndex wide = test_vm::add_test_entry(db, "Wide", EntryKind::Class);
  db.entries[wide].defaults.assign(1000, Value::of_int(0));
  const std::int64_t start = script_memory_used();
  const ObjId made = new_object(db, wide, Name{});
  EXPECT_EQ(used_since(start), static_cast<std::int64_t>(1000 * sizeof(Value)));
  const ScopedMemoryBudget budget(script_memory_used() + 1000);
  {
    const ScriptMemoryMode script_code(true);
    const std::size_t objects = db.objects.size();
    EXPECT_THROW(new_object(db, wide, Name{}), ScriptMemoryExhausted);
    EXPECT_EQ(db.objects.size(), objects);
  }
  db.objects.at(made).set_values(object_values::Unloadable{});
  EXPECT_EQ(script_memory_used(), start);
}

TEST(ScriptMemoryCharge, HoldsItsBytesUntilDestroyedAndMovesThemOver) {
  const std::int64_t start = script_memory_used();
  {
    ScriptMemoryCharge a;
    a.add(100);
    a.count(20);
    ScriptMemoryCharge b = std::move(a);
    EXPECT_EQ(b.bytes(), 120);
    EXPECT_EQ(a.bytes(), 0);  // NOLINT(bugprone-use-after-move)
    EXPECT_EQ(used_since(start), 120);
    ScriptMemoryCharge c;
    c.add(5);
    c = std::move(b);
    EXPECT_EQ(used_since(start), 120);
    c.settle(30);
    EXPECT_EQ(used_since(start), 30);
  }
  EXPECT_EQ(script_memory_used(), start);
}

}  // namespace
}  // namespace qv7::script
