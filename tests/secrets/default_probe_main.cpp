// Test helper: prints the name of the back end Default chooses for DIR and, given a master
// password, unlocks it and prints the outcome.
#include <iostream>

#include "secrets/backend.hpp"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  auto backend = vesk::secrets::Default(argv[1]);
  std::cout << backend->Name() << "\n";
  if (argc > 2) {
    auto unlocked = backend->Unlock(argv[2]);
    std::cout << (unlocked ? "unlocked" : unlocked.error().Text()) << "\n";
  }
  return 0;
}
