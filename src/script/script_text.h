#pragma once
// The script's own text conversions: its integer and float parsers (which
// never fail: unparsable text reads as 0), its fixed six-decimal float text,
// and taking texts apart by character rather than by byte.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qv7::script {

// The longest prefix of ASCII digits (the first may be "+" or "-") after
// trimming, as a signed 32-bit decimal; 0 when the prefix holds no digit or
// does not fit (no saturation).
std::int32_t str_to_int(std::string_view text);

// The longest prefix of ASCII digits and full stops (the first may be a
// sign) after trimming, as the nearest float. No exponent. Accepted forms:
// "5", "5.", ".5", "5.25"; anything else (empty, a sign or point alone, two
// points) gives 0.0.
float str_to_float(std::string_view text);

// The exact value in fixed-point notation with six decimals, correctly
// rounded with ties to even: 1.000000, 0.007812, -0.000000, NaN, inf, -inf.
std::string float_to_text(float value);
void append_float_text(std::string& out, float value);

// The characters (Unicode scalar values) of a UTF-8 text in order; a byte
// that does not begin a valid sequence counts as one U+FFFD character.
std::vector<char32_t> text_chars(std::string_view text);

// The first n characters of the text, or the whole text when it has fewer.
std::string first_chars(std::string_view text, std::size_t n);

// The same counts over long texts, a run of ASCII bytes eight at a time:
// the number of characters text_chars finds, and the length in bytes of
// first_chars(text, n).
std::size_t count_chars(std::string_view text);
std::size_t first_chars_bytes(std::string_view text, std::size_t n);

// Whether every byte is below 0x80, so that characters are bytes.
bool all_ascii(std::string_view text);

// The byte position of the first occurrence of `needle` in `text` (0 for an
// empty needle; npos when there is none), in time linear in the two lengths
// however the bytes repeat.
std::size_t find_bytes(std::string_view text, std::string_view needle);

}  // namespace qv7::script
