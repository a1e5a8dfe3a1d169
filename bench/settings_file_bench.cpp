// config.json of 10 000 and 100 000 connections: reading it (Store::Load: the file read and the
// streaming parse into records) and writing it (EncodeConfig alone, and Store::Save with the
// flush to disk).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <map>
#include <string>

#include "sample_settings.hpp"
#include "scratch_dir.hpp"
#include "store/config_json.hpp"
#include "store/store.hpp"

namespace {

// One settings file per size, written once.
const vesk::store::Store& SettingsOf(int count) {
  static vesk::bench::ScratchDir dir;
  static std::map<int, vesk::store::Store> stores;
  auto it = stores.find(count);
  if (it != stores.end()) return it->second;
  vesk::store::Store store(dir.Path() + "/" + std::to_string(count) + ".json");
  vesk::store::Config cfg = vesk::bench::SampleSettings(count);
  if (!store.Save(cfg)) std::abort();
  return stores.emplace(count, store).first->second;
}

void Load(benchmark::State& state) {
  const auto& store = SettingsOf(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto cfg = store.Load();
    if (!cfg) std::abort();
    benchmark::DoNotOptimize(cfg->Connections.data());
  }
}
BENCHMARK(Load)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void Encode(benchmark::State& state) {
  const vesk::store::Config cfg = vesk::bench::SampleSettings(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(vesk::store::EncodeConfig(cfg));
}
BENCHMARK(Encode)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void Save(benchmark::State& state) {
  const auto& store = SettingsOf(static_cast<int>(state.range(0)));
  vesk::store::Config cfg = vesk::bench::SampleSettings(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    if (!store.Save(cfg)) std::abort();
  }
}
BENCHMARK(Save)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
