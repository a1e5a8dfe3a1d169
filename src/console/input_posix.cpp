#include <unistd.h>

#include <cerrno>

#include "console/input.hpp"

namespace vesk::console {

struct ConsoleInput::Source {
  int fd;
};

ConsoleInput::ConsoleInput(std::unique_ptr<Source> source) : source_(std::move(source)) {}
ConsoleInput::~ConsoleInput() = default;

Result<std::unique_ptr<ConsoleInput>> ConsoleInput::Open(int in) {
  return std::unique_ptr<ConsoleInput>(new ConsoleInput(std::make_unique<Source>(in)));
}

WaitHandle ConsoleInput::Handle() const {
  return source_->fd;
}

long ConsoleInput::Read(char* buf, size_t len) {
  const ssize_t n = read(source_->fd, buf, len);
  if (n < 0 && (errno == EAGAIN || errno == EINTR)) return -1;
  return n < 0 ? 0 : n;
}

}  // namespace vesk::console
