// The manager over a settings file of 100 000 connections: start-up to the first frame (loading
// config.json, building the rows, composing the screen), one filter keystroke (update, view and
// the renderer's frame) and one cursor move (update and view). The view is the whole composed
// screen, as drawn.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "sample_settings.hpp"
#include "scratch_dir.hpp"
#include "secrets/file_backend.hpp"
#include "store/store.hpp"
#include "tui/renderer.hpp"
#include "tui/style.hpp"
#include "ui/app.hpp"

namespace {

constexpr int kConnections = 100000;

class SettingsOnDisk {
 public:
  SettingsOnDisk() {
    vesk::store::Config cfg = vesk::bench::SampleSettings(kConnections);
    if (!SettingsFile().Save(cfg)) std::abort();
  }
  vesk::store::Store SettingsFile() const { return vesk::store::New(dir_.Path() + "/config.json"); }

  vesk::ui::App Start() const {
    auto settings = std::make_shared<vesk::store::Store>(SettingsFile());
    auto cfg = settings->Load();
    if (!cfg) std::abort();
    vesk::ui::App app =
        vesk::ui::NewApp(settings, std::make_shared<vesk::store::Config>(std::move(*cfg)),
                         vesk::secrets::newFileBackend(dir_.Path() + "/secrets.enc"));
    app.Update(vesk::tui::WindowSize{120, 40});
    return app;
  }

 private:
  vesk::bench::ScratchDir dir_;
};

const SettingsOnDisk& Settings() {
  static const SettingsOnDisk s;
  return s;
}

void StartToFirstFrame(benchmark::State& state) {
  vesk::tui::SetColorProfile(vesk::tui::ColorProfile::kAnsi256);
  for (auto _ : state) {
    vesk::ui::App app = Settings().Start();
    benchmark::DoNotOptimize(app.View());
  }
}
BENCHMARK(StartToFirstFrame)->Unit(benchmark::kMillisecond);

// Alternates typing a character and deleting it, so that each iteration is one keystroke over a
// filter ("web-1…") that still matches about a thousand connections.
void FilterKeystroke(benchmark::State& state) {
  vesk::ui::App app = Settings().Start();
  app.Update(vesk::tui::Key::Rune(U'/'));
  for (char32_t r : std::u32string(U"web-")) app.Update(vesk::tui::Key::Rune(r));
  size_t written = 0;
  vesk::tui::Renderer renderer([&written](std::string_view bytes) { written += bytes.size(); });
  renderer.Resize(120, 40);
  bool typed = false;
  for (auto _ : state) {
    app.Update(typed ? vesk::tui::Key::Of(vesk::tui::KeyType::kBackspace)
                     : vesk::tui::Key::Rune(U'1'));
    typed = !typed;
    renderer.Render(app.View());
  }
  benchmark::DoNotOptimize(written);
}
BENCHMARK(FilterKeystroke)->Unit(benchmark::kMicrosecond);

void CursorMove(benchmark::State& state) {
  vesk::ui::App app = Settings().Start();
  for (auto _ : state) {
    app.Update(vesk::tui::Key::Of(vesk::tui::KeyType::kDown));
    benchmark::DoNotOptimize(app.View());
  }
}
BENCHMARK(CursorMove)->Unit(benchmark::kMicrosecond);

}  // namespace
