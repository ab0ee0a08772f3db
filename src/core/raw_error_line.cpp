/*
 * Gathers the message in a fixed stack buffer, then repeats write() from where the last one
 * stopped until all is out or one fails.
 */
#include "core/raw_error_line.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace qv7::core {

void write_raw_error_line(std::initializer_list<std::string_view> parts) {
  char line[kMaxRawLineBytes];
  std::size_t size = 0;
  for (const std::string_view part : parts) {
    // Keeps one byte back for the newline, so at most 511 bytes of text fit.
    const std::size_t n = std::min(part.size(), sizeof(line) - 1 - size);
    std::memcpy(line + size, part.data(), n);
    size += n;
  }
  line[size++] = '\n';
  for (std::size_t done = 0; done < size;) {
    const ssize_t n = ::write(STDERR_FILENO, line + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace qv7::core
