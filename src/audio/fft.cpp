/*
 * Runs an in-place FFT from tables that the constructor builds once. The transform first puts the
 * input into bit-reversed order, then merges blocks of 2, 4 and so on up to the full size. The
 * constructor has to append the twiddles in the stage order in which the transform walks them.
 */
#include "audio/fft.h"

#include <cmath>
#include <numbers>
#include <utility>

#include "core/fatal.h"

namespace qv7::audio {

Fft::Fft(std::size_t size) : size_(size) {
  if (size == 0 || (size & (size - 1)) != 0) core::fatal("Fft: size is not a power of two");
  unsigned bits = 0;
  while ((std::size_t{1} << bits) < size) ++bits;
  bit_reverse_.resize(size);
  for (std::size_t i = 0; i < size; ++i) {
    std::uint32_t r = 0;
    // Bit b moves to bits - 1 - b: with size 8, 3 (011) becomes 6 (110).
    for (unsigned b = 0; b < bits; ++b) r |= static_cast<std::uint32_t>((i >> b) & 1) << (bits - 1 - b);
    bit_reverse_[i] = r;
  }
  twiddles_.reserve(size);
  for (std::size_t block = 2; block <= size; block *= 2) {
    const double angle = 2.0 * std::numbers::pi / static_cast<double>(block);
    const Complex step{std::cos(angle), std::sin(angle)};
    Complex w{1.0, 0.0};
    for (std::size_t k = 0; k < block / 2; ++k) {
      twiddles_.push_back(w);
      w = w * step;
    }
  }
}

void Fft::transform(std::span<Complex> x) const {
  if (x.size() != size_) core::fatal("Fft: wrong input length");
  for (std::size_t i = 0; i < size_; ++i) {
    const std::size_t r = bit_reverse_[i];
    // Reversal is its own inverse, so without this test the second visit would undo the swap.
    if (i < r) std::swap(x[i], x[r]);
  }
  const Complex* stage = twiddles_.data();
  for (std::size_t block = 2; block <= size_; block *= 2) {
    const std::size_t half = block / 2;
    for (std::size_t start = 0; start < size_; start += block) {
      Complex* lo = x.data() + start;
      Complex* hi = lo + half;
      for (std::size_t k = 0; k < half; ++k) {
        const Complex t = hi[k] * stage[k];
        hi[k] = lo[k] - t;
        lo[k] = lo[k] + t;
      }
    }
    // For size 8 the stages start at offsets 0, 1 and 3.
    stage += half;
  }
}

}  // namespace qv7::audio
