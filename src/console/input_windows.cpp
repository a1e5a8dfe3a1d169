#include "console/feed_windows.hpp"
#include "console/input.hpp"

namespace vesk::console {

struct ConsoleInput::Source {
  std::unique_ptr<ConsoleFeed> feed;
};

ConsoleInput::ConsoleInput(std::unique_ptr<Source> source) : source_(std::move(source)) {}
ConsoleInput::~ConsoleInput() = default;

Result<std::unique_ptr<ConsoleInput>> ConsoleInput::Open(int in) {
  auto feed = ConsoleFeed::Start(in);
  if (!feed) return Fail(feed.error());
  auto source = std::make_unique<Source>(std::move(*feed));
  return std::unique_ptr<ConsoleInput>(new ConsoleInput(std::move(source)));
}

WaitHandle ConsoleInput::Handle() const {
  return static_cast<WaitHandle>(source_->feed->Socket());
}

long ConsoleInput::Read(char* buf, size_t len) {
  const int n = ::recv(source_->feed->Socket(), buf, static_cast<int>(len), 0);
  if (n == SOCKET_ERROR) return ::WSAGetLastError() == WSAEWOULDBLOCK ? -1 : 0;
  return n;
}

}  // namespace vesk::console
