/*
 * Works in two passes over a package's sounds. The first decodes the sound exports, counts them
 * per format and collects those whose name passes the filter; the second decodes the Bink audio
 * and, given an output folder, writes the files. Between them every planned path is checked
 * against the game's files, so a clash ends the command before anything is written. Both passes
 * fill one SoundReport, which is printed only when the first pass reached the end of the exports.
 */
#include "pkg/sound_export.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <vector>

#include <fmt/format.h>

#include "assets/sound.h"
#include "audio/bink.h"
#include "audio/wav.h"
#include "core/debug_text.h"
#include "core/env.h"
#include "core/output_path.h"
#include "core/text.h"
#include "package/game_files.h"
#include "pkg/exit_codes.h"
#include "pkg/export_access.h"
#include "pkg/output_files.h"
#include "pkg/safe_file_name.h"

namespace qv7::pkg {
namespace {

constexpr std::string_view kBinkFormat = "bik";
constexpr std::string_view kSoundClass = "sound";
constexpr std::string_view kFallbackExtension = "bin";
constexpr std::size_t kMaxExtensionLength = 16;
constexpr std::size_t kPrefixBytes = 16;
constexpr std::size_t kFailuresShown = 5;

// Totals of one format, taken before the name filter, so they also cover sounds that are neither
// decoded as audio nor written.
struct FormatStats {
  std::uint64_t sounds = 0;
  std::uint64_t bytes = 0;
  std::vector<std::uint8_t> prefix;  // of the first sound met in this format
};

// Figures of one decoded Bink sound. The averaged ones are all double so that mean_of can take any
// of them through a member pointer.
struct BinkStats {
  double overlap_mismatch = 0;
  double peak = 0;
  double rms = 0;
  bool dct = false;
  double roughness = 0;
};

// Each Bink sound that passes the filter ends up either in bink, when its audio decodes, or as one
// line in failures.
struct SoundReport {
  std::map<std::string, FormatStats> formats;  // byte-wise order of the format text
  std::vector<BinkStats> bink;
  std::vector<std::string> failures;
};

// Compares ranges because std::isalnum depends on the locale and is undefined for negative char
// values.
bool is_ascii_alnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

BinkStats measure(const audio::BinkAudio& audio) {
  BinkStats stats;
  double sum_of_squares = 0;
  for (std::int16_t s : audio.samples) {
    const double v = s;
    // Taken as a double, the lowest sample, -32768, gives a peak of 32768, which a 16-bit sample
    // could not hold.
    stats.peak = std::max(stats.peak, std::fabs(v));
    sum_of_squares += v * v;
  }
  // Dividing by 1 for a sound without samples gives an rms of 0 instead of NaN. Samples 3 and -4
  // give the square root of 25 / 2, about 3.54, with a peak of 4.
  const double count = audio.samples.empty() ? 1.0 : static_cast<double>(audio.samples.size());
  stats.rms = std::sqrt(sum_of_squares / count);
  stats.overlap_mismatch = audio.overlap_mismatch;
  stats.roughness = audio.roughness;
  stats.dct = audio.dct;
  return stats;
}

void count_format(SoundReport& report, const std::string& format, package::Bytes data) {
  auto [it, is_new] = report.formats.try_emplace(format);
  FormatStats& stats = it->second;
  if (is_new) {
    // The minimum keeps a sound shorter than 16 bytes from being read past its end; its prefix is
    // then just shorter.
    const package::Bytes head = data.first(std::min(data.size(), kPrefixBytes));
    stats.prefix.assign(head.begin(), head.end());
  }
  ++stats.sounds;
  stats.bytes += data.size();
}

constexpr std::string_view kExportedSoundRole = "the exported sound";

// A sound export that passes the filter, with its stored data.
struct SoundExport {
  std::string file_name;  // without its extension
  std::string format;
  package::Bytes data;
};

// Both the check against the game's files and the write take the name from here. They must agree,
// or the check would cover a path other than the one written.
std::string written_file_name(const SoundExport& sound) {
  if (sound.format == kBinkFormat) return sound.file_name + ".wav";
  return sound.file_name + "." + stored_sound_extension(sound.format);
}

// Matches anywhere in the finished file name, after unsafe characters became underscores: a filter
// of "group_step" finds Pkg.Group.Step, while "group.step" does not.
bool passes_filter(const std::optional<std::string>& filter, std::string_view file_name) {
  if (!filter) return true;
  return core::ascii_lower(file_name).find(core::ascii_lower(*filter)) != std::string::npos;
}

// Bytes 0x4f and 0x07 give "[4f, 07]".
std::string hex_list(const std::vector<std::uint8_t>& bytes) {
  std::string text = "[";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0) text += ", ";
    text += fmt::format("{:02x}", bytes[i]);
  }
  return text + "]";
}

// The list must not be empty, since the sum is divided by its size; print_report checks that
// before it calls.
double mean_of(const std::vector<BinkStats>& all, double BinkStats::*field) {
  double sum = 0;
  for (const BinkStats& s : all) sum += s.*field;
  return sum / static_cast<double>(all.size());
}

void print_report(const SoundReport& report, std::ostream& out) {
  if (!report.bink.empty()) {
    const auto dct = std::count_if(report.bink.begin(), report.bink.end(),
                                   [](const BinkStats& s) { return s.dct; });
    out << fmt::format(
        "decoded {} bink sounds ({} DCT): mean overlap mismatch {:.3f}, roughness {:.3f}, "
        "mean peak {:.0f}, mean rms {:.0f}, {} failed\n",
        report.bink.size(), dct, mean_of(report.bink, &BinkStats::overlap_mismatch),
        mean_of(report.bink, &BinkStats::roughness), mean_of(report.bink, &BinkStats::peak),
        mean_of(report.bink, &BinkStats::rms), report.failures.size());
    const std::size_t shown = std::min(report.failures.size(), kFailuresShown);
    for (std::size_t i = 0; i < shown; ++i) out << "  failed: " << report.failures[i] << '\n';
  }
  for (const auto& [format, stats] : report.formats) {
    // The prefix is raw sound data and need not be valid text, so it goes through utf8_lossy
    // before its controls are escaped.
    const std::string_view prefix(reinterpret_cast<const char*>(stats.prefix.data()),
                                  stats.prefix.size());
    // Both texts come from the package: its control characters must not
    // reach the terminal as they are.
    out << fmt::format("{}: {} sounds, {} bytes; first starts {} {}\n",
                       core::escape_controls(format), stats.sounds, stats.bytes,
                       hex_list(stats.prefix), core::escape_controls(core::utf8_lossy(prefix)));
  }
}

}  // namespace

// Dots and separators fail the test, so an extension from package data cannot add path parts to a
// file name: "ogg" stays, "a/b" gives "bin".
std::string stored_sound_extension(std::string_view format) {
  const bool plain = !format.empty() && format.size() <= kMaxExtensionLength &&
                     std::all_of(format.begin(), format.end(), is_ascii_alnum);
  return std::string(plain ? format : kFallbackExtension);
}

CommandResult cmd_sounds(const std::string& game_folder, const std::string& package_name,
                         const std::optional<std::string>& out_folder, std::ostream& out,
                         std::ostream& err) {
  // Checked before the game is opened, so an unusable folder is reported without loading any
  // package.
  if (out_folder) {
    QV7_TRY_VOID(core::check_output_folder(*out_folder));
  }
  QV7_TRY(GamePackage game, open_game_package(game_folder, package_name, err));
  const package::Package& pkg = *game.package;
  const std::optional<std::string> filter = core::env_text(kSoundFilterSwitch);
  std::optional<OutputFolder> output;
  if (out_folder) output.emplace(*out_folder);
  SoundReport report;

  // The sounds first, with the file each would be written to: none may be
  // one of the game's files, which is known before any is written. An
  // export that does not decode ends the command, the sounds before it
  // written.
  std::vector<SoundExport> sounds;
  std::optional<std::string> undecoded;
  for (std::size_t i = 0; i < pkg.exports.size(); ++i) {
    if (!core::ascii_iequals(package::export_class_name(pkg, i), kSoundClass)) continue;
    package::PResult<package::DecodedExport> decoded = decode_with_chain(game.set, pkg, i);
    if (!decoded.ok()) {
      undecoded = decoded.error().text();
      break;
    }
    package::Reader reader = native_reader(*decoded);
    auto sound = assets::decode_sound(pkg.file_version, reader);
    // A sound whose native data does not decode, or whose stored bytes cannot be had, is passed
    // over without a message and is missing from the statistics too.
    if (!sound.ok()) continue;
    const std::optional<package::Bytes> data =
        file_bytes(pkg, sound->data.offset, sound->data.length);
    if (!data) continue;
    std::string format(package::name_text(pkg, static_cast<std::uint32_t>(sound->format_name)));
    count_format(report, format, *data);

    std::string file_name = safe_file_name(package::object_path(pkg, package::export_ref(i)));
    if (!passes_filter(filter, file_name)) continue;
    sounds.push_back({std::move(file_name), std::move(format), *data});
  }
  if (output) {
    std::vector<core::NamedOutput> files;
    for (const SoundExport& sound : sounds) {
      files.push_back({std::string(kExportedSoundRole), output->file(written_file_name(sound))});
    }
    QV7_TRY_VOID(package::check_outputs_apart_from_game(game.set, files));
  }

  for (const SoundExport& sound : sounds) {
    // Bink audio is decoded even without an output folder, because the report needs its figures.
    if (sound.format == kBinkFormat) {
      auto audio = audio::decode_bink_audio(sound.data);
      if (!audio.ok()) {
        // One undecodable Bink sound is only noted and the loop goes on, whereas a failed WAV
        // encoding or write ends the command at once.
        report.failures.push_back(fmt::format("{}: {}", sound.file_name, audio.error()));
        continue;
      }
      report.bink.push_back(measure(*audio));
      if (output) {
        QV7_TRY(const std::vector<std::uint8_t> wav, audio::write_wav(*audio));
        QV7_TRY_VOID(output->write(written_file_name(sound), wav));
      }
    } else if (output) {
      QV7_TRY_VOID(output->write(written_file_name(sound), sound.data));
    }
  }
  // Returned only now so that the sounds collected before the failing export are still written;
  // the error then takes the place of the report.
  if (undecoded) return core::Err{std::move(*undecoded)};
  print_report(report, out);
  return kExitOk;
}

}  // namespace qv7::pkg
