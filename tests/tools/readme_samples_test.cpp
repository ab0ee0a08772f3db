// The README's sample outputs are what the programs print on the demo game.
//
// Every command line in a ```sh block of README.md that starts with
// build/release/tools/ and is followed by lines starting with "#" has a
// sample: those lines, less their "# ", are the command's output (durations
// masked). A sample whose last line is "# …" shows the output's leading
// lines only. The test runs each such command with the built program, on a
// freshly written demo game standing in for build/demo-game, in an
// environment without QV7_ switches, as a reader would after
// scripts/demo.sh. With QV7_WRITE_GOLDEN set it writes the outputs over the
// samples instead, keeping the lines that differ only in their durations
// (review the README's diff).
//
// Run in the Release build only: the README shows the Release programs.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "support/demo_game.h"
#include "support/file_bytes.h"
#include "support/temp_dir.h"
#include "tool_harness.h"

extern char** environ;

namespace qv7::testing {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kProgramPrefix = "build/release/tools/";
constexpr std::string_view kSampleMark = "#";
constexpr std::string_view kLeadingOnly = "# …";

// One command with a sample: where its lines are in the README.
struct ReadmeSample {
  std::size_t command_line = 0;  // index of the command's line
  std::size_t first = 0;         // first sample line
  std::size_t end = 0;           // one past the last output line of the sample
  bool leading_only = false;     // a "# …" line follows the shown lines
};

std::vector<std::string> readme_words(const std::string& line) {
  std::vector<std::string> words;
  std::istringstream in(line);
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

std::vector<ReadmeSample> find_samples(const std::vector<std::string>& lines) {
  std::vector<ReadmeSample> samples;
  bool in_shell_block = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].starts_with("```")) {
      in_shell_block = !in_shell_block && lines[i] == "```sh";
      continue;
    }
    if (!in_shell_block || !lines[i].starts_with(kProgramPrefix)) continue;
    ReadmeSample sample{.command_line = i, .first = i + 1, .end = i + 1};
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

std::string readme_text(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// The path of the built program a README command names.
std::string built_program(const std::string& readme_path) {
  const std::string name = fs::path(readme_path).filename().string();
  if (name == "qv7-pkg") return QV7_PKG_PROGRAM;
  if (name == "qv7-run") return QV7_RUN_PROGRAM;
  if (name == "qv7-view") return QV7_VIEW_PROGRAM;
  return "";
}

// `env` arguments that take every QV7_ switch out of the command's
// environment: the README's commands run in a plain shell.
std::vector<std::string> without_switches() {
  std::vector<std::string> args;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view variable(*entry);
    if (!variable.starts_with("QV7_")) continue;
    args.push_back("-u");
    args.emplace_back(variable.substr(0, variable.find('=')));
  }
  return args;
}

void replace_every(std::string& text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

TEST(ReadmeSamples, EveryShownOutputIsWhatTheCommandPrints) {
#ifndef QV7_README_SAMPLES
  GTEST_SKIP() << "the README shows the Release programs' output";
#endif
  const fs::path readme = fs::path(QV7_SOURCE_DIR) / "README.md";
  std::vector<std::string> lines = text_lines(read_text(readme));
  const std::vector<ReadmeSample> samples = find_samples(lines);
  ASSERT_FALSE(samples.empty()) << "no command with a sample in " << readme;

  // The folder stands for the working folder of the README's commands:
  // build/demo-game is the demo game, and any other build/ path lands in it.
  const TempDir dir;
  std::string error;
  ASSERT_TRUE(write_demo_game(dir.path() / "build" / "demo-game", &error)) << error;
  const std::string root = dir.path().string() + "/";

  const bool rewrite = std::getenv("QV7_WRITE_GOLDEN") != nullptr;
  // Rewriting goes from the last sample up, so earlier line numbers hold.
  for (auto sample = samples.rbegin(); sample != samples.rend(); ++sample) {
    const std::string& command = lines[sample->command_line];
    const ::testing::ScopedTrace trace("README.md", static_cast<int>(sample->command_line + 1), command);
    const std::vector<std::string> words = readme_words(command);
    const std::string program = built_program(words.front());
    ASSERT_NE(program, "") << "no such program: " << words.front();
    std::vector<std::string> args = without_switches();
    args.push_back(program);
    for (std::size_t w = 1; w < words.size(); ++w) {
      ASSERT_EQ(words[w].find_first_of("'\"\\$`*?"), std::string::npos)
          << "a README command with shell syntax: " << command;
      args.push_back(words[w].starts_with("build/") ? root + words[w] : words[w]);
    }
    const ToolOutcome run = run_program("env", args, dir.path() / "streams");
    EXPECT_EQ(run.code, 0) << run.err;
    std::string printed = run.out + run.err;
    replace_every(printed, root, "");
    std::vector<std::string> output = text_lines(printed);

    const std::size_t shown = sample->end - sample->first;
    if (sample->leading_only && output.size() > shown) output.resize(shown);
    std::vector<std::string> expected;
    for (std::size_t i = sample->first; i < sample->end; ++i) expected.push_back(sample_output_line(lines[i]));
    if (rewrite) {
      // A line that differs only in its durations stays as it is.
      std::vector<std::string> refreshed;
      for (std::size_t i = 0; i < output.size(); ++i) {
        const bool same = i < expected.size() && masked_durations(expected[i]) == masked_durations(output[i]);
        refreshed.push_back(same ? lines[sample->first + i] : output_sample_line(output[i]));
      }
      lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(sample->first),
                  lines.begin() + static_cast<std::ptrdiff_t>(sample->end));
      lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(sample->first), refreshed.begin(),
                   refreshed.end());
      continue;
    }
    EXPECT_EQ(masked_durations(readme_text(output)), masked_durations(readme_text(expected)))
        << "the README's sample differs from the output; QV7_WRITE_GOLDEN=1 rewrites it";
  }
  if (rewrite) {
    ASSERT_TRUE(write_file_bytes(readme, readme_text(lines)));
  }
}

}  // namespace
}  // namespace qv7::testing
