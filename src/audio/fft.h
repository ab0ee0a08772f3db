#pragma once
// A radix-2 complex FFT with the positive exponent and no scaling:
// y(n) = sum over k of x(k) e^(+2πi kn / M). Its twiddles come from repeated
// multiplication by the first one, so every run gives the same bits.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace qv7::audio {

struct Complex {
  double re = 0;
  double im = 0;
};

inline Complex operator*(Complex a, Complex b) {
  return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re};
}
inline Complex operator+(Complex a, Complex b) { return {a.re + b.re, a.im + b.im}; }
inline Complex operator-(Complex a, Complex b) { return {a.re - b.re, a.im - b.im}; }

class Fft {
 public:
  // `size` must be a power of two of at least 1.
  explicit Fft(std::size_t size);

  std::size_t size() const { return size_; }
  // Transforms `x` (size() values) in place.
  void transform(std::span<Complex> x) const;

 private:
  std::size_t size_;
  std::vector<std::uint32_t> bit_reverse_;
  // For each block size b = 2, 4, ..., size: its b/2 twiddles, one after
  // another. Each block of a stage walks the same sequence.
  std::vector<Complex> twiddles_;
};

}  // namespace qv7::audio
