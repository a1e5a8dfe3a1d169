/*
 * Builds error texts and keeps the chain of causes behind them. Wrapping stores a copy of the
 * cause in shared, immutable form, so copies of an error share one chain, which Is walks from the
 * outermost error inward.
 */
#include "base/error.hpp"

#include <cerrno>

#include "base/system_text.hpp"

namespace vesk {
namespace format_check {

std::string Fill(std::string_view format, std::span<const std::string> args,
                 const std::string* cause) {
  std::string out;
  out.reserve(format.size() + 32);
  auto next = args.begin();
  for (size_t i = 0; i < format.size(); ++i) {
    // A percent sign at the very end has no verb after it and is copied as it is, which also keeps
    // the ++i below in range.
    if (format[i] != '%' || i + 1 == format.size()) {
      out += format[i];
      continue;
    }
    const char verb = format[++i];
    if (verb == 'w' && cause != nullptr) {
      out += *cause;
    } else if ((verb == 's' || verb == 'd') && next != args.end()) {
      out += *next++;
    } else {
      out += verb;  // "%%"; the compile-time check lets nothing else through
    }
  }
  return out;
}

}  // namespace format_check

Error Error::Wrapped(const Error& cause, std::string text) {
  // The new error is kGeneric whatever the cause was, so the cause's kind shows through Is, not
  // Kind.
  Error err(std::move(text));
  err.cause_ = std::make_shared<const Error>(cause);
  return err;
}

Error Error::FromErrno(int err, std::string_view op, std::string_view path) {
  std::string text(op);
  if (!path.empty()) {
    text += ' ';
    text += path;
  }
  text += ": ";
  text += SystemErrorText(err);
  return Error(std::move(text), err == ENOENT ? ErrorKind::kNotFound : ErrorKind::kGeneric);
}

bool Error::Is(ErrorKind kind) const {
  for (const Error* e = this; e != nullptr; e = e->cause_.get()) {
    if (e->kind_ == kind) return true;
  }
  return false;
}

}  // namespace vesk
