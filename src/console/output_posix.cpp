#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <deque>
#include <string>

#include "console/output.hpp"
#include "console/write.hpp"
#include "platform/signal_cleanup.hpp"

namespace vesk::console {
namespace {

// The file status flags to put back, also when a signal ends the process while the
// console is non-blocking: the shell or the manager that shares it would fail to read. One
// console output per process.
struct SavedFlags {
  int fd = -1;
  int flags = 0;
};
std::array<SavedFlags, 2> saved_flags;

void RestoreFlags() {
  // Backwards: where both streams share one open file, the first one saved was the original.
  for (auto it = saved_flags.rbegin(); it != saved_flags.rend(); ++it) {
    if (it->fd >= 0) fcntl(it->fd, F_SETFL, it->flags);
  }
}

void RestoreFlagsOnSignal(void* /*context*/) {
  RestoreFlags();
}

struct Chunk {
  bool to_err;
  std::string bytes;
  size_t written = 0;
};

}  // namespace

struct ConsoleOutput::State {
  // Own descriptors of the console's output: the loop watches them apart from the input even
  // where one terminal descriptor serves as all three streams.
  int out = -1;
  int err = -1;
  std::deque<Chunk> waiting;
  size_t waiting_bytes = 0;
  // The storage of the last chunk written out, kept for the next one: a busy console would
  // otherwise have a megabyte mapped and faulted in afresh each time.
  std::string spare;
  std::optional<Error> error;
  std::optional<platform::SignalCleanup> on_signal;

  int Fd(bool to_err) const { return to_err ? err : out; }

  // The front chunk is written out.
  void Done() {
    if (waiting.front().bytes.capacity() > spare.capacity()) {
      spare = std::move(waiting.front().bytes);
    }
    waiting.pop_front();
  }

  // Writes as much as the console takes now; the number written. A short write means the
  // console is full: asking again would only fail.
  size_t WriteNow(bool to_err, const char* data, size_t len) {
    for (;;) {
      const ssize_t n = write(Fd(to_err), data, len);
      if (n >= 0) return static_cast<size_t>(n);
      if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
      if (errno != EINTR) {
        error = Error::FromErrno(errno, "写入终端");
        return 0;
      }
    }
  }
};

ConsoleOutput::ConsoleOutput(std::unique_ptr<State> state) : state_(std::move(state)) {}

Result<std::unique_ptr<ConsoleOutput>> ConsoleOutput::Open(Console console) {
  auto state = std::make_unique<State>();
  state->out = dup(console.out);
  state->err = dup(console.err);
  std::unique_ptr<ConsoleOutput> output(new ConsoleOutput(std::move(state)));
  State& s = *output->state_;
  if (s.out < 0 || s.err < 0) return Fail(Error::FromErrno(errno, "打开终端输出"));
  s.on_signal.emplace(RestoreFlagsOnSignal, nullptr);
  const int fds[] = {s.out, s.err};
  for (size_t i = 0; i < saved_flags.size(); ++i) {
    const int flags = fcntl(fds[i], F_GETFL);
    if (flags < 0) return Fail(Error::FromErrno(errno, "读取终端输出模式"));
    saved_flags[i] = {fds[i], flags};
    if (fcntl(fds[i], F_SETFL, flags | O_NONBLOCK) != 0) {
      return Fail(Error::FromErrno(errno, "设置终端输出模式"));
    }
  }
  return output;
}

ConsoleOutput::~ConsoleOutput() {
  RestoreFlags();
  saved_flags.fill({});
  for (int fd : {state_->out, state_->err}) {
    if (fd >= 0) close(fd);
  }
}

bool ConsoleOutput::Write(bool to_err, const char* data, size_t len) {
  State& s = *state_;
  const size_t written = s.waiting.empty() ? s.WriteNow(to_err, data, len) : 0;
  if (s.error) return false;
  if (written < len) {
    // Never onto a chunk partly written: while the console keeps a little behind, that one
    // chunk would grow without end, its written part kept along.
    if (s.waiting.empty() || s.waiting.back().to_err != to_err || s.waiting.back().written > 0) {
      s.spare.clear();
      s.waiting.push_back({to_err, std::move(s.spare)});
    }
    s.waiting.back().bytes.append(data + written, len - written);
    s.waiting_bytes += len - written;
  }
  return true;
}

bool ConsoleOutput::WriteFilled(bool to_err, size_t len, const Fill& fill) {
  State& s = *state_;
  // A spare too small is let go first, so that old and new storage are never held together.
  std::string bytes;
  if (s.waiting.empty()) {
    if (s.spare.capacity() >= len) bytes = std::move(s.spare);
    s.spare = std::string();
    bytes.clear();
  }
  bytes.resize_and_overwrite(len, fill);
  if (!s.waiting.empty()) return Write(to_err, bytes.data(), bytes.size());
  const size_t written = s.WriteNow(to_err, bytes.data(), bytes.size());
  if (s.error) return false;
  if (written < bytes.size()) {
    s.waiting_bytes += bytes.size() - written;
    s.waiting.push_back({to_err, std::move(bytes), written});
  } else {
    s.spare = std::move(bytes);
  }
  return true;
}

size_t ConsoleOutput::Waiting() const {
  return state_->waiting_bytes;
}

WaitHandle ConsoleOutput::WaitingOn() const {
  const State& s = *state_;
  return s.waiting.empty() || s.error ? kNoWaitHandle : s.Fd(s.waiting.front().to_err);
}

void ConsoleOutput::Flush() {
  State& s = *state_;
  while (!s.waiting.empty() && !s.error) {
    Chunk& front = s.waiting.front();
    const size_t n = s.WriteNow(front.to_err, front.bytes.data() + front.written,
                                front.bytes.size() - front.written);
    front.written += n;
    s.waiting_bytes -= n;
    if (front.written < front.bytes.size()) return;
    s.Done();
  }
}

void ConsoleOutput::Drain() {
  State& s = *state_;
  for (; !s.waiting.empty() && !s.error; s.waiting.pop_front()) {
    const Chunk& front = s.waiting.front();
    Result<void> written = WriteToConsole(s.Fd(front.to_err), front.bytes.data() + front.written,
                                          front.bytes.size() - front.written);
    if (!written) s.error = written.error();
  }
  s.waiting_bytes = 0;
}

std::optional<Error> ConsoleOutput::Failure() const {
  return state_->error;
}

}  // namespace vesk::console
