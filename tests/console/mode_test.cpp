#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "console/no_echo.hpp"
#include "console/raw_mode.hpp"
#include "tui/terminal.hpp"

namespace vesk::console {
namespace {

using namespace std::chrono_literals;

// The three programs' ways of taking the terminal, each run in a child on a pseudo-terminal
// until a signal ends it. Each writes what it got to `report_fd` if it ever returns.
struct User {
  const char* name;
  void (*run)(int tty, int report_fd);
};

void Report(int report_fd, const std::string& text) {
  (void)!write(report_fd, text.data(), text.size());
}

const User kUsers[] = {
    {"password prompt",
     [](int tty, int report_fd) {
       auto line = ReadLineNoEcho(tty);
       Report(report_fd, line ? "line:" + *line : "error:" + line.error().Text());
     }},
    {"session raw mode",
     [](int tty, int report_fd) {
       auto raw = RawMode::Enter(tty, tty);
       if (!raw) Report(report_fd, "error:" + raw.error().Text());
       for (;;) pause();
     }},
    {"full-screen terminal",
     [](int tty, int report_fd) {
       tui::Terminal screen(tty, tty, {});
       if (auto taken = screen.Take(); !taken) Report(report_fd, "error:" + taken.error().Text());
       for (;;) pause();
     }},
};

bool SameMode(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// Whether `sig` waits to be delivered to process `pid`, as /proc shows it.
bool Pending(pid_t pid, int sig) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  unsigned long long mask = 0;
  while (std::getline(status, line)) {
    if (line.starts_with("SigPnd:") || line.starts_with("ShdPnd:")) {
      mask |= std::stoull(line.substr(7), nullptr, 16);
    }
  }
  return (mask >> (sig - 1)) & 1;
}

// A pseudo-terminal and one child using it, the child's SIGHUP optionally ignored as under nohup.
class TerminalChild {
 public:
  TerminalChild(const User& user, bool ignore_hangup) {
    if (openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) throw std::runtime_error("pty");
    fcntl(master_, F_SETFL, O_NONBLOCK);
    tcgetattr(slave_, &found_);
    if (pipe(report_) != 0) throw std::runtime_error("pipe");
    pid_ = fork();
    if (pid_ == 0) {
      close(report_[0]);
      if (ignore_hangup) signal(SIGHUP, SIG_IGN);
      user.run(slave_, report_[1]);
      _exit(0);
    }
    close(report_[1]);
  }
  TerminalChild(const TerminalChild&) = delete;
  TerminalChild& operator=(const TerminalChild&) = delete;
  ~TerminalChild() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    for (int fd : {master_, slave_, report_[0]}) close(fd);
  }

  pid_t Pid() const { return pid_; }
  bool EchoOff() const {
    termios now{};
    return tcgetattr(slave_, &now) == 0 && (now.c_lflag & ECHO) == 0;
  }
  bool ModeAsFound() const {
    termios now{};
    return tcgetattr(slave_, &now) == 0 && SameMode(now, found_);
  }
  // Waits until the child has taken the terminal (every user turns echo off).
  bool WaitTaken() const {
    for (auto deadline = std::chrono::steady_clock::now() + 10s;
         std::chrono::steady_clock::now() < deadline; std::this_thread::sleep_for(5ms)) {
      if (EchoOff()) return true;
    }
    return false;
  }
  // Sends `sig` and waits until the child has taken delivery of it, or until it has gone.
  void Signal(int sig) const {
    ASSERT_EQ(kill(pid_, sig), 0);
    for (auto deadline = std::chrono::steady_clock::now() + 10s;
         std::chrono::steady_clock::now() < deadline && Pending(pid_, sig);
         std::this_thread::sleep_for(5ms)) {
    }
  }
  void Type(const std::string& keys) const { (void)!write(master_, keys.data(), keys.size()); }
  // The child's wait status once it has ended.
  int Wait() {
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return status;
  }
  std::string Reported() const {
    std::string text;
    char buf[256];
    for (ssize_t n; (n = read(report_[0], buf, sizeof buf)) > 0;) text.append(buf, n);
    return text;
  }

 private:
  int master_ = -1;
  int slave_ = -1;
  int report_[2]{-1, -1};
  termios found_{};
  pid_t pid_ = -1;
};

TEST(TerminalMode, ASignalThatEndsTheProcessGivesTheModeBack) {
  for (const User& user : kUsers) {
    for (const int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) {
      SCOPED_TRACE(std::string(user.name) + ", " + strsignal(sig));
      TerminalChild child(user, false);
      ASSERT_TRUE(child.WaitTaken());
      ASSERT_FALSE(child.ModeAsFound());
      child.Signal(sig);
      const int status = child.Wait();
      ASSERT_TRUE(WIFSIGNALED(status)) << child.Reported();
      EXPECT_EQ(WTERMSIG(status), sig);
      EXPECT_TRUE(child.ModeAsFound());
    }
  }
}

TEST(TerminalMode, AnIgnoredHangupChangesNothing) {
  for (const User& user : kUsers) {
    SCOPED_TRACE(user.name);
    TerminalChild child(user, true);
    ASSERT_TRUE(child.WaitTaken());
    child.Signal(SIGHUP);
    // Still running, the terminal still taken; a later signal still gives it back.
    EXPECT_EQ(waitpid(child.Pid(), nullptr, WNOHANG), 0);
    EXPECT_TRUE(child.EchoOff());
    child.Signal(SIGTERM);
    const int status = child.Wait();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << child.Reported();
    EXPECT_TRUE(child.ModeAsFound());
  }
}

TEST(TerminalMode, APasswordPromptUnderNohupSurvivesAHangupAndKeepsAsking) {
  TerminalChild child(kUsers[0], true);
  ASSERT_TRUE(child.WaitTaken());
  child.Signal(SIGHUP);
  child.Type("s3cret\r");
  const int status = child.Wait();
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(child.Reported(), "line:s3cret");
  EXPECT_TRUE(child.ModeAsFound());
}

}  // namespace
}  // namespace vesk::console
