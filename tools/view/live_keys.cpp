/*
 * Maps SDL's scancodes, mouse buttons and wheel steps to numeric key codes, and those codes to
 * lower-case binding names. Keys that lie in unbroken runs on both sides are converted by their
 * offset from the run's start; the rest are looked up in kSingleKeys. Code 0 links the two halves:
 * the key_code functions return it for what they do not know, and bound_key_name answers it with
 * an empty name.
 */
#include "view/live_keys.h"

#include <SDL_mouse.h>
#include <SDL_scancode.h>

#include <array>
#include <string>

#include "core/text.h"
#include "world/input/key_names.h"

namespace qv7::view {
namespace {

// Codes of the bindings' table (Windows virtual-key codes).
constexpr uint32_t kCodeLetterA = 65;
constexpr uint32_t kCodeDigit0 = 48;
constexpr uint32_t kCodeDigit1 = 49;
constexpr uint32_t kCodeNumPad0 = 96;
constexpr uint32_t kCodeNumPad1 = 97;
constexpr uint32_t kCodeF1 = 112;
// Follows straight on from F12 (112 + 11 = 123), but needs its own start because SDL's scancodes
// for F13 to F24 do not follow those of F12.
constexpr uint32_t kCodeF13 = 124;
constexpr uint32_t kCodeLeftMouse = 1;
constexpr uint32_t kCodeRightMouse = 2;
constexpr uint32_t kCodeMiddleMouse = 4;
constexpr uint32_t kCodeWheelUp = 239;
constexpr uint32_t kCodeWheelDown = 240;
// One past the highest code above. It sizes the name table and bounds bound_key_name, so a code of
// 241 or more has no name until this grows.
constexpr uint32_t kCodeCount = 241;

struct ScancodeKey {
  SDL_Scancode scancode;
  uint32_t code;
};

// The keys outside the letter, digit, keypad-digit and function-key runs.
constexpr ScancodeKey kSingleKeys[] = {
    {SDL_SCANCODE_BACKSPACE, 8},     {SDL_SCANCODE_TAB, 9},           {SDL_SCANCODE_RETURN, 13},
    {SDL_SCANCODE_KP_ENTER, 13},     {SDL_SCANCODE_LSHIFT, 16},       {SDL_SCANCODE_RSHIFT, 16},
    {SDL_SCANCODE_LCTRL, 17},        {SDL_SCANCODE_RCTRL, 17},        {SDL_SCANCODE_LALT, 18},
    {SDL_SCANCODE_RALT, 18},         {SDL_SCANCODE_PAUSE, 19},        {SDL_SCANCODE_CAPSLOCK, 20},
    {SDL_SCANCODE_ESCAPE, 27},       {SDL_SCANCODE_SPACE, 32},        {SDL_SCANCODE_PAGEUP, 33},
    {SDL_SCANCODE_PAGEDOWN, 34},     {SDL_SCANCODE_END, 35},          {SDL_SCANCODE_HOME, 36},
    {SDL_SCANCODE_LEFT, 37},         {SDL_SCANCODE_UP, 38},           {SDL_SCANCODE_RIGHT, 39},
    {SDL_SCANCODE_DOWN, 40},         {SDL_SCANCODE_INSERT, 45},       {SDL_SCANCODE_DELETE, 46},
    {SDL_SCANCODE_KP_MULTIPLY, 106}, {SDL_SCANCODE_KP_PLUS, 107},     {SDL_SCANCODE_KP_MINUS, 109},
    {SDL_SCANCODE_KP_PERIOD, 110},   {SDL_SCANCODE_KP_DIVIDE, 111},   {SDL_SCANCODE_NUMLOCKCLEAR, 144},
    {SDL_SCANCODE_SCROLLLOCK, 145},  {SDL_SCANCODE_SEMICOLON, 186},   {SDL_SCANCODE_EQUALS, 187},
    {SDL_SCANCODE_COMMA, 188},       {SDL_SCANCODE_MINUS, 189},       {SDL_SCANCODE_PERIOD, 190},
    {SDL_SCANCODE_SLASH, 191},       {SDL_SCANCODE_GRAVE, 192},       {SDL_SCANCODE_LEFTBRACKET, 219},
    {SDL_SCANCODE_BACKSLASH, 220},   {SDL_SCANCODE_RIGHTBRACKET, 221}, {SDL_SCANCODE_APOSTROPHE, 222},
};

// The lower-cased names, made once: the input state compares keys in
// lower case, and a press must not build text every time.
const std::array<std::string, kCodeCount>& lowered_names() {
  // Built on the first call and never changed afterwards, so views into these strings stay valid
  // while the program runs.
  static const std::array<std::string, kCodeCount> names = [] {
    std::array<std::string, kCodeCount> made;
    for (uint32_t code = 0; code < kCodeCount; ++code) made[code] = core::ascii_lower(world::key_name(code));
    return made;
  }();
  return names;
}

}  // namespace

uint32_t key_code_of_scancode(int scancode) {
  if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z) {
    // D is 3 past A, so it gives 65 + 3 = 68.
    return kCodeLetterA + static_cast<uint32_t>(scancode - SDL_SCANCODE_A);
  }
  // SDL counts the digit rows 1..9 then 0.
  if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_9) {
    return kCodeDigit1 + static_cast<uint32_t>(scancode - SDL_SCANCODE_1);
  }
  if (scancode == SDL_SCANCODE_0) return kCodeDigit0;
  if (scancode >= SDL_SCANCODE_KP_1 && scancode <= SDL_SCANCODE_KP_9) {
    // The keypad's digits have the same order in SDL as the digit row, with 0 last, so keypad 7
    // gives 97 + 6 = 103 and keypad 0 is handled on its own.
    return kCodeNumPad1 + static_cast<uint32_t>(scancode - SDL_SCANCODE_KP_1);
  }
  if (scancode == SDL_SCANCODE_KP_0) return kCodeNumPad0;
  if (scancode >= SDL_SCANCODE_F1 && scancode <= SDL_SCANCODE_F12) {
    return kCodeF1 + static_cast<uint32_t>(scancode - SDL_SCANCODE_F1);
  }
  if (scancode >= SDL_SCANCODE_F13 && scancode <= SDL_SCANCODE_F24) {
    return kCodeF13 + static_cast<uint32_t>(scancode - SDL_SCANCODE_F13);
  }
  // A scancode stands in the table at most once, while a code may stand there twice, as 13 does
  // for Return and the keypad's Enter.
  for (const ScancodeKey& key : kSingleKeys) {
    if (key.scancode == scancode) return key.code;
  }
  return 0;
}

// Spelled out because the orders differ: SDL counts middle as 2 and right as 3, while the codes
// are 4 for middle and 2 for right.
uint32_t key_code_of_mouse_button(int button) {
  switch (button) {
    case SDL_BUTTON_LEFT:
      return kCodeLeftMouse;
    case SDL_BUTTON_MIDDLE:
      return kCodeMiddleMouse;
    case SDL_BUTTON_RIGHT:
      return kCodeRightMouse;
    default:
      return 0;
  }
}

// Only the sign matters: 1 and 3 steps both give 239. No step gives 0, which has no name.
uint32_t key_code_of_wheel(int steps_away) {
  if (steps_away > 0) return kCodeWheelUp;
  if (steps_away < 0) return kCodeWheelDown;
  return 0;
}

std::string_view bound_key_name(uint32_t code) {
  // The upper bound must be tested before the table is indexed, since callers may hand in any
  // number.
  if (code == 0 || code >= kCodeCount) return {};
  return lowered_names()[code];
}

}  // namespace qv7::view
