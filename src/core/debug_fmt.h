#pragma once
// The diagnostic (debug) text of records, variants, lists, optionals, texts
// and numbers, in a one-line and a pretty multi-line form. Every report that
// prints a structured value goes through this writer, so the shapes agree:
//
//   one line:  FieldData { super_field: ObjRef(0), next: ObjRef(12) }
//   pretty:    FieldData {
//                  super_field: ObjRef(
//                      0,
//                  ),
//                  ...
//              }
//
// Records are "Name { a: x, b: y }", tuple-like variants "Name(x, y)", bare
// variants "Name", pairs "(a, b)", lists "[x, y]" ("[]" when empty), maps
// "{k: v, k2: v2}" ("{}" when empty), optionals "Some(x)" or "None", texts
// quoted with escapes (debug_text.h), floats in the debug form
// (float_text.h). In the pretty form every item of
// a non-empty compound stands on its own line, four blanks deeper than the
// line that opened it, followed by ","; the closer stands on its own line.
//
// A value is written by `write_value`: anything callable with a
// `DebugWriter&` is called, anything else goes to an overload of
// `write_debug(DebugWriter&, const T&)` (the ones below, or one found next to
// the type).
//
//   std::string s = debug_string(opt);                // Some(3)
//   w.record("Eof").field("at", at).field("need", need).finish();
//   w.tuple("ObjRef").item(ref).finish();

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace qv7::core {

class DebugWriter;

// One record, tuple or list being written. Items go in order; `finish`
// writes the closer. Only one compound of a writer is open at a time at each
// depth: open nested ones from inside an item's value.
class DebugCompound {
 public:
  enum class Kind { Record, Tuple, List, Map };

  DebugCompound(DebugWriter& writer, Kind kind);

  // A named field of a record.
  template <class T>
  DebugCompound& field(std::string_view name, const T& value);
  // An unnamed item of a tuple or a list.
  template <class T>
  DebugCompound& item(const T& value);
  // A key and its value in a map.
  template <class K, class V>
  DebugCompound& entry(const K& key, const V& value);
  // Every element of a range, as items.
  template <class Range>
  DebugCompound& items(const Range& range);

  void finish();

 private:
  void begin_item(std::string_view name);
  void key_separator();
  void end_item();

  DebugWriter& writer_;
  Kind kind_;
  int depth_;  // the writer's depth when this compound opened
  std::size_t count_ = 0;
};

class DebugWriter {
 public:
  explicit DebugWriter(std::string& out, bool pretty = false) : out_(out), pretty_(pretty) {}

  bool pretty() const { return pretty_; }
  std::string& out() { return out_; }

  void signed_integer(std::int64_t value);
  void unsigned_integer(std::uint64_t value);
  void boolean(bool value);
  void f32(float value);
  void f64(double value);
  void text(std::string_view value);  // quoted, with escapes
  void word(std::string_view value);  // as is: a bare variant name

  // "Name { ... }", or the name alone when no field follows.
  DebugCompound record(std::string_view name);
  // "Name(...)", or the name alone when no item follows; an empty name
  // gives a plain tuple such as a pair, "(a, b)".
  DebugCompound tuple(std::string_view name);
  // "[...]", "[]" when empty.
  DebugCompound list();
  // "{key: value, ...}", "{}" when empty.
  DebugCompound map();

 private:
  friend class DebugCompound;

  std::string& out_;
  bool pretty_;
  int depth_ = 0;
};

// Writes `value`: calls it when it is a writing function, else picks the
// `write_debug` overload for its type.
template <class T>
void write_value(DebugWriter& w, const T& value);

inline void write_debug(DebugWriter& w, bool value) { w.boolean(value); }
inline void write_debug(DebugWriter& w, float value) { w.f32(value); }
inline void write_debug(DebugWriter& w, double value) { w.f64(value); }
inline void write_debug(DebugWriter& w, std::string_view value) { w.text(value); }
inline void write_debug(DebugWriter& w, const std::string& value) { w.text(value); }
inline void write_debug(DebugWriter& w, const char* value) { w.text(value); }

template <std::integral T>
requires(!std::same_as<T, bool>) void write_debug(DebugWriter& w, T value) {
  if constexpr (std::is_signed_v<T>) {
    w.signed_integer(value);
  } else {
    w.unsigned_integer(value);
  }
}

template <class T>
void write_debug(DebugWriter& w, const std::optional<T>& value) {
  if (!value) {
    w.word("None");
    return;
  }
  w.tuple("Some").item(*value).finish();
}

template <class T>
void write_debug(DebugWriter& w, const std::vector<T>& values) {
  w.list().items(values).finish();
}

template <class T, std::size_t N>
void write_debug(DebugWriter& w, const std::array<T, N>& values) {
  w.list().items(values).finish();
}

template <class T>
void write_debug(DebugWriter& w, std::span<const T> values) {
  w.list().items(values).finish();
}

template <class K, class V, class C, class A>
void write_debug(DebugWriter& w, const std::map<K, V, C, A>& map) {
  DebugCompound m = w.map();
  for (const auto& [key, value] : map) m.entry(key, value);
  m.finish();
}

template <class A, class B>
void write_debug(DebugWriter& w, const std::pair<A, B>& pair) {
  w.tuple("").item(pair.first).item(pair.second).finish();
}

// Writing functions for values whose C++ type does not say how they print.

// A list whose elements `write_element(w, element)` writes.
template <class Range, class F>
auto debug_list(const Range& range, F write_element) {
  return [&range, write_element](DebugWriter& w) {
    DebugCompound list = w.list();
    for (const auto& element : range) {
      list.item([&](DebugWriter& inner) { write_element(inner, element); });
    }
    list.finish();
  };
}

// Some(...) with `write_inner(w, *value)`, or None.
template <class T, class F>
auto debug_optional(const std::optional<T>& value, F write_inner) {
  return [&value, write_inner](DebugWriter& w) {
    if (!value) {
      w.word("None");
      return;
    }
    w.tuple("Some").item([&](DebugWriter& inner) { write_inner(inner, *value); }).finish();
  };
}

// A bare word, such as a variant without fields.
inline auto debug_word(std::string_view word) {
  return [word](DebugWriter& w) { w.word(word); };
}

// The one-line (or pretty) text of a value.
template <class T>
std::string debug_string(const T& value, bool pretty = false) {
  std::string out;
  DebugWriter w(out, pretty);
  write_value(w, value);
  return out;
}

// ---- templates ----

template <class T>
void write_value(DebugWriter& w, const T& value) {
  if constexpr (std::is_invocable_v<const T&, DebugWriter&>) {
    value(w);
  } else {
    write_debug(w, value);
  }
}

template <class T>
DebugCompound& DebugCompound::field(std::string_view name, const T& value) {
  begin_item(name);
  write_value(writer_, value);
  end_item();
  return *this;
}

template <class T>
DebugCompound& DebugCompound::item(const T& value) {
  begin_item({});
  write_value(writer_, value);
  end_item();
  return *this;
}

template <class K, class V>
DebugCompound& DebugCompound::entry(const K& key, const V& value) {
  begin_item({});
  write_value(writer_, key);
  key_separator();
  write_value(writer_, value);
  end_item();
  return *this;
}

template <class Range>
DebugCompound& DebugCompound::items(const Range& range) {
  for (const auto& element : range) item(element);
  return *this;
}

}  // namespace qv7::core
