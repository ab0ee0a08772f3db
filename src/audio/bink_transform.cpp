/*
 * Turns one channel's coefficients into output values with one FFT plan and one scratch buffer,
 * both sized in the constructor. The constructor's flag decides which transform an object may run:
 * the rotation table is filled for the cosine transform alone, and both methods stop fatally when
 * its state does not match. The FFT paths overwrite the scratch, so one object must not run two of
 * them at once.
 */
#include "audio/bink_transform.h"

#include <cmath>
#include <numbers>

#include "core/fatal.h"

namespace qv7::audio {

BinkSynthesis::BinkSynthesis(std::uint32_t frame_len, bool dct)
    : n_(frame_len), fft_(dct ? 2 * std::size_t{frame_len} : frame_len) {
  work_.resize(fft_.size());
  if (dct) {
    rotation_.resize(n_);
    const double twice_n = 2.0 * static_cast<double>(n_);
    for (std::uint32_t k = 0; k < n_; ++k) {
      const double angle = std::numbers::pi * static_cast<double>(k) / twice_n;
      rotation_[k] = {std::cos(angle), std::sin(angle)};
    }
  }
}

void BinkSynthesis::dct(std::span<float> values, float dc, bool dct4) {
  if (values.size() != n_ || rotation_.empty()) core::fatal("BinkSynthesis::dct: bad setup");
  values[0] *= dc;
  if (dct4) {
    // The direct sum: N² cosines, kept for comparing against the default.
    const double four_n = 4.0 * static_cast<double>(n_);
    std::vector<double> out(n_);
    for (std::uint32_t n = 0; n < n_; ++n) {
      double sum = 0.0;
      for (std::uint32_t k = 0; k < n_; ++k) {
        const double m = static_cast<double>(2 * n + 1) * static_cast<double>(2 * k + 1);
        sum += static_cast<double>(values[k]) * std::cos(std::numbers::pi * m / four_n);
      }
      out[n] = sum;
    }
    for (std::uint32_t n = 0; n < n_; ++n) values[n] = static_cast<float>(out[n]);
    return;
  }
  // Turning a(k) by πk/2N first makes the total FFT angle πk/2N + 2πkn/2N = πk(2n + 1)/2N, so the
  // real part is the cosine sum.
  for (std::uint32_t k = 0; k < n_; ++k) {
    const double a = values[k];
    work_[k] = {a * rotation_[k].re, a * rotation_[k].im};
  }
  // The scratch still holds the last call's output, so the upper half is cleared every time.
  for (std::size_t k = n_; k < work_.size(); ++k) work_[k] = {};
  fft_.transform(work_);
  for (std::uint32_t n = 0; n < n_; ++n) values[n] = static_cast<float>(work_[n].re);
}

void BinkSynthesis::rdft(std::span<float> values, double im_sign) {
  if (values.size() != n_ || !rotation_.empty()) core::fatal("BinkSynthesis::rdft: bad setup");
  const std::uint32_t half = n_ / 2;
  work_[0] = {values[0], 0.0};
  work_[half] = {values[1], 0.0};
  for (std::uint32_t m = 1; m < half; ++m) {
    const double re = values[2 * m];
    const double im = im_sign * static_cast<double>(values[2 * m + 1]);
    // The conjugate mirror makes the FFT output real: with N = 8, m = 1..3 fills 1..3 and 7..5.
    work_[m] = {re, im};
    work_[n_ - m] = {re, -im};
  }
  fft_.transform(work_);
  // A mirrored pair adds up to twice its real part, so halving gives pairs weight 1 and the two
  // lone frequencies weight 1/2.
  for (std::uint32_t n = 0; n < n_; ++n) values[n] = static_cast<float>(0.5 * work_[n].re);
}

}  // namespace qv7::audio
