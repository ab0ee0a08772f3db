/*
 * Exercises lookups keyed by text known at compile time: which texts count as fixed, the memo
 * tables that keep answers for them, and the name and property lookups of a class database. The
 * two memo types are driven on their own first, with hundreds of keys. The later tests go through
 * ClassDb and compare fixed texts with std::string ones, which have to reach the same name or
 * slot. Several lookups are repeated on purpose, so that a remembered answer, a miss included, is
 * checked as well as a fresh one.
 */
#include "script/fixed_names.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "class_db_fixture.h"
#include "script/class_db.h"
#include "script/class_loading.h"
#include "script/name_text.h"

namespace qv7::script::test {
namespace {

// At namespace scope the array has static storage, so its address stays good for the whole run.
constexpr char kArrayName[] = "FromAnArray";

TEST(NameText, OnlyConstantArraysAreFixed) {
  const std::string owned = "Owned";
  // This points at a literal too, yet is expected not to be fixed: the type handed over decides,
  // not where the characters live.
  const char* pointer = "Pointer";
  constexpr NameText kTable[] = {"First", "Second"};
  const struct {
    const char* what;
    NameText text;
    std::string_view expected;
    bool fixed;
  } cases[] = {
      {"a literal", "Location", "Location", true},
      {"a constexpr array", kArrayName, "FromAnArray", true},
      {"a table entry", kTable[1], "Second", true},
      {"a literal with a NUL inside ends there", "Cut\0Off", "Cut", true},
      {"a std::string", owned, "Owned", false},
      {"a string_view", std::string_view("View"), "View", false},
      {"a pointer", pointer, "Pointer", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.text.text(), c.expected) << c.what;
    EXPECT_EQ(c.text.fixed(), c.fixed) << c.what;
  }
}

// Many fixed texts: views of a pool at 60 addresses, 10 lengths each.
constexpr std::size_t kAddresses = 60;
constexpr std::size_t kLengths = 10;
// The furthest view starts at 59 and is 10 long, so it ends at 69, inside the 70 bytes. The bytes
// are all alike, so views of one length differ only by address.
constexpr char kPool[kAddresses + kLengths] = {};

TEST(FixedNameMemo, AnswersSurviveGrowthAndAreKeyedByAddressAndSize) {
  FixedNameMemo memo;
  constexpr std::size_t kTexts = kAddresses * kLengths;  // well past the first table's half
  // Each i gives its own pair of address and length: 125 is offset 5 with length 3, and 599 is
  // offset 59 with length 10.
  for (std::size_t i = 0; i < kTexts; ++i) {
    // The reference is written through before the next at(), so the test does not rely on it
    // outliving a growth of the table.
    FixedNameMemo::Answer& answer = memo.at(std::string_view(kPool + i % kAddresses, 1 + i / kAddresses));
    EXPECT_EQ(answer.name, FixedNameMemo::kNoName);
    answer.name = static_cast<std::uint32_t>(i);
  }
  EXPECT_EQ(memo.size(), kTexts);
  for (std::size_t i = 0; i < kTexts; ++i) {
    // Same address, other lengths, are other texts: each keeps its own answer.
    EXPECT_EQ(memo.at(std::string_view(kPool + i % kAddresses, 1 + i / kAddresses)).name, i) << i;
  }
  EXPECT_EQ(memo.size(), kTexts);
}

TEST(FixedNames, InternedOnceInTheFirstSpellingAndSharedWithOtherTexts) {
  GameDb game;
  ClassDb& db = game.open();
  const std::size_t before = db.names.size();
  const Name fresh = db.intern_name("FreshName");
  EXPECT_EQ(db.names.size(), before + 1);
  // C++ leaves open whether two equal literals share an address, so this must hold whether or not
  // the memo sees the same key.
  EXPECT_EQ(db.intern_name("FreshName"), fresh);
  EXPECT_EQ(db.intern_name(std::string("FRESHNAME")), fresh);
  EXPECT_EQ(db.find_name("freshname"), fresh);
  EXPECT_EQ(db.name_text(fresh), "FreshName");
  EXPECT_EQ(db.names.size(), before + 1);
}

TEST(FixedNames, AMissHoldsOnlyUntilTheTableGrows) {
  GameDb game;
  ClassDb& db = game.open();
  EXPECT_EQ(db.find_name("ComesLater"), std::nullopt);
  EXPECT_EQ(db.find_name("ComesLater"), std::nullopt);
  // Another text adds the name, as a package load would.
  const Name later = db.names.intern(std::string("comeslater"));
  // The name went straight into db.names, past ClassDb::intern_name, so the misses above must give
  // way because the table itself changed.
  EXPECT_EQ(db.find_name("ComesLater"), later);
  EXPECT_EQ(db.name_text(later), "comeslater");
  // A fixed find never adds.
  const std::size_t size = db.names.size();
  EXPECT_EQ(db.find_name("NeverAdded"), std::nullopt);
  EXPECT_EQ(db.names.size(), size);
}

TEST(FixedEntryMemo, AnswersSurviveGrowthAndAreKeyedByTextAndEntry) {
  FixedEntryMemo memo;
  // Texts of the pool at several addresses and lengths, each for a few entries.
  constexpr std::size_t kTexts = kAddresses * 3;
  constexpr EntryIndex kEntries = 4;
  const auto text = [](std::size_t i) { return std::string_view(kPool + i % kAddresses, 1 + i / kAddresses); };
  // Values are unique across both parts of the key: text 7 with entry 2 gives 30, and the last of
  // the 720 is 719.
  const auto value_of = [](std::size_t i, EntryIndex e) { return static_cast<std::uint32_t>(i * kEntries + e); };
  for (std::size_t i = 0; i < kTexts; ++i) {
    for (EntryIndex e = 0; e < kEntries; ++e) {
      EXPECT_EQ(memo.find(text(i), e), nullptr);
      memo.put(text(i), e, value_of(i, e), e % 2 == 0);
    }
  }
  EXPECT_EQ(memo.size(), kTexts * kEntries);
  for (std::size_t i = 0; i < kTexts; ++i) {
    for (EntryIndex e = 0; e < kEntries; ++e) {
      const FixedEntryMemo::Answer* kept = memo.find(text(i), e);
      // An ASSERT, because the pointer is dereferenced next.
      ASSERT_NE(kept, nullptr) << i << " " << e;
      EXPECT_EQ(kept->value, value_of(i, e));
      EXPECT_EQ(kept->flag, e % 2 == 0);
    }
  }
  EXPECT_EQ(memo.find(text(0), kEntries), nullptr);
  // Kept again, the answer is replaced, not added.
  memo.put(text(5), 1, 0xFFFFFFFFu, true);
  // Text 5 with entry 1 held 21 and a false flag, so both fields must change; a value with every
  // bit set is kept like any other.
  EXPECT_EQ(memo.find(text(5), 1)->value, 0xFFFFFFFFu);
  EXPECT_TRUE(memo.find(text(5), 1)->flag);
  EXPECT_EQ(memo.size(), kTexts * kEntries);
}

// Object, with its three properties, and Actor under it.
struct LibraryDb {
  GameDb game;
  ClassDb* db = nullptr;
  LibraryDb() {
    game.add_standard_library();
    db = &game.open();
    index_all_exports(*db);
  }
};

TEST(FixedSlots, FixedAndOtherTextsAgreeForEveryClass) {
  LibraryDb lib;
  ClassDb& db = *lib.db;
  const EntryIndex object = lib.game.cls("Object");
  const EntryIndex actor = lib.game.cls("Actor");
  for (int round = 0; round < 2; ++round) {  // the second answers from the memo
    for (const EntryIndex cls : {object, actor}) {
      for (const NameUse use : {NameUse::Find, NameUse::Intern}) {
        // The result of entry_property is dereferenced unchecked, so both classes must have this
        // property.
        EXPECT_EQ(db.entry_property_slot(cls, "Name", use), db.entry_property(cls, db.intern_name("Name"))->slot);
        EXPECT_EQ(db.entry_property_slot(cls, "Name", use), db.entry_property_slot(cls, std::string("NAME"), use));
      }
    }
    EXPECT_EQ(db.entry_property_slot(actor, "Location", NameUse::Find),
              db.entry_property(actor, db.intern_name("Location"))->slot);
    // Actor was just asked for the same text and has it; an answer kept without regard to the
    // class would show up here.
    EXPECT_EQ(db.entry_property_slot(object, "Location", NameUse::Find), ClassDb::kNoSlot);
  }
}

TEST(FixedSlots, AnswerKeptByALookThatOnlyLookedStillInterns) {
  LibraryDb lib;
  ClassDb& db = *lib.db;
  const EntryIndex actor = lib.game.cls("Actor");
  // One NameText serves all the calls, so they share address and size, which repeated literals
  // would not guarantee.
  constexpr NameText kMissing = "NoSuchMember";
  EXPECT_EQ(db.entry_property_slot(actor, kMissing, NameUse::Find), ClassDb::kNoSlot);
  EXPECT_EQ(db.entry_property_slot(actor, kMissing, NameUse::Find), ClassDb::kNoSlot);
  // Asks the name table directly, so the check cannot be answered by a remembered slot.
  EXPECT_FALSE(db.names.find("NoSuchMember").has_value());
  // The same text asked to intern: the miss is kept, but the name is added.
  EXPECT_EQ(db.entry_property_slot(actor, kMissing, NameUse::Intern), ClassDb::kNoSlot);
  EXPECT_TRUE(db.names.find("NoSuchMember").has_value());
  EXPECT_EQ(db.name_text(*db.names.find("nosuchmember")), "NoSuchMember");
}

}  // namespace
}  // namespace qv7::script::test
