#include "platform/locale_env.hpp"

namespace vesk::platform {

std::vector<std::pair<std::string, std::string>> LocaleEnvironment() {
  return {};
}

}  // namespace vesk::platform
