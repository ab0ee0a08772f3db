#pragma once
// The inverse transforms that turn one channel's N coefficients into N
// output values: the DCT variant's cosine transform (through a 2N-point FFT,
// or the direct DCT-IV) and the RDFT variant's real inverse transform.

#include <cstdint>
#include <span>
#include <vector>

#include "audio/fft.h"

namespace qv7::audio {

class BinkSynthesis {
 public:
  BinkSynthesis(std::uint32_t frame_len, bool dct);

  // out(n) = sum over k of a(k) cos(πk(2n + 1) / 2N), after a(0) *= dc.
  // With `dct4`: out(n) = sum over k of a(k) cos(π(2n + 1)(2k + 1) / 4N).
  // Works in place on `values` (N entries).
  void dct(std::span<float> values, float dc, bool dct4);

  // The real inverse transform of a packed half spectrum: a(0) and a(1) are
  // the real values at frequency 0 and N/2, then real and imaginary parts
  // (the latter times `im_sign`). In place on `values` (N entries).
  void rdft(std::span<float> values, double im_sign);

 private:
  std::uint32_t n_;
  Fft fft_;
  std::vector<Complex> rotation_;  // (cos, sin)(πk / 2N), DCT only
  std::vector<Complex> work_;
};

}  // namespace qv7::audio
