/*
 * Finds the name of a key code in a table built at compile time. The runs of digits, letters,
 * keypad digits and function keys are laid down first and the single keys after them, and key_name
 * then only indexes the result. A code no list names keeps an empty text, the same answer a code
 * beyond the table gets.
 */
#include "world/input/key_names.h"

#include <array>

namespace qv7::world {
namespace {

// Must stay one above the highest named code. A name placed past the end would stop the table from
// being a constant expression, so the build would fail.
constexpr std::uint32_t kKeyCodeCount = 241;  // codes 0..240; none above has a name

// The codes named in no range: mouse buttons, editing and navigation keys,
// the grey keypad keys, modifiers and punctuation.
struct NamedKey {
  std::uint32_t code;
  std::string_view name;
};
constexpr NamedKey kSingleKeys[] = {
    {1, "LeftMouse"},      {2, "RightMouse"},    {4, "MiddleMouse"},   {8, "Backspace"},
    {9, "Tab"},            {13, "Enter"},        {16, "Shift"},        {17, "Ctrl"},
    {18, "Alt"},           {19, "Pause"},        {20, "CapsLock"},     {27, "Escape"},
    {32, "Space"},         {33, "PageUp"},       {34, "PageDown"},     {35, "End"},
    {36, "Home"},          {37, "Left"},         {38, "Up"},           {39, "Right"},
    {40, "Down"},          {45, "Insert"},       {46, "Delete"},       {106, "GreyStar"},
    {107, "GreyPlus"},     {109, "GreyMinus"},   {110, "NumPadPeriod"}, {111, "GreySlash"},
    {144, "NumLock"},      {145, "ScrollLock"},  {160, "LShift"},      {161, "RShift"},
    {162, "LControl"},     {163, "RControl"},    {164, "LAlt"},        {165, "RAlt"},
    {186, "Semicolon"},    {187, "Equals"},      {188, "Comma"},       {189, "Minus"},
    {190, "Period"},       {191, "Slash"},       {192, "Tilde"},       {219, "LeftBracket"},
    {220, "Backslash"},    {221, "RightBracket"}, {222, "SingleQuote"}, {239, "MouseWheelUp"},
    {240, "MouseWheelDown"},
};

// In this and the next three lists the position decides the code, so an entry left out or moved
// would shift the names behind it.
constexpr std::string_view kDigits[] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
constexpr std::string_view kLetters[] = {"A", "B", "C", "D", "E", "F", "G", "H", "I",
                                         "J", "K", "L", "M", "N", "O", "P", "Q", "R",
                                         "S", "T", "U", "V", "W", "X", "Y", "Z"};
constexpr std::string_view kNumPad[] = {"NumPad0", "NumPad1", "NumPad2", "NumPad3", "NumPad4",
                                        "NumPad5", "NumPad6", "NumPad7", "NumPad8", "NumPad9"};
constexpr std::string_view kFunctionKeys[] = {
    "F1",  "F2",  "F3",  "F4",  "F5",  "F6",  "F7",  "F8",  "F9",  "F10", "F11", "F12",
    "F13", "F14", "F15", "F16", "F17", "F18", "F19", "F20", "F21", "F22", "F23", "F24"};

// A run of consecutive codes named in order.
template <std::size_t N>
constexpr void name_run(std::array<std::string_view, kKeyCodeCount>& table, std::uint32_t first,
                        const std::string_view (&names)[N]) {
  // With the letters starting at 65, "C" at position 2 lands on 67 and "Z" on 90.
  for (std::size_t i = 0; i < N; ++i) table[first + i] = names[i];
}

constexpr std::array<std::string_view, kKeyCodeCount> make_key_table() {
  // The braces start every slot as an empty text, which marks a code without a name.
  std::array<std::string_view, kKeyCodeCount> table{};
  name_run(table, 48, kDigits);
  name_run(table, 65, kLetters);
  name_run(table, 96, kNumPad);
  name_run(table, 112, kFunctionKeys);
  // Written last, so a single key would win over a run's name; at present no code is in both.
  for (const NamedKey& key : kSingleKeys) table[key.code] = key.name;
  return table;
}

// The views refer to string literals, so names handed out stay valid for the whole run.
constexpr std::array<std::string_view, kKeyCodeCount> kKeyNames = make_key_table();

}  // namespace

std::string_view key_name(std::uint32_t code) {
  // The code is unsigned, so this one comparison covers every value outside the table.
  return code < kKeyNames.size() ? kKeyNames[code] : std::string_view();
}

}  // namespace qv7::world
