// Unlocking "secrets.enc": one Argon2id derivation (64 MiB, 4 lanes) plus opening the verifier and
// the table. Peak memory is reported as a counter; run under /usr/bin/time -v for the process view.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdlib>
#include <string>

#include "scratch_dir.hpp"
#include "secrets/file_backend.hpp"

namespace {

constexpr const char* kPassword = "benchmark master password";

// A store with a realistic table: a password and a key passphrase for 50 connections.
std::string MakeStore(const std::string& dir) {
  const std::string path = dir + "/secrets.enc";
  auto backend = vesk::secrets::newFileBackend(path);
  if (!backend->Unlock(kPassword)) std::abort();
  for (int i = 0; i < 50; ++i) {
    const std::string id = "connection-" + std::to_string(i);
    if (!backend->Put(id, "password of " + id) ||
        !backend->Put(vesk::secrets::KeyPassRef(id), "passphrase of " + id)) {
      std::abort();
    }
  }
  return path;
}

void Unlock(benchmark::State& state) {
  const vesk::bench::ScratchDir dir;
  const std::string path = MakeStore(dir.Path());
  for (auto _ : state) {
    auto backend = vesk::secrets::newFileBackend(path);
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
