// Unlocking "secrets.enc": one Argon2id derivation (64 MiB, 4 lanes) plus opening the verifier and
// the table. Peak memory is reported as a counter; run under /usr/bin/time -v for the process view.
#include <sys/resource.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>

#include "secrets/file_backend.hpp"

namespace {

constexpr const char* kPassword = "benchmark master password";

// A store with a realistic table: a password and a key passphrase for 50 connections.
class StoreOnDisk {
 public:
  StoreOnDisk() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vesk-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    dir_ = pattern;
    auto backend = vesk::secrets::newFileBackend(path());
    if (!backend->Unlock(kPassword)) std::abort();
    for (int i = 0; i < 50; ++i) {
      const std::string id = "connection-" + std::to_string(i);
      if (!backend->Put(id, "password of " + id) ||
          !backend->Put(vesk::secrets::KeyPassRef(id), "passphrase of " + id)) {
        std::abort();
      }
    }
  }
  StoreOnDisk(const StoreOnDisk&) = delete;
  StoreOnDisk& operator=(const StoreOnDisk&) = delete;
  ~StoreOnDisk() { std::filesystem::remove_all(dir_); }
  std::string path() const { return dir_ + "/secrets.enc"; }

 private:
  std::string dir_;
};

void Unlock(benchmark::State& state) {
  const StoreOnDisk store;
  for (auto _ : state) {
    auto backend = vesk::secrets::newFileBackend(store.path());
    if (!backend->Unlock(kPassword)) state.SkipWithError("unlock failed");
    benchmark::DoNotOptimize(backend);
  }
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_rss_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}
// Argon2id runs its lanes on threads of its own, so wall-clock time is what a user waits.
BENCHMARK(Unlock)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);

}  // namespace
