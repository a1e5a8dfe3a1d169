#pragma once

#include <windows.h>

#include <filesystem>
#include <string>

#include "base/wide_windows.hpp"

namespace vesk::test {

// A fresh folder under the user's temporary folder, with a blank and non-ASCII text in its
// name so that every path handed to the system must survive both; removed with its contents.
class TempDir {
 public:
  TempDir() {
    wchar_t base[MAX_PATH + 1];
    ::GetTempPathW(MAX_PATH + 1, base);
    static int counter = 0;
    path_ =
        std::filesystem::path(base) / (L"vesk 测试 " + std::to_wstring(::GetCurrentProcessId()) +
                                       L"-" + std::to_wstring(++counter));
    std::filesystem::create_directories(path_);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  // UTF-8, as the program's own paths are.
  std::string Path() const { return Narrow(path_.wstring()); }

 private:
  std::filesystem::path path_;
};

}  // namespace vesk::test
