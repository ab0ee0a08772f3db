/*
 * Formats floating-point numbers in two layouts from one source of digits. Both layouts first let
 * append_special deal with the sign, NaN and infinity, write zero themselves, and take the digits
 * of any other magnitude from shortest_digits. Digits and exponent then go to append_positional or
 * append_exponent.
 */
#include "core/float_text.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace qv7::core {
namespace {

// The shortest round-trip digits of a finite, non-zero magnitude and its
// decimal exponent: value = 0.d1d2d3... x 10^(exponent + 1), i.e. d1 stands
// at 10^exponent.
struct Digits {
  std::string digits;
  int exponent = 0;
};

// The type matters: to_chars finds the shortest digits for F itself. 0.1f gives the single digit 1
// as a float, but a long tail once widened to double. As an example, 1204.5 is written 1.2045e+03
// and becomes digits "12045" with exponent 3.
template <class F>
Digits shortest_digits(F magnitude) {
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::scientific);
  std::string_view text(buf, static_cast<std::size_t>(res.ptr - buf));
  const std::size_t e = text.find('e');
  Digits d;
  for (char c : text.substr(0, e)) {
    if (c != '.') d.digits.push_back(c);
  }
  d.exponent = std::atoi(std::string(text.substr(e + 1)).c_str());
  while (d.digits.size() > 1 && d.digits.back() == '0') d.digits.pop_back();
  return d;
}

// Positional layout of the digits; `keep_point` adds ".0" to whole values.
void append_positional(std::string& out, const Digits& d, bool keep_point) {
  const int n = static_cast<int>(d.digits.size());
  // 0.05 has digits "5" and exponent -2, so one zero goes between the point and the digits.
  if (d.exponent < 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-d.exponent - 1), '0');
    out += d.digits;
    return;
  }
  const int whole = d.exponent + 1;
  // 1200 has digits "12" and exponent 3: four whole places, two of them filled with zeros.
  if (n <= whole) {
    out += d.digits;
    out.append(static_cast<std::size_t>(whole - n), '0');
    if (keep_point) out += ".0";
    return;
  }
  // 12.5 has digits "125" and exponent 1, so the point goes in after two digits.
  out.append(d.digits, 0, static_cast<std::size_t>(whole));
  out += '.';
  out.append(d.digits, static_cast<std::size_t>(whole), std::string::npos);
}

void append_exponent(std::string& out, const Digits& d) {
  out += d.digits[0];
  if (d.digits.size() > 1) {
    out += '.';
    out.append(d.digits, 1, std::string::npos);
  }
  out += 'e';
  out += std::to_string(d.exponent);
}

// Writes the sign, or the whole text for the special values; false when done.
template <class F>
bool append_special(std::string& out, F value, F& magnitude) {
  // Tested before the sign, so a NaN with its sign bit set still prints without a minus.
  if (std::isnan(value)) {
    out += "NaN";
    return false;
  }
  if (std::signbit(value)) out += '-';
  if (std::isinf(value)) {
    out += "inf";
    return false;
  }
  magnitude = std::fabs(value);
  return true;
}

template <class F>
void plain(std::string& out, F value) {
  F magnitude{};
  if (!append_special(out, value, magnitude)) return;
  if (magnitude == F(0)) {
    out += '0';
    return;
  }
  append_positional(out, shortest_digits(magnitude), false);
}

template <class F>
void debug(std::string& out, F value) {
  F magnitude{};
  if (!append_special(out, value, magnitude)) return;
  // Zero lies below 1e-4 and would otherwise come out as 0e0. Its sign is already written, so
  // negative zero gives -0.0.
  if (magnitude == F(0)) {
    out += "0.0";
    return;
  }
  const Digits d = shortest_digits(magnitude);
  if (magnitude >= F(1e16) || magnitude < F(1e-4)) {
    append_exponent(out, d);
  } else {
    append_positional(out, d, true);
  }
}

}  // namespace

void append_float_plain(std::string& out, float value) { plain(out, value); }
void append_float_debug(std::string& out, float value) { debug(out, value); }

std::string float_plain(float value) {
  std::string out;
  plain(out, value);
  return out;
}
std::string float_plain(double value) {
  std::string out;
  plain(out, value);
  return out;
}
std::string float_debug(float value) {
  std::string out;
  debug(out, value);
  return out;
}
std::string float_debug(double value) {
  std::string out;
  debug(out, value);
  return out;
}

}  // namespace qv7::core
