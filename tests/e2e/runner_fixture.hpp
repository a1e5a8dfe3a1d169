#pragma once

// The session runner in a tmux terminal, as end-to-end tests drive it.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "store/store.hpp"
#include "support/ssh/keys.hpp"
#include "support/ssh/sshd.hpp"
#include "support/ssh/test_server.hpp"
#include "support/temp_home.hpp"
#include "support/tmux/tmux.hpp"

namespace vesk::test {

using namespace std::chrono_literals;

inline std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// A shell in a tmux pane with HOME pointing at a temporary directory; vesk runs from it as a
// user would start it, so the terminal's mode can be read before and after.
class RunnerE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    TmuxOptions o;
    o.command = {"/bin/sh"};
    o.env = {{"HOME", home_.Path()}, {"ENV", ""}};
    tmux_ = std::make_unique<Tmux>(o);
    ASSERT_TRUE(tmux_->Ok()) << tmux_->Error();
    ASSERT_TRUE(tmux_->WaitUntil(
        [](const std::string& s) { return s.find_first_not_of(" \n") != std::string::npos; },
        "the shell's prompt"));
  }

  // Types a command line into the local shell.
  void Local(const std::string& line) {
    tmux_->SendText(line);
    tmux_->SendKeys({"Enter"});
  }

  // Runs vesk with `args` and records its process ID, its exit status and the terminal mode
  // around it.
  void StartVesk(const std::string& args, const std::string& tag) {
    StartProgram(VESK_BINARY, args, tag);
  }
  // The same for the session runner with a keepalive interval of `interval` instead of 30 s.
  void StartShortKeepalive(std::chrono::milliseconds interval, const std::string& args,
                           const std::string& tag) {
    StartProgram(VESK_SHORT_KEEPALIVE_BINARY, std::to_string(interval.count()) + " " + args, tag);
  }
  void StartProgram(const std::string& binary, const std::string& args, const std::string& tag) {
    Local("clear; stty -g >" + File(tag + ".before") + "; sh -c 'echo $$ >" + File(tag + ".pid") +
          "; exec " + binary + " " + args + "'; rc=$?; stty -g >" + File(tag + ".after") +
          "; echo $rc >" + File(tag + ".rc"));
  }

  std::string File(const std::string& name) const { return home_.Path() + "/" + name; }
  std::string ConfigPath() const { return home_.Path() + "/.vesk/config.json"; }

  // The exit status written by StartVesk, once there.
  std::optional<int> ExitStatus(const std::string& tag) {
    const auto deadline = std::chrono::steady_clock::now() + 15s;
    while (std::chrono::steady_clock::now() < deadline) {
      const std::string rc = ReadText(File(tag + ".rc"));
      if (!rc.empty() && rc.back() == '\n') return std::stoi(rc);
      std::this_thread::sleep_for(20ms);
    }
    return std::nullopt;
  }

  TempHome home_;
  std::unique_ptr<Tmux> tmux_;
};

// Writes a settings file with one connection.
inline void SaveConnection(const std::string& config_path, const model::Connection& conn) {
  store::Config cfg;
  cfg.Connections.push_back(conn);
  ASSERT_TRUE(store::New(config_path).Save(cfg).has_value());
}

// The test server as a saved password connection.
class TestServerE2E : public RunnerE2E {
 protected:
  void Serve(ServerScript script, const std::string& password_ref = "",
             const std::string& name = "test", std::vector<std::string> forwards = {}) {
    server_ = std::make_unique<TestServer>(std::move(script));
    model::Connection conn;
    conn.ID = "7e57";
    conn.Name = name;
    conn.Host = "127.0.0.1";
    conn.Port = server_->Port();
    conn.Username = "tester";
    conn.Auth.Type = "password";
    conn.Auth.PasswordRef = password_ref;
    conn.forwards = std::move(forwards);
    SaveConnection(ConfigPath(), conn);
  }

  // Answers the host-key question (first time only) and the password question. The screen
  // drops blanks at line ends, so prompts are matched without their last blank.
  void LogIn(int times) {
    if (times == 1) {
      ASSERT_TRUE(tmux_->WaitFor("是否信任并保存该主机密钥? [y/N]:"));
      tmux_->SendText("y");
      tmux_->SendKeys({"Enter"});
    }
    ASSERT_TRUE(tmux_->WaitUntil(
        [&](const std::string& s) { return Count(s, "tester@127.0.0.1 的密码:") == size_t(times); },
        "the password question"));
    tmux_->SendText("secret");
    tmux_->SendKeys({"Enter"});
  }

  std::string LastConnectedAt() {
    const std::string text = ReadText(ConfigPath());
    const size_t at = text.find("\"lastConnectedAt\": \"");
    return at == std::string::npos ? "" : text.substr(at, text.find('"', at + 20) - at);
  }

  std::unique_ptr<TestServer> server_;
};

}  // namespace vesk::test
