#include "base/error.hpp"

#include <cerrno>
#include <cstring>

namespace vesk {
namespace {

std::string Fill(std::string_view format, std::initializer_list<std::string_view> args,
                 const std::string* cause) {
  std::string out;
  out.reserve(format.size() + 32);
  auto next = args.begin();
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] == '%' && i + 1 < format.size()) {
      const char verb = format[i + 1];
      if ((verb == 's' || verb == 'd') && next != args.end()) {
        out += *next++;
        ++i;
        continue;
      }
      if (verb == 'w' && cause != nullptr) {
        out += *cause;
        ++i;
        continue;
      }
    }
    out += format[i];
  }
  return out;
}

}  // namespace

std::string Format(std::string_view format, std::initializer_list<std::string_view> args) {
  return Fill(format, args, nullptr);
}

Error Error::Wrap(const Error& cause, std::string_view format,
                  std::initializer_list<std::string_view> args) {
  Error err(Fill(format, args, &cause.Text()));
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
  text += std::strerror(err);
  return Error(std::move(text), err == ENOENT ? ErrorKind::kNotFound : ErrorKind::kGeneric);
}

bool Error::Is(ErrorKind kind) const {
  for (const Error* e = this; e != nullptr; e = e->cause_.get()) {
    if (e->kind_ == kind) return true;
  }
  return false;
}

}  // namespace vesk
