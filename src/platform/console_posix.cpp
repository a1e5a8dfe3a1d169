#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "platform/console.hpp"

namespace vesk::platform {
namespace {

// The mode to put back if a signal ends the process while echo is off; only one secret is read
// at a time.
struct termios g_saved;
volatile sig_atomic_t g_saved_fd = -1;
constexpr std::array kFatalSignals{SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr char kEndOfTransmission = 0x04;  // Ctrl+D

void RestoreAndReraise(int sig) {
  if (g_saved_fd >= 0) tcsetattr(g_saved_fd, TCSANOW, &g_saved);
  // Whatever comes next starts on a line of its own, not behind the question.
  [[maybe_unused]] const ssize_t n = write(STDERR_FILENO, "\n", 1);
  signal(sig, SIG_DFL);
  raise(sig);
}

// Echo off for its lifetime, with the old mode restored on destruction or on a fatal signal.
class EchoOff {
 public:
  explicit EchoOff(int fd) : fd_(fd) {}
  Result<void> Start() {
    if (tcgetattr(fd_, &g_saved) != 0) return Fail(Error::FromErrno(errno, "读取控制台模式"));
    struct termios raw = g_saved;
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON);
    raw.c_lflag |= ISIG;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    struct sigaction sa {};
    sa.sa_handler = RestoreAndReraise;
    sigemptyset(&sa.sa_mask);
    for (size_t i = 0; i < kFatalSignals.size(); ++i) sigaction(kFatalSignals[i], &sa, &old_[i]);
    g_saved_fd = fd_;
    active_ = true;
    if (tcsetattr(fd_, TCSANOW, &raw) != 0) return Fail(Error::FromErrno(errno, "设置控制台模式"));
    return {};
  }
  ~EchoOff() {
    if (!active_) return;
    tcsetattr(fd_, TCSANOW, &g_saved);
    g_saved_fd = -1;
    for (size_t i = 0; i < kFatalSignals.size(); ++i)
      sigaction(kFatalSignals[i], &old_[i], nullptr);
  }

 private:
  int fd_;
  bool active_ = false;
  std::array<struct sigaction, kFatalSignals.size()> old_{};
};

void EraseLastCharacter(std::string& line) {
  while (!line.empty()) {
    const unsigned char last = static_cast<unsigned char>(line.back());
    line.pop_back();
    if ((last & 0xC0) != 0x80) return;  // stop once the lead byte is gone
  }
}

}  // namespace

Result<std::string> ReadLineNoEcho(int fd) {
  EchoOff echo_off(fd);
  if (auto started = echo_off.Start(); !started) return Fail(started.error());
  std::string line;
  for (;;) {
    char c;
    ssize_t n = read(fd, &c, 1);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Fail(Error::FromErrno(errno, "读取控制台"));
    }
    if (n == 0) {
      if (line.empty()) return Fail(EndOfInputError());
      return line;
    }
    switch (c) {
      case '\b':
      case 0x7f:
        EraseLastCharacter(line);
        break;
      case '\r':
      case '\n':
        return line;
      case kEndOfTransmission:
        // Ctrl+D: the end of input on an empty answer, as at a shell prompt; never a character.
        if (line.empty()) return Fail(EndOfInputError());
        break;
      default:
        line.push_back(c);
    }
  }
}

}  // namespace vesk::platform
