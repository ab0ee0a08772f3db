#include "core/standard_streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace qv7::core {
namespace {

constexpr int kStandardStreams = 3;  // 0, 1 and 2
constexpr int kOutputStream = 1;

bool output_closed = false;

bool is_open(int fd) { return ::fcntl(fd, F_GETFD) != -1 || errno != EBADF; }

// A descriptor that reads as empty and refuses writes: /dev/null opened
// for reading, or where that cannot be opened, the reading end of a pipe
// whose writing end is gone.
int open_stand_in() {
  const int null = ::open("/dev/null", O_RDONLY);
  if (null >= 0) return null;
  int ends[2];
  if (::pipe(ends) != 0) return -1;
  ::close(ends[1]);
  return ends[0];
}

void reserve_standard_streams(int, char**, char**) {
  for (int fd = 0; fd < kStandardStreams; ++fd) {
    if (is_open(fd)) continue;
    if (fd == kOutputStream) output_closed = true;
    // The lower numbers are open, so the lowest free one is this one; a
    // pipe's end that landed elsewhere is moved in.
    const int stand_in = open_stand_in();
    if (stand_in < 0 || stand_in == fd) continue;
    ::dup2(stand_in, fd);
    ::close(stand_in);
  }
}

}  // namespace

// Run from the executable's pre-initialisation array: before the shared
// libraries' constructors and before any static object of the program
// (the sound library's settings file is one) opens a file. The entry is
// linked into every program that checks its standard output, since that
// check asks standard_output_closed_at_start().
__attribute__((section(".preinit_array"), used)) static void (*const reserve_at_start)(int, char**, char**) =
    &reserve_standard_streams;

bool standard_output_closed_at_start() { return output_closed; }

}  // namespace qv7::core
