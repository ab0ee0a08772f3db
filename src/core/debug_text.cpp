#include "core/debug_text.h"

#include <fmt/format.h>

namespace qv7::core {
namespace {

// A character decoded from UTF-8 and how many bytes it took; none for a
// byte that does not start a valid sequence.
struct Decoded {
  char32_t cp = 0;
  std::size_t length = 0;
};

Decoded decode_utf8(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  std::size_t length = 0;
  char32_t cp = 0;
  if (lead < 0x80) return {lead, 1};
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    cp = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    cp = lead & 0x07;
  } else {
    return {};
  }
  if (text.size() - at < length) return {};
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[at + i]);
    if ((next & 0xC0) != 0x80) return {};
    cp = (cp << 6) | (next & 0x3F);
  }
  const char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < smallest[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {};
  return {cp, length};
}

// C0 controls, DEL and the C1 controls: a terminal acts on them.
bool is_terminal_control(char32_t cp) { return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F); }

// Characters that would vanish or move the cursor in a terminal: the
// control characters and the invisible format characters.
bool needs_escape(char32_t cp) {
  if (is_terminal_control(cp)) return true;
  if (cp == 0xAD) return true;                     // soft hyphen
  if (cp >= 0x200B && cp <= 0x200F) return true;   // zero-width and direction marks
  if (cp >= 0x2028 && cp <= 0x202E) return true;   // line/paragraph separators, embeddings
  if (cp >= 0x2060 && cp <= 0x2064) return true;   // word joiner, invisible operators
  if (cp == 0xFEFF) return true;                   // byte order mark
  if (cp >= 0xFFF9 && cp <= 0xFFFB) return true;   // interlinear annotation
  return false;
}

// The debug form's short escapes; none for other characters.
const char* debug_short_escape(char ch) {
  switch (ch) {
    case '"': return "\\\"";
    case '\\': return "\\\\";
    case '\n': return "\\n";
    case '\r': return "\\r";
    case '\t': return "\\t";
    case '\0': return "\\0";
    default: return nullptr;
  }
}

enum class EscapeForm { Debug, ControlsOnly };

// Writes `text` with the characters the form picks as \u{x}, and each byte
// that is not part of valid UTF-8 as \xNN rather than pass a broken sequence
// on. The debug form also gives quotes, backslashes and the common controls
// their short escapes.
void append_escaped(std::string& out, std::string_view text, EscapeForm form) {
  std::size_t at = 0;
  while (at < text.size()) {
    if (form == EscapeForm::Debug) {
      if (const char* short_form = debug_short_escape(text[at])) {
        out += short_form;
        ++at;
        continue;
      }
    }
    const Decoded d = decode_utf8(text, at);
    if (d.length == 0) {
      fmt::format_to(std::back_inserter(out), "\\x{:02x}", static_cast<unsigned char>(text[at]));
      ++at;
      continue;
    }
    const bool escape = form == EscapeForm::Debug ? needs_escape(d.cp) : is_terminal_control(d.cp);
    if (escape) {
      fmt::format_to(std::back_inserter(out), "\\u{{{:x}}}", static_cast<std::uint32_t>(d.cp));
    } else {
      out.append(text.substr(at, d.length));
    }
    at += d.length;
  }
}

}  // namespace

void append_quoted(std::string& out, std::string_view text) {
  out += '"';
  append_escaped(out, text, EscapeForm::Debug);
  out += '"';
}

std::string quoted(std::string_view text) {
  std::string out;
  append_quoted(out, text);
  return out;
}

std::string escape_controls(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  append_escaped(out, text, EscapeForm::ControlsOnly);
  return out;
}

}  // namespace qv7::core
