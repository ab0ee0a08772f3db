#include <cstdio>

// The runner's commands are not built yet: every command line gets the usage
// line, as a malformed one would.
int main() {
  std::fputs("usage: qv7-run classes <QV7 folder> [class]\n", stderr);
  return 2;
}
