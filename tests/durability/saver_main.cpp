// Saves config.json and secrets.enc in a directory over and over, in workers that a test kills
// with SIGKILL at random moments. The master password is derived once, here; each worker is
// forked from this process, so rounds cost no key derivation. Commands on standard input, one
// per line, each answered with one line on standard output:
//   start  fork a worker: it loads config.json and saves both files in turn until killed; the
//          worker answers with its pid once loaded (-1 when it cannot load), so that a kill
//          after the answer lands among the saves however slow the fork was
//   reap   wait for that worker; answers its raw wait status
#include <sys/wait.h>
#include <unistd.h>

#include <iostream>
#include <string>

#include "base/files.hpp"
#include "generation.hpp"
#include "secrets/file_backend.hpp"

namespace vesk::test::durability {
namespace {

[[noreturn]] void Die(int code, const std::string& what) {
  std::cerr << what << std::endl;
  _exit(code);
}

// Every round writes both files whole: the next generation of config.json, then the secrets
// with that generation's number.
[[noreturn]] void SaveForever(const store::Store& settings, secrets::Backend& secrets) {
  auto loaded = settings.Load();
  const long loaded_generation = loaded ? GenerationOf(*loaded) : -1;
  std::cout << (loaded_generation < 0 ? -1 : getpid()) << std::endl;
  if (!loaded) Die(2, "load: " + loaded.error().Text());
  if (loaded_generation < 0) Die(3, "config.json is not one the saver wrote");
  long generation = loaded_generation;
  for (;;) {
    ++generation;
    store::Config cfg = ConfigOf(generation);
    if (auto saved = settings.Save(cfg); !saved) Die(4, "save: " + saved.error().Text());
    if (auto put = secrets.Put(kGenerationRef, std::to_string(generation)); !put) {
      Die(5, "put: " + put.error().Text());
    }
  }
}

}  // namespace
}  // namespace vesk::test::durability

int main(int argc, char** argv) {
  using namespace vesk;
  using namespace vesk::test::durability;
  if (argc != 2) Die(64, "usage: durability_saver DIR");
  const std::string dir = argv[1];
  const store::Store settings = store::New(JoinPath(dir, "config.json"));
  auto secrets = secrets::newFileBackend(JoinPath(dir, "secrets.enc"));
  const bool fresh = !secrets->HasStore();
  if (auto unlocked = secrets->Unlock(kMasterPassword); !unlocked) {
    Die(1, "unlock: " + unlocked.error().Text());
  }
  if (fresh) {
    store::Config first = ConfigOf(0);
    if (!settings.Save(first)) Die(1, "first save");
    for (const auto& [ref, secret] : FixedSecrets()) {
      if (!secrets->Put(ref, secret)) Die(1, "first put");
    }
    if (!secrets->Put(kGenerationRef, "0")) Die(1, "first put");
  }

  pid_t worker = -1;
  std::string command;
  while (std::getline(std::cin, command)) {
    if (command == "start") {
      worker = fork();
      if (worker < 0) Die(1, "fork");
      if (worker == 0) SaveForever(settings, *secrets);
    } else if (command == "reap") {
      int status = 0;
      if (worker < 0 || waitpid(worker, &status, 0) != worker) Die(1, "reap");
      worker = -1;
      std::cout << status << std::endl;
    }
  }
  return 0;
}
