#include <cstdio>
#include <string_view>

#include "runner/commands.hpp"

namespace {

// The manager role joins here with the connection manager's start-up.
int runManager() {
  std::fputs("连接管理界面尚未提供,请使用 vesk connect ID 或 vesk quick 目标\n", stderr);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  // A subcommand needs its argument; anything else, "connect" alone included, is the manager.
  if (argc >= 3) {
    const std::string_view sub = argv[1];
    if (sub == "quick") return vesk::runner::runQuick(argv[2]);
    if (sub == "connect") return vesk::runner::runConnect(argv[2]);
  }
  return runManager();
}
