// out_of_memory_run <how> <file>: a program of the test build that ends as
// the built programs do when memory runs out, for the out-of-memory tests
// (tests/core/out_of_memory_test.cpp). It starts as they do (the signals
// blocked from the start, the signal thread, the out-of-memory end, the
// standard output's check), makes the file and holds its name as a
// scratch name, writes "report" to the standard output without flushing it
// and then:
//   main      throws std::bad_alloc in main, where nothing catches it
//   thread    throws it in a second thread
//   threads   throws it in four threads at once
//   noexcept  throws it out of a noexcept function
//   locked    throws it while another thread holds the standard output's
//             lock, as one stopped in the middle of a write would
//   allocate  asks for 2 GiB, which the test's limit on the address space
//             does not leave
//   other     throws std::runtime_error, which is not about memory
//   none      calls std::terminate with no exception
// and with `read` reads the file (which it neither makes nor holds) whole,
// its first 16 bytes first, printing what each read gave and how many
// bytes the vector held afterwards.

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <latch>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/file_io.h"
#include "core/interrupts_at_start.h"
#include "core/out_of_memory.h"
#include "core/regular_file.h"
#include "core/standard_output.h"

namespace {

constexpr int kRunsOutTogether = 4;
constexpr std::size_t kHeadBytes = 16;
constexpr std::size_t kTooMuch = std::size_t{2} << 30;

[[noreturn]] void wait_forever() {
  std::mutex mutex;
  std::condition_variable never;
  std::unique_lock lock(mutex);
  for (;;) never.wait(lock);
}

void throw_bad_alloc() { throw std::bad_alloc(); }
// Called through a pointer, so that the compiler cannot tell the noexcept
// function below throws.
void (*volatile g_throw_bad_alloc)() = throw_bad_alloc;
void does_not_throw() noexcept { g_throw_bad_alloc(); }

// The reads of `read`: the head, then the rest of the file into the same
// bytes, then the whole file anew.
int read_whole(const std::string& path) {
  std::vector<std::uint8_t> bytes;
  auto file = qv7::core::RegularFile::open(path);
  if (!file.ok()) return 2;
  if (!file->read_until(bytes, kHeadBytes).ok()) return 2;
  auto rest = file->read_rest(bytes, UINT64_MAX);
  std::cout << (rest.ok() ? "read" : rest.error().text()) << "\nheld " << bytes.size() << "\n";
  auto whole = qv7::core::read_file_bytes(path, UINT64_MAX);
  std::cout << (whole.ok() ? "read" : whole.error().text()) << "\n";
  return 0;
}

int run_out(std::string_view how) {
  if (how == "main") throw_bad_alloc();
  if (how == "thread") std::thread(throw_bad_alloc).join();
  if (how == "threads") {
    std::latch start(kRunsOutTogether);
    std::vector<std::thread> threads;
    for (int i = 0; i < kRunsOutTogether; ++i) {
      threads.emplace_back([&start] {
        start.arrive_and_wait();
        throw_bad_alloc();
      });
    }
    for (std::thread& thread : threads) thread.join();
  }
  if (how == "noexcept") does_not_throw();
  if (how == "locked") {
    std::latch locked(1);
    std::thread([&locked] {
      ::flockfile(stdout);
      locked.count_down();
      wait_forever();
    }).detach();
    locked.wait();
    throw_bad_alloc();
  }
  if (how == "allocate") {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(kTooMuch);
    return 3;
  }
  if (how == "other") throw std::runtime_error("not about memory");
  if (how == "none") std::terminate();
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  qv7::core::install_interrupt_cleanup();
  qv7::core::install_out_of_memory_end();
  qv7::core::StandardOutputCheck standard_output;
  if (argc != 3) return 2;
  const std::string_view how = argv[1];
  const std::string file = argv[2];
  if (how == "read") return standard_output.exit_code(read_whole(file), std::cerr);
  qv7::core::ScratchName held;
  const int fd = held.make(file, [&] { return ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644); });
  if (fd < 0) return 2;
  ::close(fd);
  std::cout << "report\n";
  return standard_output.exit_code(run_out(how), std::cerr);
}
