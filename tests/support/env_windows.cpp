#include <cstdlib>

#include "base/wide_windows.hpp"
#include "support/env.hpp"

namespace vesk::test {

const char* const kHomeVariable = "USERPROFILE";

// Through the C runtime's wide copy of the environment, which the program reads, in UTF-8.
std::optional<std::string> GetEnv(const std::string& name) {
  const wchar_t* value = ::_wgetenv(Widen(name).c_str());
  if (value == nullptr) return std::nullopt;
  return Narrow(value);
}

// An empty value removes the variable: Windows has no set-but-empty variables.
void SetEnv(const std::string& name, const std::optional<std::string>& value) {
  ::_wputenv_s(Widen(name).c_str(), value ? Widen(*value).c_str() : L"");
}

}  // namespace vesk::test
