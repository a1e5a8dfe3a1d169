/*
 * Supplies the Windows variant, which returns an empty list without reading the environment.
 */
#include "sshclient/locale_env.hpp"

namespace vesk::sshclient {

std::vector<std::pair<std::string, std::string>> LocaleEnvironment() {
  return {};
}

}  // namespace vesk::sshclient
