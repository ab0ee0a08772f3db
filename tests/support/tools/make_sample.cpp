// qv7-make-sample <output file>: writes a small sample package built by the
// test package builder, so the tools have something to show without game data.

#include <cstdio>
#include <iostream>

#include "support/file_bytes.h"
#include "support/sample_packages.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: qv7-make-sample <output file>\n", stderr);
    return 2;
  }
  const qv7::testing::ByteVec bytes = qv7::testing::sample_package().bytes;
  if (!qv7::testing::write_file_bytes(argv[1], bytes)) {
    std::cerr << "error: cannot write " << argv[1] << '\n';
    return 1;
  }
  return 0;
}
