/*
 * Converts text between UTF-8 and the UTF-16 of the system calls, and turns a system error code
 * into an Error. Both conversions call the API twice, first to measure and then to fill.
 */
#include "base/wide_windows.hpp"

#include "base/system_text.hpp"

namespace vesk {

std::wstring Widen(std::string_view text) {
  // The API refuses a length of zero, so empty text is answered here.
  if (text.empty()) return {};
  const int length = static_cast<int>(text.size());
  // With an explicit length no terminator is counted, so `out` gets exactly the converted units.
  const int size = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), length, nullptr, 0);
  std::wstring out(static_cast<size_t>(size), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text.data(), length, out.data(), size);
  return out;
}

std::string Narrow(std::wstring_view text) {
  if (text.empty()) return {};
  const int length = static_cast<int>(text.size());
  const int size =
      ::WideCharToMultiByte(CP_UTF8, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), length, out.data(), size, nullptr, nullptr);
  return out;
}

Error SystemError(DWORD code, std::string_view op, std::string_view path) {
  const std::string description = SystemErrorText(static_cast<int>(code));
  std::string text(op);
  if (!path.empty()) {
    text += ' ';
    text += path;
  }
  if (!text.empty()) text += ": ";
  text += description;
  // A missing directory anywhere in the path has its own code.
  const bool missing = code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND;
  return Error(std::move(text), missing ? ErrorKind::kNotFound : ErrorKind::kGeneric);
}

}  // namespace vesk
