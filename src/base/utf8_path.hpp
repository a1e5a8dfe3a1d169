#pragma once

#include <filesystem>
#include <string>

namespace vesk {

// The program keeps paths as UTF-8 text. A std::filesystem::path built from a plain string would
// read it in the ANSI code page on Windows, so conversions go through char8_t.
inline std::filesystem::path PathFromUtf8(const std::string& text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

inline std::string Utf8FromPath(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

}  // namespace vesk
