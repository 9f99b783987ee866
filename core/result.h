// Result<T, E>: a value or the failure that stopped it. Failures are values in this program; the
// error type is usually std::string (the message the user sees) or a module's own error record.
#pragma once

#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace qm {

template <class E>
struct Unexpected {
  E error;
};

template <class E>
Unexpected<std::decay_t<E>> fail(E&& error) {
  return {std::forward<E>(error)};
}

inline Unexpected<std::string> fail(const char* error) { return {std::string(error)}; }

template <class T, class E = std::string>
class Result {
 public:
  // By reference, not by value: a large value is moved once into the result, not twice.
  Result(const T& value) : v_(std::in_place_index<0>, value) {}
  Result(T&& value) : v_(std::in_place_index<0>, std::move(value)) {}
  template <class F>
  Result(Unexpected<F> u) : v_(std::in_place_index<1>, E(std::move(u.error))) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  const E& error() const& { return std::get<1>(v_); }
  E&& error() && { return std::get<1>(std::move(v_)); }

 private:
  std::variant<T, E> v_;
};

// Result of an operation that gives nothing back but may fail.
template <class E>
class Result<void, E> {
 public:
  Result() = default;
  template <class F>
  Result(Unexpected<F> u) : error_(E(std::move(u.error))), failed_(true) {}

  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  const E& error() const& { return error_; }
  E&& error() && { return std::move(error_); }

 private:
  E error_{};
  bool failed_ = false;
};

using Status = Result<void, std::string>;

}  // namespace qm
