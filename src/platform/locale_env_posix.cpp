#include <string_view>

#include "platform/locale_env.hpp"

extern char** environ;

namespace vesk::platform {

std::vector<std::pair<std::string, std::string>> LocaleEnvironment() {
  std::vector<std::pair<std::string, std::string>> found;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    const size_t eq = text.find('=');
    if (eq == std::string_view::npos) continue;
    const std::string_view name = text.substr(0, eq);
    if (name == "LANG" || name.starts_with("LC_")) {
      found.emplace_back(std::string(name), std::string(text.substr(eq + 1)));
    }
  }
  return found;
}

}  // namespace vesk::platform
