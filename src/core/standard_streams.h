#pragma once
// A program started with a standard stream closed (`>&-`, as daemons, cron
// and some launchers start them) would hand that number to the next file
// it opens, and its report would then be written into that file: a WAV or
// PNG corrupted, and a failure that looks like success. So before anything
// else runs, even before the libraries' own start-up code, every closed
// one of 0, 1 and 2 gets a stand-in that keeps its number taken: an input
// that reads as empty and cannot be written, so that a write to a closed
// output still fails as it would have (EBADF) and the output check can say
// so.

namespace qv7::core {

// Whether the standard output was closed when the program started. The
// stand-in is then in its place; a report written to it is lost, so the
// program must end as one whose output could not be written.
bool standard_output_closed_at_start();

}  // namespace qv7::core
