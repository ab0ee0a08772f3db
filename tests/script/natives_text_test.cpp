/*
 * Checks the natives for text, characters, names, object equality and logging. Text is held as
 * UTF-8 bytes: joining and ordering work on bytes, while lengths and positions count characters.
 * Most tests run tables of calls, and one compares the natives with simple reference versions
 * written here, over many awkward texts. The last tests look at effects beyond a returned value:
 * the lines in the script log and the refusal of a text that grows too large.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "script/script_text.h"
#include "script/value_readers.h"
#include "test_vm.h"

namespace qv7::script {
namespace {

using test_vm::call_native, test_vm::show, test_vm::expect_native_cases, test_vm::NativeCase,
      test_vm::I, test_vm::F, test_vm::B, test_vm::Y, test_vm::S;

TEST(TextNatives, JoiningAndComparingBytes) {
  Vm vm = test_vm::make_test_vm();
  // An argument that is not text reads as empty and is not converted, so joining abc with 5 leaves
  // abc, and empty text equals Int 0. At puts its space in even between two empty texts. Ordering
  // follows byte values, so B (66) comes before a (97), and a prefix comes before the longer text.
  expect_native_cases(vm, {
      {"Object.Concat_StrStr", {S("abc"), I(5)}, S("abc")},
      {"Object.Concat_StrStr", {S("h\xC3\xA9"), S("llo")}, S("h\xC3\xA9llo")},
      {"Object.At_StrStr", {S(""), S("")}, S(" ")},
      {"Object.At_StrStr", {S("a"), S("b")}, S("a b")},
      {"Object.Less_StrStr", {S("ab"), S("abc")}, B(true)},
      {"Object.Less_StrStr", {S("B"), S("a")}, B(true)},
      {"Object.Less_StrStr", {S("a"), S("B")}, B(false)},
      // Bytes compare unsigned: a non-ASCII lead byte sorts after every ASCII one.
      {"Object.Less_StrStr", {S("z"), S("\xC3\xA9")}, B(true)},
      {"Object.Greater_StrStr", {S("abc"), S("ab")}, B(true)},
      {"Object.LessEqual_StrStr", {S("ab"), S("ab")}, B(true)},
      {"Object.GreaterEqual_StrStr", {S("a"), S("b")}, B(false)},
      {"Object.EqualEqual_StrStr", {S("a"), S("A")}, B(false)},
      {"Object.EqualEqual_StrStr", {S(""), I(0)}, B(true)},
      {"Object.NotEqual_StrStr", {S("a"), S("A")}, B(true)},
  });
}

TEST(TextNatives, UnicodeCaseMapping) {
  Vm vm = test_vm::make_test_vm();
  // ComplementEqual compares lower-cased forms, where sharp s stays one letter and so differs from
  // ss, although Caps turns it into SS. Some literals are split because a hex escape takes in
  // every hex digit after it: an e or b straight after the escape would become part of it.
  expect_native_cases(vm, {
      {"Object.ComplementEqual_StrStr", {S("HeLLo"), S("hello")}, B(true)},
      {"Object.ComplementEqual_StrStr", {S("Stra\xC3\x9F" "e"), S("STRASSE")}, B(false)},
      {"Object.ComplementEqual_StrStr", {S("\xC3\x89T\xC3\x89"), S("\xC3\xA9t\xC3\xA9")}, B(true)},
      // Final sigma: ΟΔΟΣ lower-cases to οδος with a final ς.
      {"Object.ComplementEqual_StrStr",
       {S("\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3"), S("\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x82")},
       B(true)},
      {"Object.Caps", {S("stra\xC3\x9F" "e")}, S("STRASSE")},
      {"Object.Caps", {S("h\xC3\xA9llo 1")}, S("H\xC3\x89LLO 1")},
      {"Object.Caps", {S("")}, S("")},
      {"Object.Caps", {I(3)}, S("")},
      // Bytes that are no character pass through unchanged.
      {"Object.Caps", {S("a\xFF" "b")}, S("A\xFF" "B")},
  });
  // Upper-casing can triple the length: each U+0390 becomes three characters.
  std::string wide;
  std::string wide_upper;
  for (int i = 0; i < 40; ++i) {
    wide += "\xCE\x90";
    wide_upper += "\xCE\x99\xCC\x88\xCC\x81";
  }
  // The text grows from 80 bytes to 240, so room sized from the input would not be enough.
  EXPECT_EQ(show(call_native(vm, "Object.Caps", {S(wide)})), show(S(wide_upper)));
}

TEST(TextNatives, PositionsAndLengthsCountCharacters) {
  Vm vm = test_vm::make_test_vm();
  const std::string hello = "h\xC3\xA9llo";  // héllo: 5 characters, 6 bytes
  // In the five-character sample the first l sits at byte 3 but position 2. For Mid a missing or
  // Empty count means the rest of the text, a count that is text means nothing, and other kinds
  // are read as Int, so 2.9 takes two. A negative start becomes 0 without shortening the count:
  // start -2 with count 2 still gives ab. Counts past the end stop at the end, and negative ones
  // give empty text.
  expect_native_cases(vm, {
      {"Object.Len", {S(hello)}, I(5)},
      {"Object.Len", {S("")}, I(0)},
      {"Object.Len", {F(1)}, I(0)},
      {"Object.InStr", {S(hello), S("l")}, I(2)},
      {"Object.InStr", {S("abc"), S("")}, I(0)},
      {"Object.InStr", {S("abc"), S("B")}, I(-1)},
      {"Object.InStr", {S(""), S("a")}, I(-1)},
      {"Object.Mid", {S(hello), I(1), I(2)}, S("\xC3\xA9l")},
      {"Object.Mid", {S("abc"), I(1), Value()}, S("bc")},
      {"Object.Mid", {S("abc"), I(1)}, S("bc")},
      {"Object.Mid", {S("abc"), I(-2), I(2)}, S("ab")},
      {"Object.Mid", {S("abc"), I(5), I(1)}, S("")},
      {"Object.Mid", {S("abc"), I(1), I(-1)}, S("")},
      {"Object.Mid", {S("abcd"), I(1), F(2.9f)}, S("bc")},
      {"Object.Mid", {S("abcd"), I(0), Y(3)}, S("abc")},
      {"Object.Mid", {S("abcd"), I(0), B(true)}, S("a")},
      {"Object.Mid", {S("abcd"), I(0), S("2")}, S("")},
      {"Object.Mid", {S("abcd"), F(1.5f), I(9)}, S("bcd")},
      {"Object.Left", {S("abc"), I(5)}, S("abc")},
      {"Object.Left", {S("abc"), I(-1)}, S("")},
      {"Object.Left", {S(hello), I(2)}, S("h\xC3\xA9")},
      {"Object.Right", {S("abc"), I(2)}, S("bc")},
      {"Object.Right", {S("abc"), I(5)}, S("abc")},
      {"Object.Right", {S("abc"), I(-3)}, S("")},
      {"Object.Right", {S(hello), I(4)}, S("\xC3\xA9llo")},
  });
}

// The natives that take texts apart by character, as they were first
// written: each decodes the text from its start (text_chars, first_chars).
// The faster ones must give the same results byte for byte, whatever the
// text holds and whatever is known of its form.
namespace first_written {

std::size_t length(std::string_view s) { return text_chars(s).size(); }
// The byte size of the first n characters is the offset where the rest begins.
std::string_view skip(std::string_view s, std::size_t n) { return s.substr(first_chars(s, n).size()); }
// Negative counts become 0 before the cast, which would otherwise turn them into enormous sizes.
std::size_t count_arg(std::int32_t n) { return n < 0 ? 0 : static_cast<std::size_t>(n); }

Value len(std::string_view s) { return I(static_cast<std::int32_t>(length(s))); }
// Searches by bytes, then decodes what lies before the match to turn its byte offset into a
// character position. A match may begin inside a character; the prefix then ends in a cut sequence
// and is decoded as it stands.
Value in_str(const std::string& s, const std::string& t) {
  const std::size_t at = s.find(t);
  return I(at == std::string::npos ? -1 : static_cast<std::int32_t>(length(s.substr(0, at))));
}
Value mid(std::string_view s, std::int32_t start, const Value& count) {
  std::size_t n = 0;
  // An Empty count takes the length of the whole text, which is enough from any start. A kind not
  // listed leaves n at 0 and so gives empty text.
  switch (count.tag()) {
    case ValueTag::Empty: n = length(s); break;
    case ValueTag::Int:
    case ValueTag::Float:
    case ValueTag::Byte:
    case ValueTag::Bool: n = count_arg(arg_int(count)); break;
    default: break;
  }
  return S(first_chars(skip(s, count_arg(start)), n));
}
Value left(std::string_view s, std::int32_t n) { return S(first_chars(s, count_arg(n))); }
Value right(std::string_view s, std::int32_t n) {
  const std::size_t total = length(s);
  // Compares before subtracting because both sizes are unsigned: asking for 5 of 3 characters
  // would wrap round, so it skips 0 and returns the whole text. Asking for 4 of 5 skips 1.
  return S(std::string(skip(s, total > count_arg(n) ? total - count_arg(n) : 0)));
}
Value asc(std::string_view s) {
  // Cuts to one character first, so the rest of the text is not decoded; empty text leaves the
  // vector empty and gives 0.
  const std::vector<char32_t> first = text_chars(first_chars(s, 1));
  return I(first.empty() ? 0 : static_cast<std::int32_t>(first.front()));
}

}  // namespace first_written

TEST(TextNatives, TakingTextsApartGivesWhatTheFirstWrittenNativesGave) {
  // 54 bytes, all ASCII, so the positions 54 and 55 below fall at its end and one past it.
  const std::string ascii_run = "The quick brown fox jumps over the lazy dog 0123456789";
  const std::vector<std::string> texts = {
      "",
      "abc",
      "h\xC3\xA9llo",
      "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E",  // three characters of three bytes
      "a\xF0\x9F\x98\x80" "b",
      ascii_run,
      // Long ASCII runs between wide characters, bytes that begin no
      // character, and sequences cut short in the middle and at the end.
      ascii_run + "\xC3\xA9" + ascii_run + "\x80\xFF" + ascii_run + "\xE2\x82" "z" + ascii_run +
          "\xF0\x9F\x98",
      "\x80" "a",
      "\xC0\xAF\xED\xA0\x80",
      std::string(3, '\0') + "\xC3\xA9",
  };
  const std::vector<std::int32_t> positions = {-5, -1, 0, 1, 2, 5, 7, 8, 9, 15, 54, 55, 60, 200, 1 << 30};
  const std::vector<Value> counts = {Value(), I(-1), I(0),    I(1),    I(3),   I(8),
                                     I(1000), F(2.9f), Y(3), B(true), S("2")};
  // Several needles do not line up with characters: some begin with a continuation byte, and one
  // runs from the ASCII text into the first byte of a wide character.
  const std::vector<std::string> needles = {"", "a", "o", "llo", "\xA9", "\x98\x80", "\xC3\xA9",
                                            "dog 0123456789\xC3", ascii_run, "zz"};
  Vm vm = test_vm::make_test_vm();
  // Each call twice on the same arguments: first with nothing known of the
  // text, then with the form the first call found.
  const auto expect_twice = [&](const char* native, std::vector<Value> args, const Value& expected) {
    // Both rounds must use the same args vector. Building it anew would lose what the first call
    // learned about the text, and round two would merely repeat round one.
    for (int round = 0; round < 2; ++round) {
      EXPECT_EQ(show(call_native(vm, native, args)), show(expected))
          << native << " round " << round << " with " << show(Value::of_array(args));
    }
  };
  for (const std::string& t : texts) {
    expect_twice("Object.Len", {S(t)}, first_written::len(t));
    expect_twice("Object.Asc", {S(t)}, first_written::asc(t));
    for (const std::string& needle : needles) {
      expect_twice("Object.InStr", {S(t), S(needle)}, first_written::in_str(t, needle));
    }
    for (const std::int32_t n : positions) {
      expect_twice("Object.Left", {S(t), I(n)}, first_written::left(t, n));
      expect_twice("Object.Right", {S(t), I(n)}, first_written::right(t, n));
      for (const Value& count : counts) {
        expect_twice("Object.Mid", {S(t), I(n), count}, first_written::mid(t, n, count));
      }
    }
  }
}

TEST(TextNatives, CharacterCodes) {
  Vm vm = test_vm::make_test_vm();
  // Chr gives empty text for codes that are no character: surrogates such as 0xD800, anything
  // above 0x10FFFF, and negatives. The text 65 is not parsed but reads as 0, which is a valid code
  // and gives a single zero byte. Asc looks at the first character alone, and an Int given to it
  // reads as empty text, hence 0.
  expect_native_cases(vm, {
      {"Object.Chr", {I(65)}, S("A")},
      {"Object.Chr", {I(233)}, S("\xC3\xA9")},
      {"Object.Chr", {I(0x1F600)}, S("\xF0\x9F\x98\x80")},
      {"Object.Chr", {I(0xD800)}, S("")},
      {"Object.Chr", {I(0x110000)}, S("")},
      {"Object.Chr", {I(-1)}, S("")},
      {"Object.Chr", {S("65")}, S(std::string(1, '\0'))},
      {"Object.Asc", {S("")}, I(0)},
      {"Object.Asc", {S("\xC3\xA9t\xC3\xA9")}, I(233)},
      {"Object.Asc", {S("A")}, I(65)},
      {"Object.Asc", {I(65)}, I(0)},
  });
  // The zero byte counts as a character and does not end the text.
  EXPECT_EQ(show(call_native(vm, "Object.Len", {call_native(vm, "Object.Chr", {I(0)})})), "Int(1)");
}

TEST(TextNatives, NamesCompareByIndex) {
  Vm vm = test_vm::make_test_vm();
  const Name fire = vm.db.names.intern("Fire");
  const Value none = Value::of_name(kNoneName);
  // A text argument is not turned into a name; it reads as None and therefore equals None.
  expect_native_cases(vm, {
      {"Object.EqualEqual_NameName", {none, S("x")}, B(true)},
      {"Object.EqualEqual_NameName", {Value::of_name(fire), Value::of_name(fire)}, B(true)},
      {"Object.EqualEqual_NameName", {Value::of_name(fire), none}, B(false)},
      {"Object.NotEqual_NameName", {Value::of_name(fire), none}, B(true)},
  });
}

// A reference to a destroyed object equals none, and any two such references
// are equal.
TEST(TextNatives, ObjectEqualityTreatsDestroyedObjectsAsNone) {
  Vm vm = test_vm::make_test_vm();
  // Gives ObjIds 0 to 3, so that 1 and 2 stay live while 3 is marked destroyed.
  for (int i = 0; i < 4; ++i) test_vm::add_test_object(vm, test_vm::kTestObjectClass);
  vm.db.objects.at(ObjId{3}).destroyed = true;  // ObjId 4 lies beyond the table
  const Value live1 = Value::of_object(ObjId{1});
  const Value live2 = Value::of_object(ObjId{2});
  const Value dead3 = Value::of_object(ObjId{3});
  const Value dead4 = Value::of_object(ObjId{4});
  const Value none = Value::none_object();
  // An argument that is not an object reads as none too, which is why Int 1 equals none although
  // object 1 is live.
  expect_native_cases(vm, {
      {"Object.EqualEqual_ObjectObject", {none, dead3}, B(true)},
      {"Object.EqualEqual_ObjectObject", {dead3, dead4}, B(true)},
      {"Object.EqualEqual_ObjectObject", {live1, live1}, B(true)},
      {"Object.EqualEqual_ObjectObject", {live1, live2}, B(false)},
      {"Object.EqualEqual_ObjectObject", {live1, none}, B(false)},
      {"Object.EqualEqual_ObjectObject", {I(1), none}, B(true)},
      {"Object.NotEqual_ObjectObject", {live1, none}, B(true)},
      {"Object.NotEqual_ObjectObject", {dead4, none}, B(false)},
  });
}

TEST(TextNatives, LogAndWarnWriteTheScriptLog) {
  Vm vm = test_vm::make_test_vm();
  const Name foo = vm.db.names.intern("Foo");
  EXPECT_EQ(show(call_native(vm, "Object.Log", {S("x")})), "Empty");
  call_native(vm, "Object.Log", {S("x"), Value::of_name(foo)});
  call_native(vm, "Object.Log", {S("x"), Value::of_name(kNoneName)});
  call_native(vm, "Object.Log", {S("x"), S("Foo")});
  // An index outside the table must still produce a log line, with a placeholder where the name
  // would be.
  call_native(vm, "Object.Log", {S("x"), Value::of_name(Name{999})});
  EXPECT_EQ(show(call_native(vm, "Object.Warn", {S("y")})), "Empty");
  call_native(vm, "Object.Warn", {I(1)});
  // The second argument of Log sets the prefix when it is a Name other than None; a missing one,
  // None or a text falls back to ScriptLog. Warn given an Int has empty text but still writes its
  // line.
  EXPECT_EQ(vm.script_log, (std::vector<std::string>{
                               "ScriptLog: x",
                               "Foo: x",
                               "ScriptLog: x",
                               "ScriptLog: x",
                               "<bad name>: x",
                               "ScriptWarning: y",
                               "ScriptWarning: ",
                           }));
}

// Upper-casing keeps to the limit of every text a native builds: 400 KB of
// U+0390 would become 1.2 MB.
TEST(TextNatives, CapsRefusesACapitalisedTextPastTheJoinLimit) {
  Vm vm = test_vm::make_test_vm();
  std::string wide;
  for (int i = 0; i < 200000; ++i) wide += "\xCE\x90";
  std::vector<Value> args{Value::of_str(wide)};
  // Called directly, because call_native hands back a plain Value and this test needs the error
  // inside the NativeResult.
  const NativeResult r = test_vm::find_native(vm, "Object.Caps")(vm, std::nullopt, args);
  // Stops here on success, since there would be no error to read on the next line.
  ASSERT_FALSE(r.ok());
  // The size named is that of the full result, 200000 characters at 6 bytes each, not the point
  // where the limit was crossed.
  EXPECT_EQ(r.error().text(), "text of 1200000 bytes refused (limit 1048576)");
}

}  // namespace
}  // namespace qv7::script
