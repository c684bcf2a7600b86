// Results of the parameter database reader: a value or one of the library
// result codes that colour matching and halftoning report to their callers.
//
// The codes keep the values the two libraries answer (-128 invalid, -108 out
// of memory, -138 file), so a library's boundary passes them on unchanged.
#pragma once

#include <cstdint>
#include <utility>
#include <variant>

namespace trsm::paramdb {

enum class Error : int16_t {
  kInvalid = -128,   // bad content: no matching entry, malformed table, bad argument
  kNoMemory = -108,  // an allocation failed
  kFile = -138,      // the file cannot be opened, a seek or read fails, a record is not listed
};

constexpr int ErrorCode(Error error) { return static_cast<int>(error); }

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::move(value)) {}  // NOLINT: implicit by design
  Result(Error error) : state_(error) {}         // NOLINT: implicit by design

  bool ok() const { return std::holds_alternative<T>(state_); }
  explicit operator bool() const { return ok(); }
  Error error() const { return std::get<Error>(state_); }

  T& value() & { return std::get<T>(state_); }
  const T& value() const& { return std::get<T>(state_); }
  T&& value() && { return std::get<T>(std::move(state_)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T&& operator*() && { return std::move(*this).value(); }

 private:
  std::variant<T, Error> state_;
};

// Success without a value.
struct Done {};
using Status = Result<Done>;
inline Status Ok() { return Done{}; }

// Marks a result that is deliberately not acted upon.
template <class T>
inline void ignore_failure(const Result<T>&) {}

}  // namespace trsm::paramdb

// Evaluates `expr` (a Result); on failure returns its error from the
// enclosing function, otherwise yields the value.
#define PARAMDB_TRY(expr)                                   \
  ({                                                        \
    auto _paramdb_result = (expr);                          \
    if (!_paramdb_result.ok()) return _paramdb_result.error(); \
    std::move(_paramdb_result).value();                     \
  })

// Like PARAMDB_TRY for a Status: returns its error, yields nothing.
#define PARAMDB_CHECK(expr)                                 \
  do {                                                      \
    auto _paramdb_status = (expr);                          \
    if (!_paramdb_status.ok()) return _paramdb_status.error(); \
  } while (0)
