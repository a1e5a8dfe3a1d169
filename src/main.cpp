#include <string>
#include <vector>

#include "platform/arguments.hpp"
#include "runner/commands.hpp"
#include "ui/manager.hpp"

int main(int argc, char** argv) {
  const std::vector<std::string> args = vesk::platform::Arguments(argc, argv);
  // A subcommand needs its argument; anything else, "connect" alone included, is the manager.
  if (args.size() >= 3) {
    if (args[1] == "quick") return vesk::runner::runQuick(args[2]);
    if (args[1] == "connect") return vesk::runner::runConnect(args[2]);
  }
  return vesk::ui::RunManager();
}
