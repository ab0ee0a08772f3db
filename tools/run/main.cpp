/*
 * Sets up the process-wide handlers, passes the arguments without the program name to run_main,
 * and lets the standard output check turn its result into the exit code.
 */
#include <iostream>
#include <string>
#include <vector>

#include "core/interrupts_at_start.h"
#include "core/out_of_memory.h"
#include "core/standard_output.h"
#include "run/game_vm.h"
#include "run/run_main.h"

int main(int argc, char** argv) {
  qv7::core::install_interrupt_cleanup();
  qv7::core::install_out_of_memory_end();
  qv7::core::StandardOutputCheck standard_output;
  std::vector<std::string> args(argv + 1, argv + argc);
  qv7::run::leave_games_to_process_exit();
  return standard_output.exit_code(qv7::run::run_main(args, std::cout, std::cerr), std::cerr);
}
