/*
 * Opens a pseudo-terminal pair and gathers on a reader thread what the master side delivers. Type
 * and Resize act on the pair directly, while Shown and WaitShown look at the gathered text under
 * the mutex shared with the reader.
 */
#include "session/pty_console.hpp"

#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <stdexcept>

namespace vesk::test {

PtyConsole::PtyConsole(console::Size size) {
  winsize ws{};
  ws.ws_col = static_cast<unsigned short>(size.cols);
  ws.ws_row = static_cast<unsigned short>(size.rows);
  if (openpty(&master_, &slave_, nullptr, nullptr, &ws) != 0) throw std::runtime_error("openpty");
  reader_ = std::thread([this] {
    char buf[4096];
    for (;;) {
      const ssize_t n = read(master_, buf, sizeof buf);
      if (n <= 0) return;  // EIO once the slave is closed
      std::lock_guard lock(mu_);
      shown_.append(buf, static_cast<size_t>(n));
    }
  });
}

// The order matters: closing the slave ends the reader's blocking read, provided no other
// descriptor holds the slave open, and the master stays valid until the reader has been joined.
PtyConsole::~PtyConsole() {
  close(slave_);
  reader_.join();
  close(master_);
}

void PtyConsole::Type(const std::string& bytes) const {
  if (write(master_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
    throw std::runtime_error("typing into the pty failed");
  }
}

void PtyConsole::Resize(console::Size size) const {
  winsize ws{};
  ws.ws_col = static_cast<unsigned short>(size.cols);
  ws.ws_row = static_cast<unsigned short>(size.rows);
  ioctl(slave_, TIOCSWINSZ, &ws);
}

std::string PtyConsole::Shown() const {
  std::lock_guard lock(mu_);
  return shown_;
}

bool PtyConsole::WaitShown(const std::string& text, std::chrono::milliseconds timeout) const {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    if (Shown().find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // One last look catches text that arrived during the final sleep, and makes a zero timeout check
  // once.
  return Shown().find(text) != std::string::npos;
}

}  // namespace vesk::test
