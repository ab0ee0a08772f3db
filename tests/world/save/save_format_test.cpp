/*
 * Pins the byte layout of save files by checking serialise_save_game and parse_save_game against
 * hand-written bytes and against each other. Two golden byte strings are each paired with a
 * function that builds the same save in memory, and further tests alter a few bytes or fields of
 * one of them and parse or write the result. A change of layout therefore touches a golden, its
 * builder and the offsets and search patterns used below. The reader tolerates trailing bytes and
 * odd flag values but rejects damaged input, and the writer refuses values the reader would not
 * take back.
 */
#include "world/save/save_format.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/text.h"
#include "support/hex_bytes.h"
#include "world/save/saved_value_maker.h"

namespace qv7::world {
namespace {

using Bytes = std::vector<std::uint8_t>;

using testing::hex_bytes;

using save_test::sv;

// Map "M", clock 1.5, spawn counter 2, no player, no world info, one actor
// "A" of class "C" with Int 7, Str "x", an Object naming "A", state "S",
// Sleep 0.5, no objects.
const char* const kSmallGolden =
    "51 56 37 53 41 56 45 32 | 01 00 00 00 4D | 00 00 C0 3F | 02 00 00 00 | 00 00 00 00 |"
    "00 00 00 00 | 01 00 00 00 | 01 00 00 00 41 | 01 00 00 00 43 | 03 00 00 00 |"
    "02 07 00 00 00 | 06 01 00 00 00 78 | 07 01 01 00 00 00 41 | 01 01 00 00 00 53 | 00 |"
    "01 00 00 00 3F | 00 | 00 | 00 00 00 00";

// Has to match kSmallGolden field by field. What is left unset, such as the player name, the timer
// and the animation, relies on the struct defaults and appears in the bytes as a zero length, a
// zero count or a 0 flag.
SaveGame small_save() {
  SaveGame save;
  save.map_name = "M";
  save.clock = 1.5f;
  save.spawn_counter = 2;
  SavedActor actor;
  actor.name = "A";
  actor.class_name = "C";
  actor.values = {sv(std::int32_t{7}), sv(std::string("x")), sv(SavedObjectRef::actor("A"))};
  actor.state = "S";
  actor.sleep = 0.5f;
  save.actors.push_back(actor);
  return save;
}

// Every value tag and reference sub-tag, a state code, a timer, an
// animation and one saved object.
const char* const kFullGolden =
    "51 56 37 53 41 56 45 32 | 03 00 00 00 4D 61 70 | 00 00 00 40 | 02 01 00 00 |"
    "01 00 00 00 50 |"
    "02 00 00 00 | 00 | 01 FF |"                                  // world info: None, Byte 255
    "01 00 00 00 | 01 00 00 00 50 | 01 00 00 00 4B |"             // actor "P" of class "K"
    "06 00 00 00 | 03 01 | 04 00 00 80 BF | 05 01 00 00 00 6E |"  // Bool, Float -1, Name n
    "08 01 00 00 00 | 02 FF FF FF FF |"                           // Struct { Int -1 }
    "09 04 00 00 00 | 07 00 | 07 03 | 07 02 02 00 00 00 50 6B 05 00 00 00 | 07 04 00 00 00 00 |"
    "0A 01 01 00 00 00 50 01 00 00 00 46 |"                       // Delegate P.F
    "01 01 00 00 00 53 |"                                         // state S
    "01 01 00 00 00 4C 07 00 00 00 |"                             // state code L at 7
    "00 |"                                                        // no sleep
    "01 00 00 80 3F 00 00 00 3F 01 |"                             // timer 1, 0.5, looping
    "01 03 00 00 00 52 75 6E 00 00 80 40 00 00 80 3E 00 |"       // anim Run 4, 0.25
    "01 00 00 00 | 01 00 00 00 4F | 01 00 00 00 | 03 00";         // object of class O

// Has to match kFullGolden, where the values appear in the same order as in these lists.
SaveGame full_save() {
  SaveGame save;
  save.map_name = "Map";
  save.clock = 2.0f;
  // Two different bytes make the byte order visible: 0x102 is written as 02 01 00 00, lowest byte
  // first.
  save.spawn_counter = 0x102;
  save.player_name = "P";
  save.world_info_values = {sv(std::monostate{}), sv(std::uint8_t{255})};
  SavedActor actor;
  actor.name = "P";
  actor.class_name = "K";
  // The array holds the none, unsaveable, package and saved references and the delegate holds the
  // actor one, so sub-tags 0 to 4 all occur.
  actor.values = {
      sv(true),
      sv(-1.0f),
      sv(SavedName{"n"}),
      sv(SavedStruct{{sv(std::int32_t{-1})}}),
      sv(SavedArray{{sv(SavedObjectRef::none()), sv(SavedObjectRef::unsaveable()),
                     sv(SavedObjectRef::package("Pk", 5)), sv(SavedObjectRef::saved(0))}}),
      sv(SavedDelegate{SavedObjectRef::actor("P"), "F"}),
  };
  actor.state = "S";
  actor.state_code = SavedStateCode{"L", 7};
  actor.timer = Timer{1.0f, 0.5f, true};
  actor.anim = SavedAnim{"Run", 4.0f, 0.25f, false};
  save.actors.push_back(actor);
  // This is object 0, the one the saved(0) reference above points at.
  save.objects.push_back(SavedObject{"O", {sv(false)}});
  return save;
}

// Comparing with fixed bytes in both directions catches a mistake shared by writer and reader,
// which a round trip alone would let through.
TEST(SaveFormat, GoldensSerialiseExactlyAndParseBackEqual) {
  const struct {
    const char* name;
    SaveGame save;
    const char* hex;
  } cases[] = {{"small", small_save(), kSmallGolden}, {"full", full_save(), kFullGolden}};
  for (const auto& c : cases) {
    const Bytes golden = hex_bytes(c.hex);
    const SavedBytes written = serialise_save_game(c.save);
    ASSERT_TRUE(written) << c.name;
    EXPECT_EQ(*written, golden) << c.name;
    EXPECT_EQ(parse_save_game(golden), c.save) << c.name;
  }
  // The sum is 65 bytes before the state flag, 6 for the state, 1 for the absent state code, 5 for
  // the sleep, 1 each for the absent timer and animation, and 4 for the object count.
  EXPECT_EQ(hex_bytes(kSmallGolden).size(), 83u);
}

// Byte 7 is the version digit that ends the magic. Cutting four bytes is right only for a save
// without objects, whose file ends with a zero count.
Bytes as_version1(Bytes v2) {
  v2[7] = '1';
  v2.resize(v2.size() - 4);  // the object count
  return v2;
}

TEST(SaveFormat, ReadsVersion1WithoutObjects) {
  Bytes v1 = as_version1(hex_bytes(kSmallGolden));
  EXPECT_EQ(parse_save_game(v1), small_save());

  // What follows the actors of a version 1 file is not an object part.
  SaveGame full = full_save();
  Bytes junk = hex_bytes(kFullGolden);
  // Only the digit changes, so the object count and object O still follow the last actor and must
  // be passed over. The actor's saved(0) reference reads back all the same, although the object
  // list is now empty.
  junk[7] = '1';
  full.objects.clear();
  EXPECT_EQ(parse_save_game(junk), full);
}

TEST(SaveFormat, AcceptsTrailingBytesAndReadsFlagTwoAsAbsent) {
  Bytes trailing = hex_bytes(kSmallGolden);
  trailing.insert(trailing.end(), {0xDE, 0xAD, 0x01});
  EXPECT_EQ(parse_save_game(trailing), small_save());

  // A flag of 2 means absent and carries no payload: the next byte is the
  // following part's flag.
  SaveGame no_state = small_save();
  no_state.actors[0].state.reset();
  Bytes flag2 = *serialise_save_game(no_state);
  // Walks the small golden up to the state flag: magic, map name, clock, spawn counter, player
  // name, world-info count, actor count, actor name, class name, value count, then the Int, Str
  // and Object values. That makes 65.
  const std::size_t state_flag = 8 + 5 + 4 + 4 + 4 + 4 + 4 + 5 + 5 + 4 + 5 + 6 + 7;
  // Guards the sum above: if the layout shifts, the test stops here and does not alter some
  // unrelated byte.
  ASSERT_EQ(flag2[state_flag], 0);
  flag2[state_flag] = 2;
  EXPECT_EQ(parse_save_game(flag2), no_state);
}

TEST(SaveFormat, BoolBytesAreTrueWhenNotZero) {
  // Bool value 7 and a looping byte of 9 read as true.
  Bytes golden = hex_bytes(kFullGolden);
  const Bytes bool_value = hex_bytes("06 00 00 00 | 03 01");
  auto at = std::search(golden.begin(), golden.end(), bool_value.begin(), bool_value.end());
  ASSERT_NE(at, golden.end());
  // Offset 5 skips the four-byte value count and the Bool tag. The count is part of the pattern so
  // that the search lands on this value.
  at[5] = 7;
  const Bytes timer = hex_bytes("00 00 00 3F 01");
  auto looping = std::search(golden.begin(), golden.end(), timer.begin(), timer.end());
  ASSERT_NE(looping, golden.end());
  // The pattern is the timer's second float, 0.5, with the looping byte after it at offset 4.
  looping[4] = 9;
  EXPECT_EQ(parse_save_game(golden), full_save());
}

// Replaces the first match only, so callers add neighbouring bytes where a short pattern could
// match earlier. The two patterns may differ in length: the overlong case puts six bytes in place
// of five.
Bytes replaced(const Bytes& bytes, std::string_view from_hex, std::string_view to_hex) {
  const Bytes from = hex_bytes(from_hex);
  const Bytes to = hex_bytes(to_hex);
  Bytes out = bytes;
  auto at = std::search(out.begin(), out.end(), from.begin(), from.end());
  // The ASSERT macros return without a value, so they cannot be used in a function that returns
  // Bytes.
  if (at == out.end()) ADD_FAILURE() << "pattern not found: " << from_hex;
  at = out.erase(at, at + static_cast<std::ptrdiff_t>(from.size()));
  out.insert(at, to.begin(), to.end());
  return out;
}

// A save whose one world-info value is `depth` Structs nested in each other
// around an Int.
Bytes nested_struct_file(int depth) {
  Bytes out = hex_bytes("51 56 37 53 41 56 45 32 | 00 00 00 00 | 00 00 00 00 | 00 00 00 00 |"
                        "00 00 00 00 | 01 00 00 00");
  // Each round writes a Struct tag and a field count of 1, and whatever comes next is that one
  // field. The Int is a level of its own, so a depth of 63 makes 64 levels.
  for (int i = 0; i < depth; ++i) out.insert(out.end(), {0x08, 0x01, 0x00, 0x00, 0x00});
  out.insert(out.end(), {0x02, 0x05, 0x00, 0x00, 0x00});
  out.insert(out.end(), 8, 0x00);  // no actors, no objects
  return out;
}

// Tag 11 and sub-tag 5 are the first numbers past those in the full golden. The counts and the
// length of 2^32-1 promise far more than the file holds, and the reader has to answer with no
// save.
TEST(SaveFormat, RejectsMalformedFiles) {
  const Bytes small = hex_bytes(kSmallGolden);
  const struct {
    const char* name;
    Bytes bytes;
  } cases[] = {
      {"magic alone", hex_bytes("51 56 37 53 41 56 45 32")},
      {"short of the magic", hex_bytes("51 56 37 53 41 56 45")},
      {"wrong magic", replaced(small, "51 56 37 53 41 56 45 32", "51 56 37 53 41 56 45 33")},
      {"invalid UTF-8", replaced(small, "01 00 00 00 78", "01 00 00 00 FF")},
      {"overlong UTF-8", replaced(small, "01 00 00 00 78", "02 00 00 00 C0 80")},
      {"tag 11", replaced(small, "02 07 00 00 00", "0B 07 00 00 00")},
      {"sub-tag 5", replaced(small, "07 01 01 00 00 00 41", "07 05 01 00 00 00 41")},
      {"actor count 2^32-1",
       replaced(small, "00 00 00 00 | 01 00 00 00 | 01 00 00 00 41",
                "00 00 00 00 | FF FF FF FF | 01 00 00 00 41")},
      {"value count 2^32-1", replaced(small, "03 00 00 00 | 02 07", "FF FF FF FF | 02 07")},
      {"string length 2^32-1", replaced(small, "01 00 00 00 4D", "FF FF FF FF 4D")},
      {"nesting 65", nested_struct_file(kMaxSavedValueNesting)},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(parse_save_game(c.bytes)) << c.name;
  }
  // The deepest nesting allowed still reads.
  EXPECT_TRUE(parse_save_game(nested_struct_file(kMaxSavedValueNesting - 1)));
}

TEST(SaveFormat, RejectsEveryTruncation) {
  for (const char* hex : {kSmallGolden, kFullGolden}) {
    const Bytes whole = hex_bytes(hex);
    // Runs from no bytes to one byte short of the whole. A version 2 file may not even end right
    // after its actors, where a version 1 file may.
    for (std::size_t size = 0; size < whole.size(); ++size) {
      EXPECT_FALSE(parse_save_game(std::span(whole.data(), size))) << size << " of " << hex;
    }
  }
}

TEST(SaveFormat, WriterRefusesValuesNestedTooDeep) {
  // The Int is level 1 and each array adds one, so nested(64) is 63 arrays around an Int.
  const auto nested = [](int levels) {
    SavedValue value = sv(std::int32_t{5});
    for (int i = 1; i < levels; ++i) value = sv(SavedArray{{value}});
    return value;
  };
  SaveGame save;
  save.objects.push_back(SavedObject{"O", {nested(kMaxSavedValueNesting)}});
  const SavedBytes deepest = serialise_save_game(save);
  ASSERT_TRUE(deepest);
  EXPECT_EQ(parse_save_game(*deepest), save);

  // One level more than the reader takes. The writer must return an error, as the bytes could not
  // be loaded again.
  save.objects[0].values = {nested(kMaxSavedValueNesting + 1)};
  const SavedBytes refused = serialise_save_game(save);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "saved object 0 holds a value nested deeper than 64 levels");
}

// Texts at the edges of UTF-8, in every place a text is written: the writer
// refuses exactly what its reader would reject, so whatever it writes reads
// back equal; made valid by the one lossy conversion, every text is written.
TEST(SaveFormat, WriterAcceptsExactlyTheTextsItsReaderAccepts) {
  // The literal "a\x80" "b" is split because a hex escape takes in every hex digit after it, and b
  // is one.
  const struct {
    const char* name;
    std::string text;
    bool valid;
    std::string lossy;
  } cases[] = {
      {"no bytes", "", true, ""},
      {"U+FFFD itself", "\xEF\xBF\xBD", true, "\xEF\xBF\xBD"},
      {"a lone continuation byte", "a\x80" "b", false, "a\xEF\xBF\xBD" "b"},
      {"an overlong slash", "\xC0\xAF", false, "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"a surrogate", "\xED\xA0\x80", false, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"a cut-off sequence", "\xE2\x82", false, "\xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  // Each save puts the text in one place.
  const std::vector<std::pair<const char*, void (*)(SaveGame&, const std::string&)>> places = {
      {"map name", [](SaveGame& s, const std::string& t) { s.map_name = t; }},
      {"actor name", [](SaveGame& s, const std::string& t) { s.actors[0].name = t; }},
      {"Str value", [](SaveGame& s, const std::string& t) { s.actors[0].values.push_back(sv(t)); }},
      {"Name in an array",
       [](SaveGame& s, const std::string& t) { s.world_info_values.push_back(sv(SavedArray{{sv(SavedName{t})}})); }},
      {"delegate function",
       [](SaveGame& s, const std::string& t) { s.objects[0].values.push_back(sv(SavedDelegate{{}, t})); }},
      {"reference", [](SaveGame& s, const std::string& t) { s.actors[0].values.push_back(sv(SavedObjectRef::actor(t))); }},
      {"animation", [](SaveGame& s, const std::string& t) { s.actors[0].anim = SavedAnim{t, 0, 1, false}; }},
  };
  for (const auto& c : cases) {
    // Checks the table before using it. In these rows each bad byte becomes its own U+FFFD, so the
    // three-byte surrogate gives three of them.
    ASSERT_EQ(core::utf8_lossy(c.text), c.lossy) << c.name;
    for (const auto& [place, put] : places) {
      for (const bool made_valid : {false, true}) {
        // Starts from a new save each time, so just one text is in question and a refusal can only
        // come from it.
        SaveGame save = full_save();
        put(save, made_valid ? core::utf8_lossy(c.text) : c.text);
        const SavedBytes bytes = serialise_save_game(save);
        if (made_valid || c.valid) {
          // The streamed error() is evaluated only when the assertion fails, so it is not called
          // on a result that holds bytes.
          ASSERT_TRUE(bytes) << c.name << " in " << place << ": " << bytes.error();
          EXPECT_EQ(parse_save_game(*bytes), save) << c.name << " in " << place;
        } else {
          ASSERT_FALSE(bytes) << c.name << " in " << place;
          // Only the ending is compared, since the beginning names the part of the save at fault
          // and varies with the place.
          EXPECT_TRUE(bytes.error().ends_with(" holds text that is not valid UTF-8")) << bytes.error();
        }
      }
    }
  }
  SaveGame save = full_save();
  save.actors[0].name = "P\xFF";
  // The message quotes the actor's name in its lossy form, so the error text is itself valid
  // UTF-8.
  EXPECT_EQ(serialise_save_game(save).error(),
            "actor 0 (P\xEF\xBF\xBD) holds text that is not valid UTF-8");
}

// An empty list is a successful read and must stay distinct from the empty optional that stands
// for failure, even when the reader has no bytes at all.
TEST(SaveFormat, ReadSavedValuesOfCountZeroIsEmpty) {
  const Bytes none;
  SaveReader reader(none);
  const std::optional<SavedValueList> values = read_saved_values(reader, 0);
  ASSERT_TRUE(values);
  EXPECT_TRUE(values->empty());
}

}  // namespace
}  // namespace qv7::world
