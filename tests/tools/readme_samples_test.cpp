// The sample outputs of the README and of the manual (docs/*.md) are what
// the programs print on the demo game.
//
// In a ```sh block, a command line that starts with build/release/tools/,
// or with QV7_ switches set for it (QV7_NAME=value) and then such a
// program, and that is followed by lines starting with "#", has a sample:
// those lines, less their "# ", are the command's output, both streams in
// the order a terminal shows them, durations and the GPU's name masked. A
// sample whose last line is "# …" shows the output's leading lines only.
// The command ends with exit code 0, or with N when its line ends in the
// comment "# exit code N". A word may be quoted with single quotes; other
// shell syntax is refused, so that every line means the same pasted into a
// shell.
//
// Each page's samples run in their order on one freshly written demo game
// standing in for build/demo-game, in the repository's place (build/demo,
// which scripts/demo.sh makes, exists), in an environment without QV7_
// switches but those the line sets, as a reader would after
// scripts/demo.sh. A `qv7-view live` sample runs under a virtual display
// of its own (Xvfb, 1280x720) on a machine without sound (OpenAL given a
// back end that is not there), and is passed over where Xvfb cannot
// start. With QV7_WRITE_GOLDEN set the outputs are written over
// the samples instead, keeping the lines that differ only in what is masked
// (review the page's diff).
//
// Run in the Release build only: the pages show the Release programs.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/number_parse.h"
#include "live_display.h"
#include "support/demo_game.h"
#include "support/file_bytes.h"
#include "support/temp_dir.h"
#include "tool_harness.h"

extern char** environ;

namespace qv7::testing {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kProgramPrefix = "build/release/tools/";
constexpr std::string_view kSwitchPrefix = "QV7_";
constexpr std::string_view kSampleMark = "#";
constexpr std::string_view kLeadingOnly = "# …";
constexpr std::string_view kExitCodeComment = "exit code ";
constexpr std::string_view kGpuLine = "GPU: ";
// Outside single quotes these mean something to the shell.
constexpr std::string_view kShellSyntax = "\"\\$`*?;&|<>()[]{}!~#";

// One command with a sample: where its lines are on the page.
struct PageSample {
  std::size_t command_line = 0;  // index of the command's line
  std::size_t first = 0;         // first sample line
  std::size_t end = 0;           // one past the last output line of the sample
  bool leading_only = false;     // a "# …" line follows the shown lines
};

// A sample's command line as the shell reads it.
struct SampleCommand {
  std::vector<std::string> switches;  // QV7_NAME=value, in order
  std::vector<std::string> words;     // the program and its arguments
  int exit_code = 0;
};

// The line's words as the shell splits them: blanks part words, single
// quotes keep what they hold, a word that begins with "#" begins a comment
// (returned in `comment`). Any other shell syntax gives an error.
std::optional<std::vector<std::string>> shell_words(const std::string& line, std::string& comment,
                                                    std::string& error) {
  std::vector<std::string> words;
  std::optional<std::string> word;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == ' ') {
      if (word) words.push_back(*std::exchange(word, std::nullopt));
      continue;
    }
    if (c == '#' && !word) {
      const std::size_t text = line.find_first_not_of(' ', i + 1);
      comment = text == std::string::npos ? "" : line.substr(text);
      break;
    }
    if (c == '\'') {
      const std::size_t close = line.find('\'', i + 1);
      if (close == std::string::npos) {
        error = "an unclosed quote";
        return std::nullopt;
      }
      word = word.value_or("") + line.substr(i + 1, close - i - 1);
      i = close;
      continue;
    }
    if (kShellSyntax.find(c) != std::string_view::npos) {
      error = std::string("shell syntax '") + c + "' outside quotes";
      return std::nullopt;
    }
    word = word.value_or("") + c;
  }
  if (word) words.push_back(*word);
  return words;
}

bool sets_a_switch(const std::string& word) {
  return word.starts_with(kSwitchPrefix) && word.find('=') != std::string::npos;
}

// The command of a sample line; none when the line runs no program of the
// build (a plain shell line). A line that does but cannot be read fails the
// test.
std::optional<SampleCommand> sample_command(const std::string& line, const std::string& where) {
  if (!line.starts_with(kProgramPrefix) && !line.starts_with(kSwitchPrefix)) return std::nullopt;
  std::string comment, error;
  const std::optional<std::vector<std::string>> words = shell_words(line, comment, error);
  if (!words) {
    ADD_FAILURE() << where << ": " << error << " in the command: " << line;
    return std::nullopt;
  }
  SampleCommand command;
  std::size_t w = 0;
  while (w < words->size() && sets_a_switch((*words)[w])) command.switches.push_back((*words)[w++]);
  if (w == words->size() || !(*words)[w].starts_with(kProgramPrefix)) return std::nullopt;
  command.words.assign(words->begin() + static_cast<std::ptrdiff_t>(w), words->end());
  if (!comment.empty()) {
    const std::optional<std::uint32_t> code =
        comment.starts_with(kExitCodeComment) ? core::parse_u32(comment.substr(kExitCodeComment.size()))
                                              : std::nullopt;
    if (!code) {
      ADD_FAILURE() << where << ": the only comment a command may carry is \"# exit code N\": " << line;
      return std::nullopt;
    }
    command.exit_code = static_cast<int>(*code);
  }
  return command;
}

std::vector<PageSample> find_samples(const std::vector<std::string>& lines) {
  std::vector<PageSample> samples;
  bool in_shell_block = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].starts_with("```")) {
      in_shell_block = !in_shell_block && lines[i] == "```sh";
      continue;
    }
    if (!in_shell_block) continue;
    if (!lines[i].starts_with(kProgramPrefix) && !lines[i].starts_with(kSwitchPrefix)) continue;
    PageSample sample{.command_line = i, .first = i + 1, .end = i + 1};
    while (sample.end < lines.size() && lines[sample.end].starts_with(kSampleMark)) {
      if (lines[sample.end] == kLeadingOnly) {
        sample.leading_only = true;
        break;
      }
      ++sample.end;
    }
    if (sample.end > sample.first || sample.leading_only) samples.push_back(sample);
  }
  return samples;
}

// A sample line without its mark: "# text" gives "text", "#" an empty line.
std::string sample_output_line(const std::string& line) {
  return line.size() > kSampleMark.size() ? line.substr(kSampleMark.size() + 1) : "";
}

std::string output_sample_line(const std::string& output_line) {
  return output_line.empty() ? std::string(kSampleMark) : std::string(kSampleMark) + " " + output_line;
}

// What differs from one machine or run to the next: durations, and the
// name of the GPU the viewer drew with.
std::string masked_line(const std::string& line) {
  if (line.starts_with(kGpuLine)) return std::string(kGpuLine) + "<device>";
  return masked_durations(line);
}

std::string page_text(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

std::string masked_text(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += masked_line(line) + "\n";
  return text;
}

// The path of the built program a page's command names.
std::string built_program(const std::string& page_path) {
  const std::string name = fs::path(page_path).filename().string();
  if (name == "qv7-pkg") return QV7_PKG_PROGRAM;
  if (name == "qv7-run") return QV7_RUN_PROGRAM;
  if (name == "qv7-view") return QV7_VIEW_PROGRAM;
  return "";
}

// Whether the command opens a window: `qv7-view live`.
bool opens_a_window(const SampleCommand& command) {
  return command.words.size() >= 2 && fs::path(command.words[0]).filename() == "qv7-view" &&
         command.words[1] == "live";
}

// The display for a page's window samples, started for the first one;
// none (and the reason) where Xvfb does not start.
class SampleDisplay {
 public:
  bool ready() {
    if (!tried_) {
      tried_ = true;
      display_ = VirtualDisplay::start(why_);
    }
    return display_ != nullptr;
  }
  const std::string& why() const { return why_; }

 private:
  bool tried_ = false;
  std::unique_ptr<VirtualDisplay> display_;
  std::string why_;
};

// `env` arguments that take every QV7_ switch out of the command's
// environment: the pages' commands run in a plain shell.
std::vector<std::string> without_switches() {
  std::vector<std::string> args;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view variable(*entry);
    if (!variable.starts_with(kSwitchPrefix)) continue;
    args.push_back("-u");
    args.emplace_back(variable.substr(0, variable.find('=')));
  }
  return args;
}

void replace_every(std::string& text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

// Runs every sample of the page and compares, or rewrites the page's
// samples when QV7_WRITE_GOLDEN is set. Returns the number of samples.
std::size_t check_page_samples(const fs::path& page) {
  const std::string name = fs::relative(page, QV7_SOURCE_DIR).string();
  std::vector<std::string> lines = text_lines(read_text(page));
  const std::vector<PageSample> samples = find_samples(lines);
  if (samples.empty()) return 0;

  // The folder stands for the repository after scripts/demo.sh: the demo
  // game in build/demo-game, and build/demo for the images.
  const TempDir dir;
  std::string error;
  EXPECT_TRUE(write_demo_game(dir.path() / "build" / "demo-game", &error)) << error;
  fs::create_directories(dir.path() / "build" / "demo");
  const std::string root = dir.path().string() + "/";

  // Run in the page's order, so that what one command leaves in the game
  // folder is there for the next, as in a reader's shell.
  std::vector<std::vector<std::string>> outputs;
  std::vector<bool> passed_over(samples.size(), false);
  SampleDisplay display;
  for (const PageSample& sample : samples) {
    const std::string& line = lines[sample.command_line];
    const std::string where = name + ":" + std::to_string(sample.command_line + 1);
    const ::testing::ScopedTrace trace(name.c_str(), static_cast<int>(sample.command_line + 1), line);
    outputs.emplace_back();
    const std::optional<SampleCommand> command = sample_command(line, where);
    if (!command) {
      ADD_FAILURE() << where << ": a sample without a command of the build: " << line;
      continue;
    }
    const std::string program = built_program(command->words.front());
    if (program.empty()) {
      ADD_FAILURE() << where << ": no such program: " << command->words.front();
      continue;
    }
    std::vector<std::string> run = {"env"};
    for (std::string& unset : without_switches()) run.push_back(std::move(unset));
    if (opens_a_window(*command)) {
      if (!display.ready()) {
        std::cout << "[ skipped ] " << where << ": " << display.why() << "\n";
        passed_over[outputs.size() - 1] = true;
        continue;
      }
      run.emplace_back("ALSOFT_DRIVERS=none-such");
    }
    run.insert(run.end(), command->switches.begin(), command->switches.end());
    run.push_back(program);
    run.insert(run.end(), command->words.begin() + 1, command->words.end());
    const ToolOutcome outcome = run_in_terminal_order(run, dir.path(), dir.path() / "streams");
    EXPECT_EQ(outcome.code, command->exit_code) << outcome.out;
    std::string printed = outcome.out;
    replace_every(printed, root, "");
    outputs.back() = text_lines(printed);
  }

  const bool rewrite = std::getenv("QV7_WRITE_GOLDEN") != nullptr;
  // Rewriting goes from the last sample up, so earlier line numbers hold.
  for (std::size_t s = samples.size(); s-- > 0;) {
    if (passed_over[s]) continue;
    const PageSample& sample = samples[s];
    std::vector<std::string>& output = outputs[s];
    const std::size_t shown = sample.end - sample.first;
    if (sample.leading_only && output.size() > shown) output.resize(shown);
    std::vector<std::string> expected;
    for (std::size_t i = sample.first; i < sample.end; ++i) expected.push_back(sample_output_line(lines[i]));
    if (rewrite) {
      // A line that differs only in what is masked stays as it is.
      std::vector<std::string> refreshed;
      for (std::size_t i = 0; i < output.size(); ++i) {
        const bool same = i < expected.size() && masked_line(expected[i]) == masked_line(output[i]);
        refreshed.push_back(same ? lines[sample.first + i] : output_sample_line(output[i]));
      }
      lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(sample.first),
                  lines.begin() + static_cast<std::ptrdiff_t>(sample.end));
      lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(sample.first), refreshed.begin(),
                   refreshed.end());
      continue;
    }
    const ::testing::ScopedTrace trace(name.c_str(), static_cast<int>(sample.command_line + 1),
                                       lines[sample.command_line]);
    EXPECT_EQ(masked_text(output), masked_text(expected))
        << "the sample differs from the output; QV7_WRITE_GOLDEN=1 rewrites it";
  }
  if (rewrite) {
    EXPECT_TRUE(write_file_bytes(page, page_text(lines)));
  }
  return samples.size();
}

TEST(ReadmeSamples, EveryShownOutputIsWhatTheCommandPrints) {
#ifndef QV7_README_SAMPLES
  GTEST_SKIP() << "the README shows the Release programs' output";
#endif
  const fs::path readme = fs::path(QV7_SOURCE_DIR) / "README.md";
  EXPECT_GT(check_page_samples(readme), 0u) << "no command with a sample in " << readme;
}

TEST(ReadmeSamples, EveryManualPageShowsWhatItsCommandsPrint) {
#ifndef QV7_README_SAMPLES
  GTEST_SKIP() << "the manual shows the Release programs' output";
#endif
  std::vector<fs::path> pages;
  for (const fs::directory_entry& entry : fs::directory_iterator(fs::path(QV7_SOURCE_DIR) / "docs")) {
    if (entry.path().extension() == ".md") pages.push_back(entry.path());
  }
  std::sort(pages.begin(), pages.end());
  std::size_t samples = 0;
  for (const fs::path& page : pages) samples += check_page_samples(page);
  EXPECT_GT(samples, 0u) << "no command with a sample in docs/";
}

}  // namespace
}  // namespace qv7::testing
