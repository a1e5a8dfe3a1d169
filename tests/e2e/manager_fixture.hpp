#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "base/files.hpp"
#include "store/store.hpp"
#include "support/connections.hpp"
#include "support/temp_home.hpp"
#include "support/tmux/tmux.hpp"

namespace vesk::test {

// The real vesk manager in a tmux pane, with HOME in a temporary directory. The pane runs vesk
// through a small shell that records the terminal's mode before and after, so a test can check
// that quitting gives the terminal back as it was.
class ManagerE2E : public ::testing::Test {
 protected:
  std::string SettingsDir() const { return JoinPath(home_.Path(), ".vesk"); }
  std::string ConfigPath() const { return JoinPath(SettingsDir(), "config.json"); }
  std::string SecretsPath() const { return JoinPath(SettingsDir(), "secrets.enc"); }

  void WriteConfig(std::vector<model::Connection> conns) {
    store::Config cfg;
    cfg.Connections = std::move(conns);
    ASSERT_TRUE(store::New(ConfigPath()).Save(cfg));
  }
  store::Config LoadConfig() const {
    return store::New(ConfigPath()).Load().value_or(store::Config{});
  }
  std::string ConfigText() const { return ReadFile(ConfigPath()).value_or(""); }

  // Trusts the server's host key beforehand, so that sessions ask no question about it.
  void TrustHost(int port, const std::string& host_key) {
    std::ofstream(JoinPath(SettingsDir(), "known_hosts"), std::ios::app)
        << "[127.0.0.1]:" << port << " " << host_key << "\n";
  }

  // Starts the manager. Without `keyring` the pane has no session bus, so secrets go to the
  // encrypted file; with it the pane keeps the test's own bus and its keyring.
  void Start(bool keyring = false, int width = 80, int height = 24) {
    // A test that starts the manager again must not read the first run's outcome.
    std::filesystem::remove(JoinPath(home_.Path(), "exit.status"));
    std::filesystem::remove(JoinPath(home_.Path(), "tty.after"));
    TmuxOptions o;
    o.command = {"/bin/sh", "-c",
                 "stty -g > tty.before; \"$0\"; rc=$?; stty -g > tty.after; echo $rc > exit.status",
                 VESK_BINARY};
    o.env = {{"HOME", home_.Path()}};
    if (!keyring) o.env.emplace_back("DBUS_SESSION_BUS_ADDRESS", "");
    o.cwd = home_.Path();
    o.width = width;
    o.height = height;
    tmux_ = std::make_unique<Tmux>(o);
    ASSERT_TRUE(tmux_->Ok()) << tmux_->Error();
    ASSERT_TRUE(tmux_->WaitFor(" vesk"));
  }

  // "q" ends the manager with 0 and the terminal's mode is what it was before.
  void QuitRestoresTerminal() {
    tmux_->SendKeys({"q"});
    // Read from a file: tmux at times leaves an ended pane unreaped, its status unknown.
    const std::string status = JoinPath(home_.Path(), "exit.status");
    EXPECT_TRUE(
        tmux_->WaitUntil([&](const std::string&) { return ReadFile(status).value_or("") == "0\n"; },
                         "vesk ending with exit code 0"));
    const std::string before = ReadFile(JoinPath(home_.Path(), "tty.before")).value_or("?");
    EXPECT_EQ(ReadFile(JoinPath(home_.Path(), "tty.after")).value_or(""), before);
  }

  // The screen line holding `text`, with its colours and attributes.
  std::string StyledLine(std::string_view text) const {
    std::istringstream lines(tmux_->CaptureStyled());
    for (std::string line; std::getline(lines, line);) {
      if (line.find(text) != std::string::npos) return line;
    }
    return "";
  }
  // Waits until the line holding `text` is drawn with the cursor row's background.
  ::testing::AssertionResult WaitSelected(const std::string& text) const {
    return tmux_->WaitUntil(
        [&](const std::string&) { return StyledLine(text).find("48;5;39m") != std::string::npos; },
        "the row with \"" + text + "\" under the cursor");
  }
  ::testing::AssertionResult WaitGone(const std::string& text) const {
    return tmux_->WaitUntil(
        [&](const std::string& screen) { return screen.find(text) == std::string::npos; },
        "\"" + text + "\" gone");
  }

  // SGR mouse reports; x and y are 0-based screen cells.
  static std::string Sgr(int code, int x, int y, char final) {
    return "\x1b[<" + std::to_string(code) + ";" + std::to_string(x + 1) + ";" +
           std::to_string(y + 1) + final;
  }
  void Click(int x, int y) const { tmux_->SendBytes(Sgr(0, x, y, 'M') + Sgr(0, x, y, 'm')); }
  void DoubleClick(int x, int y) const {
    tmux_->SendBytes(Sgr(0, x, y, 'M') + Sgr(0, x, y, 'm') + Sgr(0, x, y, 'M') + Sgr(0, x, y, 'm'));
  }
  void PointAt(int x, int y) const { tmux_->SendBytes(Sgr(35, x, y, 'M')); }

  TempDir home_;
  std::unique_ptr<Tmux> tmux_;
};

// A "MM-DD hh:mm" time on the screen line holding `text`.
inline bool ShowsTime(const std::string& screen, const std::string& text) {
  std::istringstream lines(screen);
  static const std::regex time(R"(\d\d-\d\d \d\d:\d\d)");
  for (std::string line; std::getline(lines, line);) {
    if (line.find(text) != std::string::npos) return std::regex_search(line, time);
  }
  return false;
}

}  // namespace vesk::test
