#pragma once
// Result<T, E>: the value of a fallible operation, or its typed error.
// Errors travel up by value; nothing in the engine throws.

#include <type_traits>
#include <utility>
#include <variant>

#include "core/fatal.h"

namespace qv7::core {

// The error side of a Result, so that `return Err{e};` reads plainly.
// The constructor lets `Err(e)` work on compilers without parenthesised
// aggregate initialisation.
template <class E>
struct Err {
  Err(E e) : error(std::move(e)) {}
  E error;
};
template <class E>
Err(E) -> Err<E>;

template <class T, class E>
class [[nodiscard]] Result {
 public:
  using value_type = T;
  using error_type = E;

  Result(const T& value) : v_(std::in_place_index<0>, value) {}
  Result(T&& value) : v_(std::in_place_index<0>, std::move(value)) {}
  template <class U, class = std::enable_if_t<std::is_constructible_v<T, U&&> &&
                                              !std::is_same_v<std::decay_t<U>, T> &&
                                              !std::is_same_v<std::decay_t<U>, Result>>>
  Result(U&& value) : v_(std::in_place_index<0>, std::forward<U>(value)) {}
  template <class F, class = std::enable_if_t<std::is_constructible_v<E, F&&>>>
  Result(Err<F> err) : v_(std::in_place_index<1>, std::move(err.error)) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return checked_value(); }
  const T& value() const& { return const_cast<Result*>(this)->checked_value(); }
  T&& value() && { return std::move(checked_value()); }
  T* operator->() { return &checked_value(); }
  const T* operator->() const { return &const_cast<Result*>(this)->checked_value(); }
  T& operator*() & { return checked_value(); }
  const T& operator*() const& { return const_cast<Result*>(this)->checked_value(); }

  const E& error() const& { return const_cast<Result*>(this)->checked_error(); }
  E& error() & { return checked_error(); }
  E&& error() && { return std::move(checked_error()); }

  T value_or(T fallback) const& { return ok() ? std::get<0>(v_) : std::move(fallback); }

 private:
  T& checked_value() {
    if (!ok()) fatal("Result::value() called on an error");
    return std::get<0>(v_);
  }
  E& checked_error() {
    if (ok()) fatal("Result::error() called on a value");
    return std::get<1>(v_);
  }
  std::variant<T, E> v_;
};

// Result<void, E>: success carries nothing.
struct Unit {};

template <class E>
class [[nodiscard]] Result<void, E> {
 public:
  using value_type = void;
  using error_type = E;

  Result() = default;
  template <class F, class = std::enable_if_t<std::is_constructible_v<E, F&&>>>
  Result(Err<F> err) : v_(std::in_place_index<1>, std::move(err.error)) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  void value() const {
    if (!ok()) fatal("Result::value() called on an error");
  }
  const E& error() const& { return const_cast<Result*>(this)->checked_error(); }
  E& error() & { return checked_error(); }
  E&& error() && { return std::move(checked_error()); }

 private:
  E& checked_error() {
    if (ok()) fatal("Result::error() called on a value");
    return std::get<1>(v_);
  }
  std::variant<Unit, E> v_;
};

}  // namespace qv7::core

#define QV7_CONCAT_INNER(a, b) a##b
#define QV7_CONCAT(a, b) QV7_CONCAT_INNER(a, b)

// QV7_TRY(auto x, expr): evaluate expr; on error return it from the enclosing
// function (converting the error type where a conversion exists), otherwise
// bind the value to the declaration.
#define QV7_TRY_IMPL(tmp, decl, expr)                                \
  auto tmp = (expr);                                                 \
  if (!tmp.ok()) return ::qv7::core::Err{std::move(tmp).error()};    \
  decl = std::move(tmp).value()
#define QV7_TRY(decl, expr) QV7_TRY_IMPL(QV7_CONCAT(qv7_try_, __LINE__), decl, expr)

// QV7_TRY_VOID(expr): evaluate expr and return its error, if any.
#define QV7_TRY_VOID_IMPL(tmp, expr) \
  do {                                                                \
    auto tmp = (expr);                                                \
    if (!tmp.ok()) return ::qv7::core::Err{std::move(tmp).error()};   \
  } while (0)
#define QV7_TRY_VOID(expr) QV7_TRY_VOID_IMPL(QV7_CONCAT(qv7_try_, __LINE__), expr)
