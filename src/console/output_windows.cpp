#include <string>

#include "console/output.hpp"
#include "console/writer.hpp"

namespace vesk::console {

// The console here cannot be polled, so the writer thread takes every byte and Write waits
// only when it is a whole ConsoleWriter::kLimit behind.
struct ConsoleOutput::State {
  Console console;
  ConsoleWriter writer;
};

ConsoleOutput::ConsoleOutput(std::unique_ptr<State> state) : state_(std::move(state)) {}
ConsoleOutput::~ConsoleOutput() = default;

Result<std::unique_ptr<ConsoleOutput>> ConsoleOutput::Open(Console console) {
  auto state = std::make_unique<State>();
  state->console = console;
  return std::unique_ptr<ConsoleOutput>(new ConsoleOutput(std::move(state)));
}

bool ConsoleOutput::Write(bool to_err, const char* data, size_t len) {
  return state_->writer.Write(to_err ? state_->console.err : state_->console.out, data, len);
}

bool ConsoleOutput::WriteFilled(bool to_err, size_t len, const Fill& fill) {
  // The writer thread keeps its own copy in any case.
  std::string bytes;
  bytes.resize_and_overwrite(len, fill);
  return Write(to_err, bytes.data(), bytes.size());
}

size_t ConsoleOutput::Waiting() const {
  return 0;
}

WaitHandle ConsoleOutput::WaitingOn() const {
  return kNoWaitHandle;
}

void ConsoleOutput::Flush() {}

void ConsoleOutput::Drain() {
  state_->writer.Drain();
}

std::optional<Error> ConsoleOutput::Failure() const {
  return state_->writer.Failure();
}

}  // namespace vesk::console
