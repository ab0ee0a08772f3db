#pragma once
// `qv7-run call`: runs one script function of the game on a fresh object of
// its class, outside any level, and reports the result, the statements run,
// the time taken, the arguments after the call and the script log.

#include <ostream>
#include <span>
#include <string>
#include <string_view>

#include "run/run_main.h"

namespace qv7::run {

// Exit code 0 when the function returned a value, 1 when it stopped with a
// script error; a class or function that does not exist is an error. `err`
// names the packages that could not be loaded.
CommandOutcome cmd_call(std::string_view folder, std::string_view class_word,
                        std::string_view function_word, std::span<const std::string> arg_words,
                        std::ostream& out, std::ostream& err);

}  // namespace qv7::run
