// The session runner with a keepalive interval of a few seconds instead of 30, and optionally a
// shorter limit for each step of a session's start, so that end-to-end tests can show a server
// that stops answering. Neither is a user option: only this test program sets them.
//   vesk_short_keepalive MILLISECONDS [START_STEP_MILLISECONDS] connect ID
//   vesk_short_keepalive MILLISECONDS [START_STEP_MILLISECONDS] quick TARGET
#include <chrono>
#include <string>

#include "runner/commands.hpp"

int main(int argc, char** argv) {
  if (argc != 4 && argc != 5) return 2;
  vesk::runner::SessionSettings settings;
  settings.keepalive_interval = std::chrono::milliseconds(std::stoi(argv[1]));
  if (argc == 5) settings.start_step_limit = std::chrono::milliseconds(std::stoi(argv[2]));
  const std::string command = argv[argc - 2];
  if (command == "connect") return vesk::runner::runConnect(argv[argc - 1], settings);
  if (command == "quick") return vesk::runner::runQuick(argv[argc - 1], settings);
  return 2;
}
