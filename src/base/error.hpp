#pragma once

#include <expected>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

namespace vesk {

// What went wrong, as far as callers need to tell failures apart; most errors are Generic.
enum class ErrorKind {
  kGeneric,
  kEndOfInput,      // a stream reached its end
  kClosed,          // a file or stream was used after it was closed
  kExitError,       // the remote side exited with a non-zero status or a signal
  kExitMissing,     // the channel closed without an exit status
  kSecretLocked,    // the secret store must be unlocked first
  kSecretNotFound,  // nothing is stored under the reference
  kNotFound,        // a file or directory does not exist
  kWrongPassword,   // the master password does not open the secret store
};

class Error {
 public:
  explicit Error(std::string text, ErrorKind kind = ErrorKind::kGeneric)
      : text_(std::move(text)), kind_(kind) {}

  // Builds an error from a format whose "%s" placeholders take `args` in order and whose "%w"
  // takes the cause's text; the cause stays attached so that is() still finds its kind.
  static Error Wrap(const Error& cause, std::string_view format,
                    std::initializer_list<std::string_view> args = {});

  // The text of errno-style failures: "OP PATH: strerror", kind NotFound for ENOENT.
  static Error FromErrno(int err, std::string_view op, std::string_view path = {});

  const std::string& Text() const { return text_; }
  ErrorKind Kind() const { return kind_; }
  const Error* Cause() const { return cause_.get(); }

  // True when this error or any error it wraps has the kind.
  bool Is(ErrorKind kind) const;

 private:
  std::string text_;
  ErrorKind kind_;
  std::shared_ptr<const Error> cause_;
};

template <typename T>
using Result = std::expected<T, Error>;

// What reading from an input that has ended gives.
inline Error EndOfInputError() {
  return Error("输入已结束", ErrorKind::kEndOfInput);
}

// Shorthand for returning a failure: `return Fail("目标不能为空");`
inline std::unexpected<Error> Fail(std::string text, ErrorKind kind = ErrorKind::kGeneric) {
  return std::unexpected(Error(std::move(text), kind));
}
inline std::unexpected<Error> Fail(Error err) {
  return std::unexpected(std::move(err));
}

// Fills "%s" (and "%d") placeholders in order; used for the fixed Chinese texts.
std::string Format(std::string_view format, std::initializer_list<std::string_view> args);

}  // namespace vesk
