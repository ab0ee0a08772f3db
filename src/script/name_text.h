#pragma once
// NameText: the text of a name as engine code hands it to a lookup. A string
// literal (or a constexpr char array) is fixed for the life of the program,
// so the name table looks it up once and remembers the answer by the text's
// address (script/fixed_names.h); any other text is looked up by its bytes
// every time.
//
//   find_property(vm, actor, "Location");     // fixed: found once per name table
//   find_property(vm, actor, change.name);    // a std::string: looked up each call
//   const char* word = ...; find_property(vm, actor, word);   // a pointer: the same
//   constexpr NameText kEvents[] = {"Touch", "UnTouch"};   // fixed, in a table
//
// A NameText only borrows its text: take it by value as a parameter and
// never keep one beyond the call (a std::string it was made from may be a
// temporary). Passing a fixed name on through a `std::string_view` parameter
// makes it an ordinary text again, so functions that forward names take a
// NameText themselves.

#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>

namespace qv7::script {

class NameText {
 public:
  // The name table keeps a fixed text's size in 32 bits.
  static constexpr std::size_t kMaxFixedSize = 0xFFFFFFFFu;

  // Fixed text. Consteval: only a constant array (a literal, a constexpr
  // array) can bind here, and reading its bytes at compile time proves they
  // can never change. The text ends at the first NUL.
  template <std::size_t N>
    requires(N <= kMaxFixedSize)
  consteval NameText(const char (&text)[N]) : data_(text), size_(fixed_length(text) | kFixedBit) {}
  // Any other text. A pointer is taken by a template so that a literal, which
  // could decay to one, still binds to the fixed form above.
  constexpr NameText(std::string_view text) : data_(text.data()), size_(text.size()) {}
  NameText(const std::string& text) : NameText(std::string_view(text)) {}
  template <class Pointer>
    requires std::is_same_v<Pointer, const char*> || std::is_same_v<Pointer, char*>
  constexpr NameText(Pointer text) : NameText(std::string_view(text)) {}

  constexpr std::string_view text() const { return {data_, size_ & ~kFixedBit}; }
  // Read as plain text (a table of fixed names listed, say); the text stays
  // where it was, only its fixedness is not carried along.
  constexpr operator std::string_view() const { return text(); }
  // Whether the text is fixed for the life of the program.
  constexpr bool fixed() const { return (size_ & kFixedBit) != 0; }

 private:
  // Kept in the size's top bit, which no text's size reaches, so that a
  // NameText is two words and travels in registers.
  static constexpr std::size_t kFixedBit = ~(~std::size_t{0} >> 1);

  template <std::size_t N>
  static consteval std::size_t fixed_length(const char (&text)[N]) {
    std::size_t length = 0;
    while (length < N && text[length] != '\0') ++length;
    return length;
  }

  const char* data_;
  std::size_t size_;
};

}  // namespace qv7::script
