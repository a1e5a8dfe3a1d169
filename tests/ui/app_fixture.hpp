#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "base/files.hpp"
#include "secrets/file_backend.hpp"
#include "store/store.hpp"
#include "support/temp_home.hpp"
#include "tui/style.hpp"
#include "tui/text.hpp"
#include "ui/app.hpp"

namespace vesk::ui::test {

// A manager over a real settings file and a real encrypted secrets file in a temporary directory.
class AppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tui::SetColorProfile(tui::ColorProfile::kAnsi256);
    settings_ = std::make_shared<store::Store>(store::New(JoinPath(dir.path(), "config.json")));
  }

  // Writes the connections to the file and starts a manager on it.
  void Start(std::vector<model::Connection> conns) {
    store::Config cfg;
    cfg.Connections = std::move(conns);
    ASSERT_TRUE(settings_->Save(cfg));
    auto loaded = settings_->Load();
    ASSERT_TRUE(loaded);
    secret_store_ = secrets::newFileBackend(SecretsPath());
    app.emplace(
        NewApp(settings_, std::make_shared<store::Config>(std::move(*loaded)), secret_store_));
  }

  std::string SecretsPath() const { return JoinPath(dir.path(), "secrets.enc"); }

  // Delivers a message, then the messages its command yields, as the loop would.
  tui::Cmd Send(const tui::Msg& msg) { return app->Update(msg); }
  template <typename T>
  tui::Cmd Send(T msg) {
    return app->Update(tui::MakeMsg(std::move(msg)));
  }
  // Delivers the message that a function command yields.
  tui::Cmd Follow(const tui::Cmd& cmd) {
    auto msg = cmd.Run();
    if (!msg) {
      ADD_FAILURE() << "the command yields no message";
      return {};
    }
    return app->Update(*msg);
  }
  tui::Cmd Press(std::string_view keys) {
    tui::Cmd last;
    for (char32_t r : tui::DecodeUtf8(keys)) last = Send(tui::Key::Rune(r));
    return last;
  }

  std::string FileText() const { return ReadFile(settings_->Path()).value_or(""); }

  vesk::test::TempDir dir;
  std::shared_ptr<store::Store> settings_;
  std::shared_ptr<secrets::Backend> secret_store_;
  std::optional<App> app;
};

inline model::Connection conn(std::string name, std::string group, std::string auth = "password") {
  model::Connection c;
  c.ID = model::NewID();
  c.Name = std::move(name);
  c.Group = std::move(group);
  c.Host = "10.0.0.1";
  c.Port = 22;
  c.Username = "root";
  c.Auth.Type = std::move(auth);
  return c;
}

}  // namespace vesk::ui::test
