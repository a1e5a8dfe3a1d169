// Test helper: prints the name of the back end Default chooses for DIR; given a reference, what
// Get gives for it; given a master password, the outcome of unlocking; and given both, what Get
// gives after the unlock. With --time first, a last line says how long Default took.
//   secrets_default_probe [--time] DIR [PASSWORD [REF]]
#include <chrono>
#include <iostream>
#include <string_view>

#include "secrets/backend.hpp"

namespace {

void PrintGet(vesk::secrets::Backend& backend, const char* ref) {
  auto secret = backend.Get(ref);
  std::cout << (secret ? *secret : secret.error().Text()) << "\n";
}

}  // namespace

int main(int argc, char** argv) {
  const bool timed = argc > 1 && std::string_view(argv[1]) == "--time";
  if (timed) {
    --argc;
    ++argv;
  }
  if (argc < 2) return 2;
  const auto started = std::chrono::steady_clock::now();
  auto backend = vesk::secrets::Default(argv[1]);
  const auto took = std::chrono::steady_clock::now() - started;
  std::cout << backend->Name() << "\n";
  const char* ref = argc > 3 ? argv[3] : nullptr;
  if (ref != nullptr) PrintGet(*backend, ref);
  if (argc > 2) {
    auto unlocked = backend->Unlock(argv[2]);
    std::cout << (unlocked ? "unlocked" : unlocked.error().Text()) << "\n";
  }
  if (ref != nullptr) PrintGet(*backend, ref);
  if (timed) {
    std::cout << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << "\n";
  }
  return 0;
}
