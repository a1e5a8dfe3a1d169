#pragma once

#include <array>
#include <concepts>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

namespace vesk {

namespace format_check {

// What a placeholder takes: "%s" text, "%d" a number.
enum class Arg { kText, kNumber };

template <typename T>
consteval Arg ArgOf() {
  using U = std::remove_cvref_t<T>;
  if constexpr (std::integral<U> && !std::same_as<U, bool> && !std::same_as<U, char>) {
    return Arg::kNumber;
  } else {
    static_assert(std::convertible_to<const U&, std::string_view>,
                  "a format argument is text or a whole number");
    return Arg::kText;
  }
}

// Not constexpr: reaching one of these while checking a format at compile time fails the build,
// and the compiler names the function, which says what is wrong.
void UnknownPlaceholderOrLonePercent();
void MorePlaceholdersThanArguments();
void FewerPlaceholdersThanArguments();
void PlaceholderTakesTextButArgumentIsANumber();
void PlaceholderTakesANumberButArgumentIsText();
void CauseMustAppearExactlyOnce();

// Walks the format: "%s" and "%d" take the arguments in order, "%w" the wrapped error's text
// (only where an error is wrapped, exactly once), "%%" is a percent sign.
template <bool kWithCause, Arg... kArgs>
consteval void Check(std::string_view format) {
  constexpr std::array<Arg, sizeof...(kArgs)> kGiven{kArgs...};
  size_t next = 0;
  int causes = 0;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') continue;
    const char verb = i + 1 < format.size() ? format[i + 1] : '\0';
    ++i;
    if (verb == '%') continue;
    if (verb == 'w' && kWithCause) {
      ++causes;
    } else if (verb == 's' || verb == 'd') {
      if (next == kGiven.size()) MorePlaceholdersThanArguments();
      const Arg want = verb == 's' ? Arg::kText : Arg::kNumber;
      if (kGiven[next] != want) {
        if (want == Arg::kText) PlaceholderTakesTextButArgumentIsANumber();
        if (want == Arg::kNumber) PlaceholderTakesANumberButArgumentIsText();
      }
      ++next;
    } else {
      UnknownPlaceholderOrLonePercent();
    }
  }
  if (next != kGiven.size()) FewerPlaceholdersThanArguments();
  if (kWithCause && causes != 1) CauseMustAppearExactlyOnce();
}

// A format text checked against its arguments when the program is compiled.
template <bool kWithCause, typename... Args>
class Checked {
 public:
  template <typename S>
  requires std::convertible_to<const S&, std::string_view>
  consteval Checked(const S& text) : text_(text) {  // NOLINT(google-explicit-constructor)
    Check<kWithCause, ArgOf<Args>()...>(text_);
  }
  std::string_view Text() const { return text_; }

 private:
  std::string_view text_;
};

inline std::string ArgText(std::string_view text) {
  return std::string(text);
}
template <std::integral T>
std::string ArgText(T number) {
  return std::to_string(number);
}

// Fills a checked format; `cause` is the text for "%w", if any.
std::string Fill(std::string_view format, std::span<const std::string> args,
                 const std::string* cause);

}  // namespace format_check

// The format of Format: "%s" takes text, "%d" a whole number, "%%" is a percent sign.
template <typename... Args>
using FormatText = format_check::Checked<false, std::type_identity_t<Args>...>;
// The format of Error::Wrap: as FormatText, and "%w" once for the wrapped error's text.
template <typename... Args>
using WrapText = format_check::Checked<true, std::type_identity_t<Args>...>;

// What went wrong, as far as callers need to tell failures apart; most errors are Generic.
enum class ErrorKind {
  kGeneric,
  kEndOfInput,      // a stream reached its end
  kNoAnswer,        // the input ended while a question waited for its answer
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

  // Builds an error from a format whose placeholders take `args` in order and whose "%w" takes
  // the cause's text; the cause stays attached so that Is() still finds its kind.
  template <typename... Args>
  static Error Wrap(const Error& cause, WrapText<Args...> format, const Args&... args) {
    const std::array<std::string, sizeof...(Args)> texts{format_check::ArgText(args)...};
    return Wrapped(cause, format_check::Fill(format.Text(), texts, &cause.Text()));
  }

  // The text of errno-style failures: "OP PATH: strerror", kind NotFound for ENOENT.
  static Error FromErrno(int err, std::string_view op, std::string_view path = {});

  const std::string& Text() const { return text_; }
  ErrorKind Kind() const { return kind_; }
  const Error* Cause() const { return cause_.get(); }

  // True when this error or any error it wraps has the kind.
  bool Is(ErrorKind kind) const;

 private:
  static Error Wrapped(const Error& cause, std::string text);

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

// Fills the placeholders of a format checked at compile time: `Format("端口无效: %s", text)`.
template <typename... Args>
std::string Format(FormatText<Args...> format, const Args&... args) {
  const std::array<std::string, sizeof...(Args)> texts{format_check::ArgText(args)...};
  return format_check::Fill(format.Text(), texts, nullptr);
}

}  // namespace vesk
