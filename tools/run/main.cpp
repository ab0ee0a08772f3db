#include <iostream>
#include <string>
#include <vector>

#include "run/run_main.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return qv7::run::run_main(args, std::cout, std::cerr);
}
