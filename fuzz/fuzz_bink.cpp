// libFuzzer target: the Bink audio decoder and the two duration probes must
// turn any bytes into a result or an error, never a crash.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "audio/bink.h"
#include "audio/bink_container.h"
#include "audio/wav.h"
#include "support/bink_encoder.h"

namespace {

// Frame tables may list one packet many times; a cap on the output keeps
// each run short without hiding anything the decoder does per block.
constexpr std::uint64_t kFuzzMaxSamples = 1 << 20;

void write_seed(const std::filesystem::path& dir, const std::string& name,
                const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(dir / name, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void write_seeds(const std::filesystem::path& dir) {
  using qv7::testing::BinkEncodeSettings;
  const struct {
    const char* name;
    BinkEncodeSettings settings;
  } seeds[] = {
      {"mono_dct_22050", {22050, false, true, 'i', 2}},
      {"stereo_dct_16000", {16000, true, true, 'i', 1}},
      {"stereo_rdft_22050", {22050, true, false, 'i', 1}},
      {"mono_rdft_b_11025", {11025, false, false, 'b', 3}},
  };
  for (const auto& s : seeds) {
    const auto signal = qv7::testing::sine_wave(440.0, 8000.0, s.settings.sample_rate, 1200,
                                                s.settings.stereo);
    write_seed(dir, s.name, qv7::testing::encode_bink(signal, s.settings));
  }
  const std::vector<std::int16_t> pcm(64, 1000);
  write_seed(dir, "wav", qv7::audio::write_wav(pcm, 2, 8000));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (const char* dir = std::getenv("QV7_FUZZ_SEEDS")) write_seeds(dir);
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
  return 0;
}
