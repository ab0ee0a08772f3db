#include <cstdio>

// Placeholder until the program's commands are built.
int main() {
  std::fputs("usage: qv7-run <command> ...\n", stderr);
  return 2;
}
