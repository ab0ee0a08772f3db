#include "core/output_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "core/file_io.h"
#include "core/interrupt_cleanup.h"
#include "core/output_path.h"
#include "support/special_files.h"
#include "support/temp_dir.h"

namespace qv7::core {
namespace {

namespace fs = std::filesystem;

std::set<std::string> entries_of(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

struct stat stat_of(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info;
}

class OutputFileTest : public ::testing::Test {
 protected:
  testing::TempDir dir_;
};

// A link is followed and stays a link; what it leads to is replaced as a
// plain file would be, relative links read from their own folder, a link
// to nothing makes the file it names.
TEST_F(OutputFileTest, LinksAreFollowedAndStay) {
  const fs::path& dir = dir_.path();
  dir_.write("real.png", "old");
  dir_.make_dir("sub");
  fs::create_symlink("real.png", dir / "out.png");
  fs::create_symlink("../out.png", dir / "sub" / "chain.png");  // a link to a link
  fs::create_symlink("made.png", dir / "dangling.png");
  for (const char* written : {"out.png", "sub/chain.png", "dangling.png"}) {
    ASSERT_TRUE(write_file_replacing(dir / written, written).ok()) << written;
    EXPECT_TRUE(fs::is_symlink(dir / written)) << written;
    EXPECT_EQ(dir_.read(written), written);
  }
  EXPECT_EQ(dir_.read("real.png"), "sub/chain.png");
  EXPECT_EQ(dir_.read("made.png"), "dangling.png");
  EXPECT_EQ(entries_of(dir), (std::set<std::string>{"real.png", "out.png", "sub", "dangling.png", "made.png"}));

  fs::create_symlink("loop2", dir / "loop1");
  fs::create_symlink("loop1", dir / "loop2");
  auto looped = write_file_replacing(dir / "loop1", "x");
  ASSERT_FALSE(looped.ok());
  EXPECT_EQ(looped.error().text(), (dir / "loop1").string() + ": Too many levels of symbolic links");
}

// A file that exists keeps its permission bits, and, where the process may
// give it one, its owner and group.
TEST_F(OutputFileTest, AReplacedFileKeepsItsModeAndOwner) {
  const fs::path private_file = dir_.write("private.png", "old");
  ASSERT_EQ(::chmod(private_file.c_str(), 0600), 0);
  const fs::path odd_file = dir_.write("odd.png", "old");
  ASSERT_EQ(::chmod(odd_file.c_str(), 0751), 0);
  const bool may_give_away = ::geteuid() == 0;
  constexpr uid_t kOtherUser = 4321;
  constexpr gid_t kOtherGroup = 4322;
  if (may_give_away) {
    ASSERT_EQ(::chown(odd_file.c_str(), kOtherUser, kOtherGroup), 0);
  }
  const mode_t saved = ::umask(022);
  ASSERT_TRUE(write_file_replacing(private_file, "new").ok());
  ASSERT_TRUE(write_file_replacing(odd_file, "new").ok());
  ::umask(saved);
  EXPECT_EQ(stat_of(private_file).st_mode & 07777, 0600u);
  EXPECT_EQ(stat_of(odd_file).st_mode & 07777, 0751u);
  if (may_give_away) {
    EXPECT_EQ(stat_of(odd_file).st_uid, kOtherUser);
    EXPECT_EQ(stat_of(odd_file).st_gid, kOtherGroup);
  }
  EXPECT_EQ(dir_.read("odd.png"), "new");
}

// A device or FIFO is written straight through, in order, and stays what it
// is; no temporary file is made beside it.
TEST_F(OutputFileTest, DevicesAndFifosAreWrittenStraightThrough) {
  const fs::path& dir = dir_.path();
  const std::string contents(200000, 'w');  // more than a FIFO holds at once
  testing::FifoReader reader(dir / "fifo");
  ASSERT_TRUE(reader.made());
  {
    auto file = OutputFile::open(dir / "fifo");
    ASSERT_TRUE(file.ok()) << file.error().text();
    EXPECT_FALSE(file->rewritable());
    ASSERT_TRUE(file->write(contents).ok());
    ASSERT_TRUE(file->commit().ok());
  }
  EXPECT_EQ(reader.bytes(), contents);
  EXPECT_TRUE(S_ISFIFO(stat_of(dir / "fifo").st_mode));

  if (testing::make_null_device(dir / "null")) {
    fs::create_symlink("null", dir / "to-null");
    for (const char* name : {"null", "to-null"}) {
      ASSERT_TRUE(write_file_replacing(dir / name, contents).ok()) << name;
    }
    EXPECT_TRUE(S_ISCHR(stat_of(dir / "null").st_mode));
    EXPECT_TRUE(fs::is_symlink(dir / "to-null"));
  }
  std::set<std::string> left = entries_of(dir);
  left.erase("null");
  left.erase("to-null");
  EXPECT_EQ(left, std::set<std::string>{"fifo"});
}

// What can neither be replaced nor written to is refused, both by the check
// made before a run and by the writer, which then makes nothing.
TEST_F(OutputFileTest, ASocketIsRefused) {
  const fs::path socket = dir_.path() / "sock";
  if (!testing::make_socket(socket)) GTEST_SKIP() << "no socket could be made";
  const std::string expected = socket.string() + ": No such device or address";
  auto checked = check_output_file(socket);
  ASSERT_FALSE(checked.ok());
  EXPECT_EQ(checked.error(), expected);
  auto written = write_file_replacing(socket, "x");
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.error().text(), expected);
  EXPECT_EQ(entries_of(dir_.path()), std::set<std::string>{"sock"});
}

// A file written in parts may have its first bytes written again (a header
// whose sizes are known at the end); until the commit the old file stands,
// and a file given up leaves it as it was.
TEST_F(OutputFileTest, AFileIsSeenOnlyOnceItIsCommitted) {
  const fs::path target = dir_.write("out.wav", "old");
  {
    auto file = OutputFile::open(target);
    ASSERT_TRUE(file.ok()) << file.error().text();
    ASSERT_TRUE(file->rewritable());
    ASSERT_TRUE(file->write("....body").ok());
    ASSERT_TRUE(file->write_at(0, "HEAD").ok());
    EXPECT_EQ(dir_.read("out.wav"), "old");
    EXPECT_EQ(entries_of(dir_.path()), std::set<std::string>{"out.wav"});
    ASSERT_TRUE(file->commit().ok());
  }
  EXPECT_EQ(dir_.read("out.wav"), "HEADbody");
  {
    auto abandoned = OutputFile::open(target);
    ASSERT_TRUE(abandoned.ok());
    ASSERT_TRUE(abandoned->write("never seen").ok());
  }
  EXPECT_EQ(dir_.read("out.wav"), "HEADbody");
  EXPECT_EQ(entries_of(dir_.path()), std::set<std::string>{"out.wav"});
}

// The checks before a run go by what the path leads to: a device or FIFO is
// fine, a link is looked through to its target's folder.
TEST_F(OutputFileTest, TheCheckBeforeARunFollowsLinks) {
  const fs::path& dir = dir_.path();
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  dir_.make_dir("folder");
  fs::create_symlink("folder", dir / "to-folder");
  fs::create_symlink("nowhere/x.png", dir / "to-nowhere");
  fs::create_symlink("folder/x.png", dir / "into-folder");
  const struct {
    const char* name;
    const char* reason;  // empty: fine
  } cases[] = {
      {"fifo", ""},
      {"into-folder", ""},
      {"to-folder", "Is a directory"},
      {"to-nowhere", "No such file or directory"},
  };
  for (const auto& c : cases) {
    auto checked = check_output_file(dir / c.name);
    if (c.reason[0] == '\0') {
      EXPECT_TRUE(checked.ok()) << c.name << ": " << checked.error();
    } else {
      ASSERT_FALSE(checked.ok()) << c.name;
      EXPECT_EQ(checked.error(), (dir / c.name).string() + ": " + c.reason);
    }
  }
}

// Two outputs of one command are one file when their paths meet once the
// links are followed, or when they name one existing file; a device may
// take both.
TEST_F(OutputFileTest, OutputsThatNameOneFileAreTold) {
  const fs::path& dir = dir_.path();
  dir_.write("p.png", "x");
  dir_.make_dir("sub");
  fs::create_symlink("p.png", dir / "link.png");
  fs::create_hard_link(dir / "p.png", dir / "hard.png");
  fs::create_symlink(dir / "sub", dir / "sub-link");
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  const bool device = testing::make_null_device(dir / "null");
  const struct {
    fs::path first;
    fs::path second;
    bool one_file;
  } cases[] = {
      {dir / "p.png", dir / "p.png", true},
      {dir / "p.png", dir / "link.png", true},
      {dir / "p.png", dir / "hard.png", true},
      {dir / "sub/../p.png", dir / "p.png", true},
      {dir / "sub/new.wav", dir / "sub-link/new.wav", true},  // neither exists yet
      {dir / "new.wav", dir / "sub/new.wav", false},
      {dir / "fifo", dir / "fifo", true},
      {dir / "p.png", dir / "q.png", false},
      {dir / "null", dir / "null", false},
  };
  for (const auto& c : cases) {
    if (!device && c.first.filename() == "null") continue;
    const std::array<NamedOutput, 2> outputs{NamedOutput{"the image", c.first}, NamedOutput{"QV7_AUDIO_OUT", c.second}};
    auto checked = check_distinct_outputs(outputs);
    EXPECT_EQ(!checked.ok(), c.one_file) << c.first << " " << c.second;
    if (!checked.ok()) {
      EXPECT_EQ(checked.error(), "the image " + c.first.string() + " and QV7_AUDIO_OUT " + c.second.string() +
                                     " name one file");
    }
  }
}

// Runs `body` in a child process and gives its wait status.
template <typename Body>
int status_of_child(Body body) {
  const pid_t child = ::fork();
  if (child == 0) {
    body();
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return status;
}

// Sends the signal to this process (raise() would leave it blocked on this
// thread: only the signal thread takes them) and waits for it to end.
[[noreturn]] void end_by(int signal_number) {
  ::kill(::getpid(), signal_number);
  for (;;) ::pause();
}

// A run ended by SIGINT or SIGTERM while it writes leaves no temporary
// file, and still ends by the signal; a temporary file that has a name (the
// moment before its rename, or a file system without unnamed files) is
// removed by the signal thread. Even SIGKILL leaves nothing of an unnamed
// one.
TEST_F(OutputFileTest, ASignalDuringAWriteLeavesNoTemporaryFile) {
  const fs::path& dir = dir_.path();
  dir_.write("out.png", "old");
  for (const int signal_number : {SIGINT, SIGTERM, SIGKILL}) {
    const int status = status_of_child([&] {
      install_interrupt_cleanup();
      auto file = OutputFile::open(dir / "out.png");
      if (!file.ok() || !file->write(std::string(100000, 'p')).ok()) ::_exit(2);
      end_by(signal_number);
    });
    ASSERT_TRUE(WIFSIGNALED(status)) << signal_number;
    EXPECT_EQ(WTERMSIG(status), signal_number);
    EXPECT_EQ(entries_of(dir), std::set<std::string>{"out.png"}) << signal_number;
  }
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    const int status = status_of_child([&] {
      install_interrupt_cleanup();
      const fs::path named = dir / "out.png.abcdefgh.tmp";
      ScratchName held;
      if (held.make(named, [&] { return ::open(named.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644); }) < 0) {
        ::_exit(2);
      }
      end_by(signal_number);
    });
    ASSERT_TRUE(WIFSIGNALED(status)) << signal_number;
    EXPECT_EQ(WTERMSIG(status), signal_number);
    EXPECT_EQ(entries_of(dir), std::set<std::string>{"out.png"}) << signal_number;
  }
  EXPECT_EQ(dir_.read("out.png"), "old");
}

// While a run takes the signals, the first one only asks it to stop.
TEST_F(OutputFileTest, ARunThatTakesSignalsIsAskedToStop) {
  const int status = status_of_child([] {
    install_interrupt_cleanup();
    InterruptsEndTheRun taking;
    if (interrupt_signal() != 0) ::_exit(2);
    ::kill(::getpid(), SIGINT);
    // The signal thread notes it a moment later.
    for (int waited_ms = 0; interrupt_signal() == 0 && waited_ms < 5000; ++waited_ms) ::usleep(1000);
    ::_exit(interrupt_signal() == SIGINT ? 0 : 3);
  });
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace qv7::core
