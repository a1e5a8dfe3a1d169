// The session runner with a keepalive interval of a few seconds instead of 30, so that end-to-end
// tests can show a server that stops answering. The interval is no user option: only this test
// program sets it.
//   vesk_short_keepalive MILLISECONDS connect ID
//   vesk_short_keepalive MILLISECONDS quick TARGET
#include <chrono>
#include <string>

#include "runner/commands.hpp"

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  vesk::runner::SessionSettings settings;
  settings.keepalive_interval = std::chrono::milliseconds(std::stoi(argv[1]));
  const std::string command = argv[2];
  if (command == "connect") return vesk::runner::runConnect(argv[3], settings);
  if (command == "quick") return vesk::runner::runQuick(argv[3], settings);
  return 2;
}
