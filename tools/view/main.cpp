/*
 * Passes the arguments after the program's name to view_main and returns its result.
 */
#include <iostream>
#include <string>
#include <vector>

#include "view/view_main.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return qv7::view::view_main(args, std::cout, std::cerr);
}
