/*
 * Builds the test pipes and the secrets' console on POSIX calls. The console is a pseudo-terminal:
 * the prompter reads its slave end, while the tests type and read the echo at the master end.
 * Reads for Drain and Displayed do not block, so they return what has arrived so far.
 */
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <stdexcept>

#include "console/test_console.hpp"

namespace vesk::test {
namespace {

void WriteAll(int fd, const std::string& text) {
  if (write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
    throw std::runtime_error("short write to a test pipe");
}

// Reads until nothing more is there; `fd` must not block.
std::string ReadAvailable(int fd) {
  std::string out;
  char buf[4096];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
  return out;
}

}  // namespace

Pipe::Pipe() {
  if (pipe(fds_) != 0) throw std::runtime_error("cannot create a test pipe");
}

Pipe::~Pipe() {
  for (int fd : fds_)
    if (fd >= 0) close(fd);
}

void Pipe::Write(const std::string& text) {
  WriteAll(fds_[1], text);
}

void Pipe::CloseWriteEnd() {
  close(fds_[1]);
  // Marks the end as closed, or the destructor would close a descriptor number that may by then
  // belong to something else.
  fds_[1] = -1;
}

std::string Pipe::Drain() {
  fcntl(fds_[0], F_SETFL, O_NONBLOCK);
  return ReadAvailable(fds_[0]);
}

struct KeyConsole::Ends {
  int master = -1;
  int slave = -1;
  // The modes belong to the terminal, not to one descriptor, so what Secret changes through Fd()
  // is seen here.
  tcflag_t Flags() const {
    termios t{};
    return tcgetattr(slave, &t) == 0 ? t.c_lflag : 0;
  }
};

KeyConsole::KeyConsole() : ends_(std::make_unique<Ends>()) {
  if (openpty(&ends_->master, &ends_->slave, nullptr, nullptr, nullptr) != 0)
    throw std::runtime_error("cannot create a pseudo-terminal");
  fcntl(ends_->master, F_SETFL, O_NONBLOCK);
}

KeyConsole::~KeyConsole() {
  close(ends_->master);
  close(ends_->slave);
}

std::optional<std::string> KeyConsole::Missing() const {
  // The constructor throws when it gets no pseudo-terminal, so an existing object has one.
  return std::nullopt;
}
int KeyConsole::Fd() const {
  return ends_->slave;
}
void KeyConsole::Type(const std::string& keys) {
  WriteAll(ends_->master, keys);
}
std::string KeyConsole::Displayed() {
  return ReadAvailable(ends_->master);
}
bool KeyConsole::Echoes() const {
  return (ends_->Flags() & ECHO) != 0;
}
bool KeyConsole::EditsLines() const {
  return (ends_->Flags() & ICANON) != 0;
}
bool KeyConsole::Interrupts() const {
  return (ends_->Flags() & ISIG) != 0;
}

}  // namespace vesk::test
