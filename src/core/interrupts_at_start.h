#pragma once
// Included by a program's main.cpp, and there only: it puts
// block_interrupts_at_start() (core/interrupt_cleanup.h) in the
// executable's pre-initialisation array, which runs before the shared
// libraries' constructors and before any static object of the program, so
// before any library can start a thread. Every thread then inherits the
// blocked signals, and main's install_interrupt_cleanup() starts the one
// thread that takes them. A test program that links the libraries leaves
// it out and keeps the signals as usual.

#include "core/interrupt_cleanup.h"

namespace qv7::core {

__attribute__((section(".preinit_array"), used)) static void (*const block_interrupts_entry)(int, char**,
                                                                                           char**) =
    &block_interrupts_at_start;

}  // namespace qv7::core
