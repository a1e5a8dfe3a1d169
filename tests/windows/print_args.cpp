// Test child: writes the arguments it received, as the C runtime split them and as
// CommandLineToArgvW splits its command line, to the file named by its first argument, then
// exits with the code in PRINT_ARGS_EXIT (0 when unset).
#include <windows.h>
// shellapi.h needs the types of windows.h first.
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/wide_windows.hpp"

namespace {

// Each argument as its byte count, a colon and its UTF-8 bytes, so that any text survives.
std::string Encode(int argc, wchar_t** argv) {
  std::string out;
  for (int i = 2; i < argc; ++i) {
    const std::string arg = vesk::Narrow(argv[i]);
    out += std::to_string(arg.size()) + ":" + arg;
  }
  return out + "\n";
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return 100;
  int split_count = 0;
  wchar_t** split = ::CommandLineToArgvW(::GetCommandLineW(), &split_count);
  if (split == nullptr) return 101;
  FILE* file = ::_wfopen(argv[1], L"wb");
  if (file == nullptr) return 102;
  const std::string text = Encode(argc, argv) + Encode(split_count, split);
  std::fwrite(text.data(), 1, text.size(), file);
  std::fclose(file);
  ::LocalFree(split);
  const wchar_t* code = ::_wgetenv(L"PRINT_ARGS_EXIT");
  ::ExitProcess(code == nullptr ? 0 : static_cast<UINT>(std::wcstoul(code, nullptr, 0)));
}
