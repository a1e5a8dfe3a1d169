#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "terminal/raw_mode.hpp"

namespace vesk::terminal {
namespace {

// One console per process: the signal handlers need the saved mode without any object.
int saved_fd = -1;
termios saved_mode{};

constexpr int kRestoreSignals[] = {SIGTERM, SIGHUP};
struct sigaction previous_actions[std::size(kRestoreSignals)];
bool installed[std::size(kRestoreSignals)];

void RestoreAndDie(int sig) {
  tcsetattr(saved_fd, TCSADRAIN, &saved_mode);
  signal(sig, SIG_DFL);
  raise(sig);
}

// The mode OpenSSH's client uses for an interactive session.
termios RawFrom(termios mode) {
  mode.c_iflag |= IGNPAR;
  mode.c_iflag &= ~(ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXANY | IXOFF);
#ifdef IUCLC
  mode.c_iflag &= ~IUCLC;
#endif
  mode.c_lflag &= ~(ISIG | ICANON | ECHO | ECHOE | ECHOK | ECHONL | IEXTEN);
  mode.c_oflag &= ~OPOST;
  mode.c_cc[VMIN] = 1;
  mode.c_cc[VTIME] = 0;
  return mode;
}

}  // namespace

Result<std::unique_ptr<RawMode>> RawMode::Enter(int fd) {
  termios saved{};
  if (tcgetattr(fd, &saved) != 0) return Fail(Error::FromErrno(errno, "tcgetattr"));
  saved_fd = fd;
  saved_mode = saved;
  // Handlers first: a signal between the switch and the handlers would leave the terminal raw.
  for (size_t i = 0; i < std::size(kRestoreSignals); ++i) {
    struct sigaction current {};
    sigaction(kRestoreSignals[i], nullptr, &current);
    installed[i] = current.sa_handler == SIG_DFL;  // an ignored signal stays ignored
    if (!installed[i]) continue;
    struct sigaction action {};
    action.sa_handler = RestoreAndDie;
    sigemptyset(&action.sa_mask);
    sigaction(kRestoreSignals[i], &action, &previous_actions[i]);
  }
  std::unique_ptr<RawMode> mode(new RawMode());
  const termios raw = RawFrom(saved);
  if (tcsetattr(fd, TCSADRAIN, &raw) != 0) {
    return Fail(Error::FromErrno(errno, "tcsetattr"));  // the destructor undoes the handlers
  }
  return mode;
}

RawMode::~RawMode() {
  tcsetattr(saved_fd, TCSADRAIN, &saved_mode);
  for (size_t i = 0; i < std::size(kRestoreSignals); ++i) {
    if (installed[i]) sigaction(kRestoreSignals[i], &previous_actions[i], nullptr);
    installed[i] = false;
  }
}

}  // namespace vesk::terminal
