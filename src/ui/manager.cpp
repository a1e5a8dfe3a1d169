/*
 * Starts the manager by loading the settings from their default path, building the app around them
 * and the secret store, and running it in the terminal; a failing step prints its error and
 * returns 1.
 */
#include "ui/manager.hpp"

#include <memory>

#include "base/files.hpp"
#include "console/print.hpp"
#include "secrets/backend.hpp"
#include "store/store.hpp"
#include "tui/program.hpp"
#include "ui/app.hpp"

namespace vesk::ui {

int RunManager() {
  const auto path = store::DefaultPath();
  if (!path) {
    console::PrintErr(path.error().Text() + "\n");
    return 1;
  }
  auto settings = std::make_shared<store::Store>(store::New(*path));
  auto cfg = settings->Load();
  if (!cfg) {
    console::PrintErr(cfg.error().Text() + "\n");
    return 1;
  }
  std::shared_ptr<secrets::Backend> secret_store = secrets::Default(DirOf(*path));
  App app = NewApp(settings, std::make_shared<store::Config>(std::move(*cfg)), secret_store);

  tui::ProgramOptions options;
  options.terminal.alt_screen = true;
  // The list's hover row needs motion events that arrive with no button held.
  options.terminal.all_motion_mouse = true;
  if (const auto ran = tui::Run(app, options); !ran) {
    console::PrintErr("运行失败: " + ran.error().Text() + "\n");
    return 1;
  }
  return 0;
}

}  // namespace vesk::ui
