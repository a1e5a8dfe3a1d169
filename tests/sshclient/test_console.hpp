#pragma once

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "sshclient/prompter.hpp"

namespace vesk::test {

// A TerminalPrompter wired to test ends: answers for Confirm and Line go through a pipe,
// secrets through a real pseudo-terminal, and what it shows on "standard error" through a
// second pipe.
class TestConsole {
 public:
  TestConsole() {
    if (pipe(in_) != 0 || pipe(err_) != 0 ||
        openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0)
      throw std::runtime_error("cannot create test console");
    fcntl(err_[0], F_SETFL, O_NONBLOCK);
    fcntl(master_, F_SETFL, O_NONBLOCK);
    reader_ = std::make_unique<sshclient::LineReader>(in_[0]);
    prompter_ = std::make_unique<sshclient::TerminalPrompter>(*reader_, err_[1], slave_);
  }
  ~TestConsole() {
    for (int fd : {in_[0], in_[1], err_[0], err_[1], master_, slave_})
      if (fd >= 0) close(fd);
  }

  sshclient::TerminalPrompter& prompter() { return *prompter_; }

  // Text for Confirm and Line.
  void Type(const std::string& text) { Write(in_[1], text); }
  // Ends the answers' input.
  void EndInput() {
    close(in_[1]);
    in_[1] = -1;
  }
  // Keys typed on the console (secrets); "\r" is Enter.
  void TypeOnConsole(const std::string& keys) { Write(master_, keys); }
  // Everything shown on standard error since the last call.
  std::string Shown() { return Drain(err_[0]); }
  // Everything the terminal displayed (its echo) since the last call.
  std::string Displayed() { return Drain(master_); }
  // Waits until the console's echo is off, i.e. a secret is being read.
  bool WaitEchoOff(std::chrono::milliseconds timeout = std::chrono::seconds(10)) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
      termios t{};
      if (tcgetattr(slave_, &t) == 0 && (t.c_lflag & ECHO) == 0) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }
  int consoleFd() const { return slave_; }

 private:
  static void Write(int fd, const std::string& text) {
    if (write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
      throw std::runtime_error("short write to test console");
  }
  static std::string Drain(int fd) {
    std::string out;
    char buf[4096];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
    return out;
  }

  int in_[2]{-1, -1};
  int err_[2]{-1, -1};
  int master_ = -1;
  int slave_ = -1;
  std::unique_ptr<sshclient::LineReader> reader_;
  std::unique_ptr<sshclient::TerminalPrompter> prompter_;
};

}  // namespace vesk::test
