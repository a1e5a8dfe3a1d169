/*
 * Decides whether the keyring tests may run, checking the environment flag first so that no
 * service is contacted without consent.
 */
#include "test_keyring.hpp"

#include <chrono>
#include <cstdlib>
#include <string_view>

#include "secrets/credstore.hpp"

namespace vesk::test {

bool TestKeyringRequired() {
  const char* flag = std::getenv("VESK_TEST_KEYRING");
  return flag != nullptr && std::string_view(flag) == "1";
}

std::optional<std::string> TestKeyringMissing() {
  if (!TestKeyringRequired()) {
    return "needs the throw-away gnome-keyring of scripts/with-keyring.sh "
           "(VESK_TEST_KEYRING=1); not run against the user's own keyring";
  }
  const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (bus == nullptr || *bus == '\0') return "no D-Bus session bus (DBUS_SESSION_BUS_ADDRESS)";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // Asked last, since it needs the bus address checked above; the five-second deadline keeps an
  // unresponsive service from holding up the tests.
  if (!secrets::credstore::Reachable(deadline)) {
    return "no Secret Service (org.freedesktop.secrets) on the session bus";
  }
  return std::nullopt;
}

}  // namespace vesk::test
