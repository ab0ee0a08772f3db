#pragma once
// RegularFile: a file opened for reading front to back, in as many parts as
// the reader wants. Opening refuses anything but a regular file (a folder, a
// device, a FIFO, a socket) before a byte is read, and never waits for a
// FIFO's writer. The size the file tells at opening lets a reader refuse a
// file too large for its format before reading it; the reads themselves
// still stop where the file really ends, and never take more than asked,
// should the file shrink or grow meanwhile. A read for which memory runs
// out fails as an unreadable file does, "Cannot allocate memory"
// (std::errc::not_enough_memory), and leaves the bytes as they were before
// it.
//
//   QV7_TRY(RegularFile file, RegularFile::open(path));
//   std::vector<std::uint8_t> bytes;
//   QV7_TRY_VOID(file.read_until(bytes, kHeaderBytes));   // check these first
//   QV7_TRY_VOID(file.read_rest(bytes, kMaxFileBytes));   // then the rest

#include <cstdint>
#include <filesystem>
#include <system_error>
#include <vector>

#include "core/file_io.h"
#include "core/result.h"

namespace qv7::core {

// The error of opening something that is not a regular file, a folder
// excepted (that one is the system's own "Is a directory").
std::error_code not_regular_file_error();

class RegularFile {
 public:
  // The file at `path`, after symbolic links. The error names the path.
  static Result<RegularFile, FileError> open(const std::filesystem::path& path);

  RegularFile(RegularFile&& other) noexcept;
  RegularFile& operator=(RegularFile&& other) noexcept;
  RegularFile(const RegularFile&) = delete;
  RegularFile& operator=(const RegularFile&) = delete;
  ~RegularFile();

  // The size the file told when it was opened.
  std::uint64_t size() const { return size_; }

  // Appends the file's next bytes to `bytes` until it holds `count` bytes
  // in all or the file ends.
  Result<void, FileError> read_until(std::vector<std::uint8_t>& bytes, std::uint64_t count);
  // Appends the rest of the file to `bytes`. A file whose size, or whose
  // bytes with those `bytes` held already, would pass `max_bytes` in all
  // fails with "File too large": the size told is checked before reading,
  // and a file that grows past it is not read further.
  Result<void, FileError> read_rest(std::vector<std::uint8_t>& bytes, std::uint64_t max_bytes);

 private:
  RegularFile(std::filesystem::path path, int fd, std::uint64_t size)
      : path_(std::move(path)), fd_(fd), size_(size) {}
  // Reads until `bytes` holds `limit` bytes or the file ends; true when the
  // end was found.
  Result<bool, FileError> fill(std::vector<std::uint8_t>& bytes, std::uint64_t limit);

  std::filesystem::path path_;
  int fd_ = -1;
  std::uint64_t size_ = 0;
};

}  // namespace qv7::core
