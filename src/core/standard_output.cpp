#include "core/standard_output.h"

#include <cerrno>
#include <cstdio>
#include <iostream>
#include <system_error>

#include "core/standard_streams.h"

namespace qv7::core {

// Forwards every operation to the buffer std::cout had (which writes
// through to stdout) and keeps the errno of the first one that fails.
class StandardOutputCheck::WatchedBuffer : public std::streambuf {
 public:
  explicit WatchedBuffer(std::streambuf* target) : target_(target) {}

  int first_error() const { return error_; }

  void note_failure(int error) {
    // A failure that left errno alone still failed.
    if (error_ == 0) error_ = error != 0 ? error : EIO;
  }

 protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    errno = 0;
    const int_type put = target_->sputc(traits_type::to_char_type(c));
    if (traits_type::eq_int_type(put, traits_type::eof())) note_failure(errno);
    return put;
  }

  std::streamsize xsputn(const char_type* text, std::streamsize count) override {
    errno = 0;
    const std::streamsize put = target_->sputn(text, count);
    if (put < count) note_failure(errno);
    return put;
  }

  int sync() override {
    errno = 0;
    const int synced = target_->pubsync();
    if (synced != 0) note_failure(errno);
    return synced;
  }

 private:
  std::streambuf* target_;
  int error_ = 0;
};

StandardOutputCheck::StandardOutputCheck()
    : watched_(std::make_unique<WatchedBuffer>(std::cout.rdbuf())), original_(std::cout.rdbuf(watched_.get())) {}

StandardOutputCheck::~StandardOutputCheck() { std::cout.rdbuf(original_); }

int StandardOutputCheck::exit_code(int code, std::ostream& err) {
  std::cout.flush();
  // Whatever reached stdout by another way than std::cout.
  errno = 0;
  if (std::fflush(stdout) != 0) watched_->note_failure(errno);
  if (std::ferror(stdout) || std::cout.bad()) watched_->note_failure(0);
  // A closed output fails whether or not the command wrote to it: what it
  // would have said is lost either way.
  if (standard_output_closed_at_start()) watched_->note_failure(EBADF);
  if (watched_->first_error() == 0) return code;
  err << "error: standard output: " << std::generic_category().message(watched_->first_error()) << '\n';
  return 1;
}

}  // namespace qv7::core
