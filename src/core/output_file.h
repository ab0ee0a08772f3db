#pragma once
// OutputFile: one output of a run, written front to back and made final by
// commit(), the way the common command-line tools treat what they are told
// to write:
//
// - A regular file (or a path where none is yet) is written to an unnamed
//   temporary file in the folder of the file (O_TMPFILE), which gets a name
//   only when it is complete: at commit() it is linked in under a new
//   temporary name beside the file and renamed over it. Until then nothing
//   of it can be seen, and a process that ends in the middle, even by
//   SIGKILL, leaves nothing behind. Where the file system has no unnamed
//   files the temporary file is named from the start; a SIGINT, SIGTERM or
//   SIGHUP still removes it (core/interrupt_cleanup.h).
//   A file that exists keeps its permission bits, and its owner and group
//   where this process may give them.
// - A symbolic link is followed: the file it leads to is replaced as above
//   and the link stays.
// - A device or a FIFO is written straight through, in order: no temporary
//   file and no rename. Such an output cannot seek back (rewritable() is
//   false), so a format whose header holds sizes writes them first.
// - Anything else (a socket, say) is refused: "No such device or address".
//
//   QV7_TRY(OutputFile file, OutputFile::open(path));
//   QV7_TRY_VOID(file.write(bytes));
//   QV7_TRY_VOID(file.commit());
//
// Every error names the path the caller gave.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

#include "core/file_io.h"
#include "core/result.h"

namespace qv7::core {

class ScratchName;
struct OutputTarget;

class OutputFile {
 public:
  static Result<OutputFile, FileError> open(const std::filesystem::path& path);

  OutputFile(OutputFile&& other) noexcept;
  OutputFile& operator=(OutputFile&& other) noexcept;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  // Without a commit, the temporary file goes and the target stays as it
  // was (a device or FIFO has had what was written).
  ~OutputFile();

  // Appends the bytes.
  Result<void, FileError> write(std::string_view bytes);
  // Whether bytes already written may be written over (write_at): true for
  // a file replaced through its temporary file, false straight through.
  bool rewritable() const { return mode_ != Mode::kStraight; }
  // Writes over bytes written before, without moving the end. Only where
  // rewritable().
  Result<void, FileError> write_at(std::uint64_t offset, std::string_view bytes);
  // Makes the output final: a temporary file is flushed to disk, given the
  // old file's mode and owner and renamed over it; a device or FIFO is
  // closed. After a failure the temporary file is gone and the old file as
  // it was.
  Result<void, FileError> commit();

 private:
  enum class Mode : std::uint8_t {
    kUnnamed,   // O_TMPFILE, linked in at commit
    kNamed,     // a named temporary file, held for removal on a signal
    kStraight,  // a device or FIFO
  };
  OutputFile(std::filesystem::path path, const OutputTarget& target, int fd, Mode mode);
  Result<void, FileError> fail(int error);
  Result<void, FileError> write_all(std::string_view bytes, std::optional<std::uint64_t> offset);
  Result<void, FileError> keep_old_mode_and_owner();
  Result<void, FileError> link_unnamed_file();
  void discard();

  std::filesystem::path path_;    // as the caller named it, for errors
  std::filesystem::path target_;  // after symbolic links
  std::filesystem::path scratch_;  // the temporary file's name, once it has one
  std::unique_ptr<ScratchName> held_;  // that name, removed by an abnormal end
  int fd_ = -1;
  Mode mode_ = Mode::kStraight;
  // The regular file that was there, whose mode and owner the new one takes.
  bool replaces_ = false;
  std::uint32_t old_mode_ = 0;
  std::uint32_t old_uid_ = 0;
  std::uint32_t old_gid_ = 0;
};

}  // namespace qv7::core
