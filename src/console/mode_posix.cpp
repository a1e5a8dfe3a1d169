/*
 * Derives terminal modes from the one found at the start and gives that one back, either in normal
 * flow or from a signal handler. Save reads the mode and the constructor registers the signal
 * callback; Set and Restore then switch back and forth. The flag in Saved tells both ways out
 * whether there is anything to undo.
 */
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "console/mode.hpp"
#include "platform/signal_cleanup.hpp"

namespace vesk::console {
namespace {

termios NoEchoFrom(termios mode) {
  mode.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON);
  mode.c_lflag |= ISIG;
  // A read waits for one byte, without a timeout. Set explicitly because in line mode these slots
  // may hold other control characters.
  mode.c_cc[VMIN] = 1;
  mode.c_cc[VTIME] = 0;
  return mode;
}

// The mode OpenSSH's client uses for an interactive session.
termios SessionRawFrom(termios mode) {
  mode.c_iflag |= IGNPAR;
  mode.c_iflag &= ~static_cast<tcflag_t>(ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXANY | IXOFF);
#ifdef IUCLC
  mode.c_iflag &= ~static_cast<tcflag_t>(IUCLC);
#endif
  mode.c_lflag &= ~static_cast<tcflag_t>(ISIG | ICANON | ECHO | ECHOE | ECHOK | ECHONL | IEXTEN);
  mode.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  mode.c_cc[VMIN] = 1;
  mode.c_cc[VTIME] = 0;
  return mode;
}

termios FullRawFrom(termios mode) {
  mode.c_iflag &=
      ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  mode.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  mode.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  // CSIZE is a mask over the size bits; they must be cleared before CS8 goes in.
  mode.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  mode.c_cflag |= CS8;
  mode.c_cc[VMIN] = 1;
  mode.c_cc[VTIME] = 0;
  return mode;
}

// Starts from the saved mode at each call, so a second Set does not build on the first.
termios Derive(const termios& saved, TerminalMode mode) {
  switch (mode) {
    case TerminalMode::kNoEcho:
      return NoEchoFrom(saved);
    case TerminalMode::kSessionRaw:
      return SessionRawFrom(saved);
    case TerminalMode::kFullRaw:
      return FullRawFrom(saved);
  }
  return saved;
}

}  // namespace

// Read by the signal handler: plain data only.
struct TerminalModeGuard::Saved {
  int fd = -1;
  termios mode{};
  volatile sig_atomic_t set = 0;
  int signal_out_fd = -1;
  std::string signal_text;
  // Declared last and so destroyed first, while the fields its callback reads still exist.
  std::optional<platform::SignalCleanup> cleanup;

  static void RestoreFromSignal(void* context);
};

TerminalModeGuard::TerminalModeGuard(std::unique_ptr<Saved> saved) : saved_(std::move(saved)) {
  saved_->cleanup.emplace(Saved::RestoreFromSignal, saved_.get());
}

Result<std::unique_ptr<TerminalModeGuard>> TerminalModeGuard::Save(int in_fd, int /*out_fd*/) {
  auto saved = std::make_unique<Saved>();
  saved->fd = in_fd;
  if (tcgetattr(in_fd, &saved->mode) != 0) return Fail(Error::FromErrno(errno, "读取控制台模式"));
  return std::unique_ptr<TerminalModeGuard>(new TerminalModeGuard(std::move(saved)));
}

TerminalModeGuard::~TerminalModeGuard() {
  Restore();
}

void TerminalModeGuard::WriteOnSignal(int out_fd, std::string_view text) {
  // The handler returns before it reads these fields while no mode is set, so changing them then
  // cannot collide with it.
  saved_->signal_out_fd = out_fd;
  saved_->signal_text = text;
}

Result<void> TerminalModeGuard::Set(TerminalMode mode) {
  const termios wanted = Derive(saved_->mode, mode);
  // Marked first: a signal right after the switch must still give the mode back.
  saved_->set = 1;
  if (tcsetattr(saved_->fd, TCSADRAIN, &wanted) != 0) {
    // Kept because tcsetattr in Restore may overwrite errno.
    const int err = errno;
    Restore();  // a partly applied change is undone too
    return Fail(Error::FromErrno(err, "设置控制台模式"));
  }
  return {};
}

bool TerminalModeGuard::IsSet() const {
  return saved_->set != 0;
}

void TerminalModeGuard::Restore() {
  if (!saved_->set) return;
  // The flag is cleared only afterwards: a signal in between restores once more instead of finding
  // nothing to do.
  tcsetattr(saved_->fd, TCSADRAIN, &saved_->mode);
  saved_->set = 0;
}

void TerminalModeGuard::Saved::RestoreFromSignal(void* context) {
  auto* saved = static_cast<Saved*>(context);
  if (!saved->set) return;
  // The text goes out under the mode still set; TCSADRAIN below then waits for it before
  // switching.
  if (saved->signal_out_fd >= 0 && !saved->signal_text.empty()) {
    (void)!write(saved->signal_out_fd, saved->signal_text.data(), saved->signal_text.size());
  }
  tcsetattr(saved->fd, TCSADRAIN, &saved->mode);
  saved->set = 0;
}

}  // namespace vesk::console
