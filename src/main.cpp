#include <string_view>

#include "runner/commands.hpp"
#include "ui/manager.hpp"

int main(int argc, char** argv) {
  // A subcommand needs its argument; anything else, "connect" alone included, is the manager.
  if (argc >= 3) {
    const std::string_view sub = argv[1];
    if (sub == "quick") return vesk::runner::runQuick(argv[2]);
    if (sub == "connect") return vesk::runner::runConnect(argv[2]);
  }
  return vesk::ui::RunManager();
}
