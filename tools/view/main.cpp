#include <cstdio>

// The viewer's commands are not built yet: every command line gets the usage
// text, as a malformed one would.
int main() {
  std::fputs(
      "usage: qv7-view shot <QV7 folder> <map> <out.png> [x,y,z,pitch,yaw]\n"
      "       qv7-view play <QV7 folder> <map> <out.png> [ticks]\n",
      stderr);
  return 2;
}
