/*
 * Turns arbitrary package text into one file name and attaches such a name to a folder. Unsafe
 * bytes are replaced first, then the length is cut, and the empty and device name checks come last
 * because they must judge the finished name.
 */
#include "pkg/safe_file_name.h"

#include <array>
#include <cstdint>

#include "core/text.h"

namespace qv7::pkg {
namespace {

constexpr char kReplacement = '_';
constexpr std::string_view kUnsafeCharacters = "./\\:*?\"<>|";
constexpr std::uint8_t kFirstPrintable = 0x20;
constexpr std::uint8_t kDelete = 0x7F;

constexpr std::array<std::string_view, 4> kDeviceNames = {"con", "nul", "aux", "prn"};
// COM1 to COM9 and LPT1 to LPT9.
constexpr std::array<std::string_view, 2> kNumberedDevices = {"com", "lpt"};

// The cast matters: where char is signed, UTF-8 bytes from 0x80 up would be negative and count as
// control characters.
bool is_unsafe(char c) {
  const auto byte = static_cast<std::uint8_t>(c);
  return byte < kFirstPrintable || byte == kDelete ||
         kUnsafeCharacters.find(c) != std::string_view::npos;
}

bool is_device_name(std::string_view name) {
  const std::string lower = core::ascii_lower(name);
  for (std::string_view device : kDeviceNames) {
    if (lower == device) return true;
  }
  if (lower.size() != 4 || lower[3] < '1' || lower[3] > '9') return false;
  for (std::string_view device : kNumberedDevices) {
    if (lower.compare(0, 3, device) == 0) return true;
  }
  return false;
}

bool is_continuation_byte(char c) { return (static_cast<std::uint8_t>(c) & 0xC0) == 0x80; }

}  // namespace

std::string safe_file_name(std::string_view text) {
  std::string name(text);
  for (char& c : name) {
    if (is_unsafe(c)) c = kReplacement;
  }
  if (name.size() > kMaxFileStemBytes) {
    // name[cut] is the first byte dropped. While it continues a character the cut moves back, so a
    // two-byte character at 199 and 200 goes whole and leaves 199 bytes.
    std::size_t cut = kMaxFileStemBytes;
    while (cut > 0 && is_continuation_byte(name[cut])) --cut;
    name.resize(cut);
  }
  if (name.empty() || is_device_name(name)) name += kReplacement;
  return name;
}

std::filesystem::path file_in_folder(const std::filesystem::path& folder, std::string_view leaf) {
  std::filesystem::path path = folder;
  path += std::filesystem::path::preferred_separator;
  path += std::string(leaf);
  return path;
}

}  // namespace qv7::pkg
