// The test SSH server for bench/flood_memory.sh. It lets USER in with the key of PUBKEY_FILE
// (a .pub line); its shell first sends COUNT of everything a server can send unasked (see
// FloodSteps; 0 sends none of it), then "flood-sent", and exits once "exit" is typed.
//   bench_flood_server USER PUBKEY_FILE COUNT
// Prints "PORT HOST_KEY" on one line and serves until its standard input ends.
#include <fstream>
#include <iostream>
#include <string>

#include "support/ssh/test_server.hpp"

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  std::string key;
  std::getline(std::ifstream(argv[2]), key);
  vesk::test::ServerScript script;
  script.user = argv[1];
  script.methods = {"publickey"};
  script.authorized_keys = {key};
  const int count = std::stoi(argv[3]);
  script.shell = vesk::test::FloodSteps(count);
  vesk::test::TestServer server(script);
  std::cout << server.Port() << " " << server.HostKey() << std::endl;
  for (std::string line; std::getline(std::cin, line);) {
  }
  return 0;
}
