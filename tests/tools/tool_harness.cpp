/*
 * Runs the tools for the tests and brings back exit code and output as one value. An entry point
 * is called in this process with string streams; a built program is spawned with its streams led
 * to files, waited for, and only then are the files read. Other helpers put script objects into a
 * kit world, write copies of the demo game, filter report lines and compare text with golden
 * files. The demo game suite keeps its folder in a static pointer, so its paths can be asked for
 * only between the suite's set-up and tear-down.
 */
#include "tool_harness.h"

#include <gtest/gtest.h>
#include <png.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <system_error>

#include "package/set.h"
#include "pkg/pkg_main.h"
#include "render/gpu_fixture.h"
#include "run/run_main.h"
#include "script/state.h"
#include "script/vm.h"
#include "support/demo_game.h"
#include "support/golden_file.h"
#include "support/world_kit/world_kit.h"
#include "view/view_main.h"

namespace qv7::testing {

namespace fs = std::filesystem;

Image read_png(const std::filesystem::path& path) {
  png_image image{};
  // libpng's simplified reader refuses an image whose version is not set before the first call.
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.string().c_str())) {
    ADD_FAILURE() << "not a PNG: " << path;
    return {};
  }
  // The format has to be chosen between the two read calls: PNG_IMAGE_SIZE depends on it and the
  // second call converts to it. A 2 x 2 picture needs 2 * 2 * 4 = 16 bytes.
  image.format = PNG_FORMAT_RGBA;
  Image out{image.width, image.height, std::vector<std::uint8_t>(PNG_IMAGE_SIZE(image))};
  // A row stride of 0 means rows packed without gaps, which matches the buffer size above.
  EXPECT_TRUE(png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr)) << path;
  return out;
}

ToolOutcome run_pkg(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  const int code = pkg::pkg_main(args, out, err);
  return {code, out.str(), err.str()};
}

ToolOutcome run_runner(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  const int code = run::run_main(args, out, err);
  return {code, out.str(), err.str()};
}

ToolOutcome run_viewer(const std::vector<std::string>& args) { return run_viewer(args, {}); }

ToolOutcome run_viewer(const std::vector<std::string>& args, const view::ViewHooks& hooks) {
  std::ostringstream out, err;
  const int code = view::view_main(args, out, err, hooks);
  return {code, out.str(), err.str()};
}

void enter_state(KitWorld& w, script::ObjId object, std::string_view class_name,
                 std::optional<std::string_view> state) {
  std::optional<script::EntryIndex> entry;
  if (state) {
    entry = script::find_state(w.vm(), w.cls(class_name), w.vm().db.intern_name(*state));
    if (!entry) ADD_FAILURE() << class_name << " has no state " << *state;
  }
  // After a failed lookup the entry is still empty, so the object is left in no state and the test
  // goes on with the failure recorded.
  w.vm().db.objects.at(object).state = entry;
}

script::ObjId package_export_object(KitWorld& w, std::string_view package, std::size_t export_index) {
  auto loaded = package::package_set_load(w.packages(), package);
  if (!loaded.ok()) {
    ADD_FAILURE() << "package " << package << " does not load";
    return {};
  }
  return w.vm().db.object_for_export(**loaded, export_index);
}

script::ObjId object_of_missing_package(KitWorld& w, std::string_view class_name) {
  const script::ObjId id = w.add_object(class_name, "Gone");
  // The object is made in the ordinary way first; only its export key is then replaced, so that it
  // points at export 0 of the absent package.
  w.vm().db.objects.at(id).export_key = script::PackageKey{std::make_shared<const std::string>("gone"), 0};
  return id;
}

TempDir* DemoGameSuite::dir_ = nullptr;

void DemoGameSuite::SetUpTestSuite() {
  // The folder has to outlive the single tests, each of which gets a new fixture object, so it
  // hangs on a static pointer. Deriving suites can share that pointer because they run one after
  // another.
  dir_ = new TempDir;
  std::string error;
  ASSERT_TRUE(write_demo_game(game(), &error)) << error;
}

void DemoGameSuite::TearDownTestSuite() {
  delete dir_;
  dir_ = nullptr;
}

fs::path DemoGameSuite::folder() { return dir_->path(); }

fs::path DemoGameSuite::game() { return folder() / "demo-game"; }

DemoGameCopy::DemoGameCopy() {
  std::string error;
  // EXPECT and not ASSERT, because ASSERT returns from the function and cannot be used in a
  // constructor.
  EXPECT_TRUE(write_demo_game(game_, &error)) << error;
}

view::ViewHooks validated_gpu() {
  view::ViewHooks hooks;
  hooks.gpu_source = []() -> core::Result<view::SharedGpu, std::string> {
    // The empty deleter leaves the GPU alone when the viewer drops its last reference: the render
    // tests own it and go on using it.
    return view::SharedGpu(&render::gpu_test::shared_gpu(), [](render::Gpu*) {});
  };
  return hooks;
}

namespace {

// One word for the shell, whatever characters it holds.
std::string shell_quoted(const std::string& word) {
  std::string quoted = "'";
  for (const char c : word) {
    if (c == '\'') {
      // A single quote cannot stand inside single quotes, so the word is closed, an escaped quote
      // added and the word opened again: it's becomes 'it'\''s'.
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  quoted += '\'';
  return quoted;
}

}  // namespace

StartedProgram start_program(const std::string& program, const std::vector<std::string>& args,
                             const fs::path& out, const fs::path& err,
                             const std::vector<std::pair<std::string, std::string>>& env) {
  return start_program(program, args, ProgramStreams{.out = out, .err = err}, env);
}

StartedProgram start_program(const std::string& program, const std::vector<std::string>& args,
                             const ProgramStreams& streams,
                             const std::vector<std::pair<std::string, std::string>>& env) {
  std::vector<std::string> words{program};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<std::string> variables;
  for (char** entry = environ; *entry; ++entry) {
    const std::string_view text(*entry);
    const bool replaced = std::any_of(env.begin(), env.end(), [&](const auto& variable) {
      // The equals sign belongs to the comparison: without it, replacing PATH would also drop a
      // variable such as PATH_EXTRA.
      return text.starts_with(variable.first + "=");
    });
    if (!replaced) variables.emplace_back(text);
  }
  for (const auto& [name, value] : env) variables.push_back(name + "=" + value);
  // posix_spawn wants the texts as mutable C strings, ended by a null.
  auto c_strings = [](std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    // The pointers lead into the strings themselves, so words and variables must stay alive and
    // unchanged until posix_spawn has returned.
    for (std::string& text : texts) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
  };
  std::vector<char*> argv = c_strings(words);
  std::vector<char*> envp = c_strings(variables);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const auto lead_output = [&actions](int fd, const std::optional<fs::path>& path) {
    if (path) {
      posix_spawn_file_actions_addopen(&actions, fd, path->c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    } else {
      posix_spawn_file_actions_addclose(&actions, fd);
    }
  };
  // These actions are only recorded here; the child carries them out in this order before the
  // program starts, and the test's own streams stay as they are.
  if (streams.input_closed) posix_spawn_file_actions_addclose(&actions, 0);
  lead_output(1, streams.out);
  lead_output(2, streams.err);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    // posix_spawn returns the error number itself, so the message is made from that value and not
    // from errno.
    ADD_FAILURE() << program << " does not start: " << std::generic_category().message(spawned);
    return {};
  }
  return {pid};
}

int wait_for_program(StartedProgram started) {
  // A pid of -1 must not reach waitpid, which would take it to mean any child of the test process.
  if (started.pid < 0) return -2;
  int status = 0;
  while (::waitpid(started.pid, &status, 0) < 0) {
    // A signal can interrupt the wait while the child still runs, so EINTR alone leads to another
    // try.
    if (errno != EINTR) return -2;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

ToolOutcome run_program(const std::string& program, const std::vector<std::string>& args,
                        const fs::path& folder, const std::vector<std::pair<std::string, std::string>>& env) {
  fs::create_directories(folder);
  const fs::path out = folder / "program.out";
  const fs::path err = folder / "program.err";
  const int code = wait_for_program(start_program(program, args, out, err, env));
  return {code, read_text(out), read_text(err)};
}

ToolOutcome run_in_terminal_order(const std::vector<std::string>& command, const fs::path& work_folder,
                                  const fs::path& streams) {
  fs::create_directories(streams);
  const fs::path both = streams / "program.out";
  std::string line = "cd " + shell_quoted(work_folder.string()) + " && stdbuf -oL";
  for (const std::string& word : command) {
    line += ' ';
    line += shell_quoted(word);
  }
  // The order matters: standard output goes to the file first, then the error stream joins it. The
  // other way round, errors would go to the test's own output.
  line += " >" + shell_quoted(both.string()) + " 2>&1";
  const int status = std::system(line.c_str());
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return {code, read_text(both), ""};
}

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> text_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  // An empty line in the middle is kept, but a final line end adds none: "a\n\nb\n" gives a, an
  // empty line and b.
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> lines_with(const std::vector<std::string>& lines, std::string_view part) {
  std::vector<std::string> kept;
  for (const std::string& line : lines) {
    if (line.find(part) != std::string::npos) kept.push_back(line);
  }
  return kept;
}

std::vector<std::string> lines_with(const std::string& text, std::string_view part) {
  return lines_with(text_lines(text), part);
}

std::vector<std::string> lines_starting(const std::string& text, std::string_view prefix) {
  std::vector<std::string> kept;
  for (const std::string& line : text_lines(text)) {
    if (line.starts_with(prefix)) kept.push_back(line);
  }
  return kept;
}

std::size_t count_lines_with(const std::vector<std::string>& lines, std::string_view part) {
  return static_cast<std::size_t>(std::count_if(lines.begin(), lines.end(), [part](const std::string& line) {
    return line.find(part) != std::string::npos;
  }));
}

std::string masked_durations(const std::string& text) {
  // The word boundaries keep the pattern from matching inside longer words: 12.034ms is replaced
  // whole, while x12ms and 5sec stay.
  static const std::regex kDuration(R"(\b[0-9]+(\.[0-9]+)?(s|ms|µs|ns)\b)");
  return std::regex_replace(text, kDuration, "<time>");
}

fs::path golden_path(const std::string& file) {
  return fs::path(QV7_SOURCE_DIR) / "tests" / "tools" / "golden" / file;
}

std::string read_golden(const std::string& file) { return read_text(golden_path(file)); }

void expect_golden(const std::string& text, const std::string& file, const char* caller_file,
                   int caller_line) {
  // The trace must live until the comparison is done, since it adds the caller's line to failures
  // reported meanwhile.
  const ::testing::ScopedTrace trace(caller_file, caller_line, file);
  expect_golden_file(text, golden_path(file));
}

}  // namespace qv7::testing
