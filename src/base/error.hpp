#pragma once

#include <expected>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

namespace vesk {

// What went wrong, as far as callers need to tell failures apart; most errors are Generic.
enum class ErrorKind {
  Generic,
  EndOfInput,      // a stream reached its end
  Closed,          // a file or stream was used after it was closed
  ExitError,       // the remote side exited with a non-zero status or a signal
  ExitMissing,     // the channel closed without an exit status
  SecretLocked,    // the secret store must be unlocked first
  SecretNotFound,  // nothing is stored under the reference
  NotFound,        // a file or directory does not exist
  WrongPassword,   // the master password does not open the secret store
};

class Error {
 public:
  explicit Error(std::string text, ErrorKind kind = ErrorKind::Generic)
      : text_(std::move(text)), kind_(kind) {}

  // Builds an error from a format whose "%s" placeholders take `args` in order and whose "%w"
  // takes the cause's text; the cause stays attached so that is() still finds its kind.
  static Error Wrap(const Error& cause, std::string_view format,
                    std::initializer_list<std::string_view> args = {});

  // The text of errno-style failures: "OP PATH: strerror", kind NotFound for ENOENT.
  static Error FromErrno(int err, std::string_view op, std::string_view path = {});

  const std::string& text() const { return text_; }
  ErrorKind kind() const { return kind_; }
  const Error* cause() const { return cause_.get(); }

  // True when this error or any error it wraps has the kind.
  bool is(ErrorKind kind) const;

 private:
  std::string text_;
  ErrorKind kind_;
  std::shared_ptr<const Error> cause_;
};

template <typename T>
using Result = std::expected<T, Error>;

// What reading from an input that has ended gives.
inline Error EndOfInputError() { return Error("输入已结束", ErrorKind::EndOfInput); }

// Shorthand for returning a failure: `return Fail("目标不能为空");`
inline std::unexpected<Error> Fail(std::string text, ErrorKind kind = ErrorKind::Generic) {
  return std::unexpected(Error(std::move(text), kind));
}
inline std::unexpected<Error> Fail(Error err) { return std::unexpected(std::move(err)); }

// Fills "%s" (and "%d") placeholders in order; used for the fixed Chinese texts.
std::string Format(std::string_view format, std::initializer_list<std::string_view> args);

}  // namespace vesk
