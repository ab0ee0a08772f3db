#pragma once

namespace qv7::core {

// Overload{[](A){...}, [](B){...}}: one visitor from several lambdas.
template <class... F>
struct Overload : F... {
  using F::operator()...;
};
template <class... F>
Overload(F...) -> Overload<F...>;

}  // namespace qv7::core
