// A tiny program on the UI runtime for the end-to-end tests: it shows the last key, mouse event,
// window size and Exec result, so a test can drive it in tmux and read the screen.
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "describe.hpp"
#include "tui/program.hpp"

namespace vesk::tui {
namespace {

struct ExecDoneMsg {
  std::string text;
};
struct TickMsg {};

class DemoModel : public Model {
 public:
  Cmd Update(const Msg& msg) override {
    if (const auto* size = As<WindowSize>(msg)) {
      size_ = test::Describe(msg);
      width_ = size->cols;
    } else if (As<Mouse>(msg) != nullptr) {
      mouse_ = test::Describe(msg);
    } else if (const auto* done = As<ExecDoneMsg>(msg)) {
      exec_ = done->text;
    } else if (As<TickMsg>(msg) != nullptr) {
      tick_ = "done";
    } else if (const auto* key = As<Key>(msg)) {
      key_ = test::Describe(msg);
      return OnKey(key->Name());
    }
    return Cmd();
  }

  std::string View() const override {
    return "tui demo pid=" + std::to_string(getpid()) + "\n" + size_ + "\n" + key_ + "\n" + mouse_ +
           "\nexec: " + exec_ + "\ntick: " + tick_ +
           "\nwide: " + std::string(static_cast<size_t>(width_ + 20), '=') + "\nend";
  }

 private:
  static Cmd Exec(std::vector<std::string> argv) {
    return Cmd::Exec(std::move(argv), [](const std::optional<Error>& err) {
      return MakeMsg(ExecDoneMsg{err ? err->Text() : "ok"});
    });
  }

  Cmd OnKey(const std::string& name) {
    if (name == "q") return Cmd::Quit();
    if (name == "x") return Exec({"/bin/sh", "-c", "exit 3"});
    // A child that waits for a line typed on the console.
    if (name == "w") {
      return Exec({"/bin/sh", "-c", "echo child-waiting; read line; test \"$line\" = hello"});
    }
    if (name == "t") return Cmd::Of([] { return MakeMsg(TickMsg{}); });
    if (name == "!") throw std::runtime_error("boom");
    if (name == "@") std::abort();
    return Cmd();
  }

  std::string size_ = "size: none";
  std::string key_ = "key: none";
  std::string mouse_ = "mouse: none";
  std::string exec_ = "none";
  std::string tick_ = "none";
  int width_ = 0;
};

}  // namespace
}  // namespace vesk::tui

int main() {
  // The crash test aborts on purpose; it needs no core file.
  const rlimit no_core{0, 0};
  setrlimit(RLIMIT_CORE, &no_core);
  vesk::tui::DemoModel model;
  if (auto result = vesk::tui::Run(model); !result) {
    std::fprintf(stderr, "运行失败: %s\n", result.error().Text().c_str());
    return 1;
  }
  return 0;
}
