// libFuzzer target: the Bink audio decoder, the two duration probes and the
// WAV sample reader must turn any bytes into a result or an error, never a
// crash.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "audio/bink.h"
#include "audio/bink_container.h"
#include "audio/wav.h"
#include "audio/wav_read.h"
#include "fuzz_seeds.h"
#include "support/bink_builder.h"
#include "support/bink_encoder.h"

namespace {

// Frame tables may list one packet many times; a cap on the output keeps
// each run short without hiding anything the decoder does per block.
constexpr std::uint64_t kFuzzMaxSamples = 1 << 20;

// A Bink file of every layout the test encoder makes: each sample rate band
// (the frame length follows the rate), mono and stereo, DCT and RDFT, the
// 'b' version's separate channels, and packets of one or several blocks;
// then the container forms the builder can make (repeated and key frames,
// a second track).
void write_seeds(const std::filesystem::path& dir) {
  using qv7::testing::BinkEncodeSettings;
  constexpr std::uint32_t kFrames = 1200;
  for (const std::uint16_t rate : {8000, 11025, 22050, 44100}) {
    for (const bool stereo : {false, true}) {
      for (const bool dct : {true, false}) {
        for (const char version : {'i', 'b'}) {
          const BinkEncodeSettings settings{rate, stereo, dct, version, stereo ? 1u : 2u};
          const auto signal = qv7::testing::sine_wave(440.0, 8000.0, rate, kFrames, stereo);
          const std::string name = fmt::format("{}_{}_{}_{}", version, rate, stereo ? "stereo" : "mono",
                                               dct ? "dct" : "rdft");
          qv7::fuzzing::write_seed(dir, name, qv7::testing::encode_bink(signal, settings));
        }
      }
    }
  }
  const BinkEncodeSettings plain;
  const auto packets = qv7::testing::encode_bink_packets(
      qv7::testing::sine_wave(300.0, 5000.0, plain.sample_rate, kFrames, false), plain);
  qv7::testing::BinkBuilder builder;
  builder.track(plain.sample_rate, qv7::testing::kBinkDct).track(44100, qv7::testing::kBinkStereo);
  for (std::size_t i = 0; i < packets.size(); ++i) builder.frame(packets[i], i == 0);
  builder.repeat_frame(0).raw_entry(0xFFFFFFFF);
  qv7::fuzzing::write_seed(dir, "two_tracks_repeats", builder.build());
  const std::vector<std::int16_t> pcm(64, 1000);
  qv7::fuzzing::write_seed(dir, "wav", qv7::audio::write_wav(pcm, 2, 8000).value());
  qv7::fuzzing::write_seed(dir, "wav_mono", qv7::audio::write_wav(pcm, 1, 48000).value());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (const auto dir = qv7::fuzzing::seed_folder()) write_seeds(*dir);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const qv7::package::Bytes bytes(data, size);
  qv7::audio::BinkOptions options;
  options.max_samples = kFuzzMaxSamples;
  auto audio = qv7::audio::decode_bink_audio(bytes, options);
  if (audio.ok()) (void)qv7::audio::write_wav(*audio);
  (void)qv7::audio::bink_duration(bytes);
  (void)qv7::audio::wav_duration(bytes);
  (void)qv7::audio::read_wav_pcm(bytes);
  return 0;
}
