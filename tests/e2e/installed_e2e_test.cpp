// vesk as installed from its Debian package: found on PATH by a login shell, it opens a
// session on OpenSSH's sshd. tests/package/check.sh runs this after installing the package,
// with VESK_INSTALLED_HOME naming the home directory to use (it checks what is left there after
// the package is removed); without it the case skips.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "base/files.hpp"
#include "support/ssh/sshd.hpp"
#include "support/tmux/tmux.hpp"

namespace vesk::test {
namespace {

using namespace std::chrono_literals;

constexpr const char* kPassword = "package pw 1";

class InstalledE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* home = std::getenv("VESK_INSTALLED_HOME");
    if (home == nullptr) GTEST_SKIP() << "needs VESK_INSTALLED_HOME (run by tests/package/check.sh)";
    home_ = home;
    sshd_ = std::make_unique<Sshd>("ed25519", kPassword);
    // A shell as a user gets it: the system's PATH, nothing from the build folders.
    TmuxOptions o;
    o.command = {"/usr/bin/env", "-i", "HOME=" + home_, "TERM=tmux-256color",
                 "PATH=/usr/local/bin:/usr/bin:/bin", "/bin/sh"};
    tmux_ = std::make_unique<Tmux>(o);
    ASSERT_TRUE(tmux_->Ok()) << tmux_->Error();
  }

  void Type(const std::string& line) {
    tmux_->SendText(line);
    tmux_->SendKeys({"Enter"});
  }

  std::optional<std::string> WaitForFile(const std::string& path) {
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < deadline) {
      if (auto text = ReadFile(path); text && text->ends_with("\n")) return *text;
      std::this_thread::sleep_for(50ms);
    }
    return std::nullopt;
  }

  std::string home_;
  std::unique_ptr<Sshd> sshd_;
  std::unique_ptr<Tmux> tmux_;
};

TEST_F(InstalledE2E, QuickSessionFromThePath) {
  Type("command -v vesk > \"$HOME/which\"");
  EXPECT_EQ(WaitForFile(home_ + "/which"), "/usr/bin/vesk\n");

  const std::string target = sshd_->User() + "@127.0.0.1:" + std::to_string(sshd_->Port());
  Type("clear; vesk quick " + target + "; echo $? > \"$HOME/rc\"");
  ASSERT_TRUE(tmux_->WaitFor("正在连接 " + target));
  ASSERT_TRUE(tmux_->WaitFor("是否信任并保存该主机密钥? [y/N]:"));
  Type("y");
  ASSERT_TRUE(tmux_->WaitFor(sshd_->User() + "@127.0.0.1 的密码:"));
  Type(kPassword);
  // The remote shell must not write the real account's history.
  Type("unset HISTFILE; echo installed-$((6*7))");
  ASSERT_TRUE(tmux_->WaitFor("installed-42"));
  Type("exit");
  EXPECT_EQ(WaitForFile(home_ + "/rc"), "0\n");
  EXPECT_NE(ReadFile(home_ + "/.vesk/known_hosts").value_or("").find("[127.0.0.1]:"),
            std::string::npos);
}

}  // namespace
}  // namespace vesk::test
