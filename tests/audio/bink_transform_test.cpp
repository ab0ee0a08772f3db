/*
 * Compares the fast transforms with their defining sums, written out as plain double-precision
 * loops. The FFT comes first, then the two cosine variants and the real inverse of BinkSynthesis.
 * Each transform overwrites its input, so the tests keep the original values for the slow sum.
 */
#include "audio/bink_transform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "audio/fft.h"

namespace qv7::audio {
namespace {

constexpr double kPi = std::numbers::pi;

// The fixed seed makes runs repeatable with one standard library, but the distribution's exact
// output may differ between libraries. Expected results are therefore computed from the values,
// never stored.
std::vector<float> random_values(std::size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<float> dist(-100.0f, 100.0f);
  std::vector<float> v(n);
  for (float& x : v) x = dist(gen);
  return v;
}

// The result is unscaled: no division by m. Length 1 covers the case where the transform must
// leave its input as it is.
TEST(Fft, MatchesANaiveDftWithPositiveExponent) {
  for (std::size_t m : {1u, 2u, 8u, 64u, 512u}) {
    std::mt19937 gen(static_cast<unsigned>(m));
    std::uniform_real_distribution<double> dist(-1.0, 1.0);
    std::vector<Complex> x(m);
    for (auto& c : x) c = {dist(gen), dist(gen)};
    std::vector<Complex> y = x;
    Fft(m).transform(y);
    for (std::size_t n = 0; n < m; ++n) {
      double re = 0, im = 0;
      for (std::size_t k = 0; k < m; ++k) {
        // The exponent repeats every m, so reducing k · n first keeps the angle below 2π and the
        // reference precise.
        const double a = 2.0 * kPi * static_cast<double>(k * n % m) / static_cast<double>(m);
        re += x[k].re * std::cos(a) - x[k].im * std::sin(a);
        im += x[k].re * std::sin(a) + x[k].im * std::cos(a);
      }
      ASSERT_NEAR(y[n].re, re, 1e-9) << m << " " << n;
      ASSERT_NEAR(y[n].im, im, 1e-9) << m << " " << n;
    }
  }
}

TEST(BinkSynthesis, DctIsTheCosineSumWithScaledDc) {
  const std::uint32_t n = 512;
  const auto a = random_values(n, 1);
  std::vector<float> out = a;
  // The second argument multiplies a[0] alone, and false picks this sum rather than the odd cosine
  // sum tested next.
  BinkSynthesis(n, true).dct(out, 2.0f, false);
  for (std::uint32_t t = 0; t < n; ++t) {
    double sum = 2.0 * a[0];
    for (std::uint32_t k = 1; k < n; ++k) {
      sum += a[k] * std::cos(kPi * k * (2.0 * t + 1) / (2.0 * n));
    }
    // An absolute part for sums near zero plus a relative part for large ones, since the output is
    // single precision.
    ASSERT_NEAR(out[t], sum, 1e-3 + 1e-5 * std::fabs(sum)) << t;
  }
}

TEST(BinkSynthesis, DirectDct4IsTheOddCosineSum) {
  const std::uint32_t n = 512;
  const auto a = random_values(n, 2);
  std::vector<float> out = a;
  BinkSynthesis(n, true).dct(out, 0.5f, true);
  // The slow sum costs n steps per output. A stride of 7 checks 74 of the 512 and still hits even
  // and odd positions.
  for (std::uint32_t t = 0; t < n; t += 7) {
    double sum = 0;
    for (std::uint32_t k = 0; k < n; ++k) {
      const double ak = k == 0 ? 0.5 * a[0] : a[k];
      sum += ak * std::cos(kPi * (2.0 * t + 1) * (2.0 * k + 1) / (4.0 * n));
    }
    ASSERT_NEAR(out[t], sum, 1e-3 + 1e-5 * std::fabs(sum)) << t;
  }
}

// The packing puts the constant term in a[0] and the n/2 term in a[1], both halved; that second
// term flips sign at every sample. Bins 1 to 511 follow as real and imaginary pairs at 2m and 2m +
// 1. With im_sign −1 the imaginary parts count negated.
TEST(BinkSynthesis, RdftIsTheRealInverseOfAPackedHalfSpectrum) {
  const std::uint32_t n = 1024;
  const auto a = random_values(n, 3);
  for (const double im_sign : {-1.0, 1.0}) {
    std::vector<float> out = a;
    BinkSynthesis(n, false).rdft(out, im_sign);
    for (std::uint32_t t = 0; t < n; ++t) {
      double sum = 0.5 * a[0] + 0.5 * a[1] * (t % 2 == 0 ? 1.0 : -1.0);
      for (std::uint32_t m = 1; m < n / 2; ++m) {
        const double angle = 2.0 * kPi * static_cast<double>(m * t % n) / n;
        sum += a[2 * m] * std::cos(angle) - im_sign * a[2 * m + 1] * std::sin(angle);
      }
      ASSERT_NEAR(out[t], sum, 1e-3 + 1e-5 * std::fabs(sum)) << im_sign << " " << t;
    }
  }
}

}  // namespace
}  // namespace qv7::audio
