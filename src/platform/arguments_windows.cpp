/*
 * Splits the process's wide command line and converts each argument to UTF-8.
 */
#include <windows.h>
// shellapi.h needs the types of windows.h first.
#include <shellapi.h>

#include "base/wide_windows.hpp"
#include "platform/arguments.hpp"

namespace vesk::platform {

std::vector<std::string> Arguments(int argc, char** argv) {
  int count = 0;
  LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  // If splitting fails, main()'s own arguments are returned unconverted.
  if (wide == nullptr) return {argv, argv + argc};
  std::vector<std::string> args;
  // The array is ours to free once copied.
  args.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) args.push_back(Narrow(wide[i]));
  ::LocalFree(wide);
  return args;
}

}  // namespace vesk::platform
