#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "fakes.hpp"
#include "tui/style.hpp"
#include "tui/text.hpp"
#include "ui/app.hpp"

namespace vesk::ui::test {

// A manager over a settings file and a secret store in memory.
class AppTest : public ::testing::Test {
 protected:
  void SetUp() override { tui::SetColorProfile(tui::ColorProfile::kAnsi256); }

  // Saves the connections and starts a manager on them.
  void Start(std::vector<model::Connection> conns) {
    settings_->saved.Connections = std::move(conns);
    app_.emplace(
        NewApp(settings_, std::make_shared<store::Config>(settings_->saved), secret_store_));
  }

  // Delivers a message, then the messages its command yields, as the loop would.
  tui::Cmd Send(const tui::Msg& msg) { return app_->Update(msg); }
  template <typename T>
  tui::Cmd Send(T msg) {
    return app_->Update(tui::MakeMsg(std::move(msg)));
  }
  // Delivers the message that a command yields; a worker's function runs on this thread.
  tui::Cmd Follow(const tui::Cmd& cmd) {
    auto msg = cmd.Run();
    if (!msg) {
      ADD_FAILURE() << "the command yields no message";
      return {};
    }
    return app_->Update(*msg);
  }
  // Follows a command and everything it leads to, until nothing is left to deliver.
  void Settle(tui::Cmd cmd) {
    while (cmd.AsMsg() != nullptr || cmd.AsFunc() != nullptr) cmd = Follow(cmd);
  }
  tui::Cmd Press(std::string_view keys) {
    tui::Cmd last;
    for (char32_t r : tui::DecodeUtf8(keys)) last = Send(tui::Key::Rune(r));
    return last;
  }

  std::shared_ptr<MemorySettings> settings_ = std::make_shared<MemorySettings>();
  std::shared_ptr<MemorySecrets> secret_store_ = std::make_shared<MemorySecrets>();
  std::optional<App> app_;
};

inline model::Connection Conn(std::string name, std::string group, std::string auth = "password") {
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
