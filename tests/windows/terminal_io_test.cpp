// The bridge's console input thread and console output, on real pipes, sockets and the console.
#include <fcntl.h>
#include <io.h>
#include <winsock2.h>

#include <chrono>
#include <string>
#include <thread>

#include "console/feed_windows.hpp"
#include "console/output.hpp"
#include "console/raw_mode.hpp"
#include "console_fixture.hpp"

namespace vesk {
namespace {

using namespace std::chrono_literals;
using console::ConsoleFeed;
using console::ConsoleOutput;
using console::RawMode;

// Every byte value, over and over: more than any socket or pipe buffer holds.
std::string Pattern(size_t size, int step) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * step) % 256);
  return bytes;
}

// What arrives on the socket until it ends, `at_least` bytes have come, or 20 s have passed.
struct Received {
  std::string bytes;
  bool ended = false;
};
Received Receive(SOCKET s, size_t at_least = SIZE_MAX) {
  Received got;
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (!got.ended && got.bytes.size() < at_least && std::chrono::steady_clock::now() < deadline) {
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(s, &readable);
    timeval wait{0, 50000};
    if (::select(0, &readable, nullptr, nullptr, &wait) <= 0) continue;
    char buf[8192];
    const int n = ::recv(s, buf, sizeof buf, 0);
    if (n > 0) {
      got.bytes.append(buf, static_cast<size_t>(n));
    } else if (n == 0 || ::WSAGetLastError() != WSAEWOULDBLOCK) {
      got.ended = true;
    }
  }
  return got;
}

// An anonymous pipe as two C descriptors; either end may be closed early.
class Pipe {
 public:
  Pipe() { EXPECT_EQ(::_pipe(fds_, 1 << 16, _O_BINARY), 0); }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;
  ~Pipe() {
    CloseRead();
    CloseWrite();
  }
  int ReadEnd() const { return fds_[0]; }
  int WriteEnd() const { return fds_[1]; }
  void CloseRead() { Close(0); }
  void CloseWrite() { Close(1); }
  // Everything up to the end of the pipe, on a thread of its own; join before looking.
  std::thread Collect(std::string& into) const {
    return std::thread([fd = fds_[0], &into] {
      char buf[8192];
      for (int n; (n = ::_read(fd, buf, sizeof buf)) > 0;) into.append(buf, static_cast<size_t>(n));
    });
  }

 private:
  void Close(int end) {
    if (fds_[end] >= 0) ::_close(fds_[end]);
    fds_[end] = -1;
  }
  int fds_[2] = {-1, -1};
};

TEST(ConsoleFeed, CarriesEveryByteUnchangedAndEndsWithTheInput) {
  Pipe pipe;
  auto feed = ConsoleFeed::Start(pipe.ReadEnd());
  ASSERT_TRUE(feed.has_value()) << feed.error().Text();
  const std::string sent = Pattern(300000, 7);
  std::thread typist([&] {
    EXPECT_EQ(::_write(pipe.WriteEnd(), sent.data(), static_cast<unsigned>(sent.size())),
              static_cast<int>(sent.size()));
    pipe.CloseWrite();
  });
  const Received got = Receive((*feed)->Socket());
  typist.join();
  EXPECT_TRUE(got.ended);
  EXPECT_TRUE(got.bytes == sent) << got.bytes.size() << " of " << sent.size() << " bytes";
}

TEST(ConsoleFeed, EmptyInputEndsAtOnce) {
  Pipe pipe;
  pipe.CloseWrite();
  auto feed = ConsoleFeed::Start(pipe.ReadEnd());
  ASSERT_TRUE(feed.has_value()) << feed.error().Text();
  const Received got = Receive((*feed)->Socket());
  EXPECT_TRUE(got.ended);
  EXPECT_EQ(got.bytes, "");
}

// Keys typed into the raw console arrive as they were typed, Enter and Ctrl+C included, and
// the feed stops while waiting for the next key.
TEST_F(Console, FeedCarriesTypedKeysAndStopsWhileWaiting) {
  auto raw = RawMode::Enter(in_.Fd(), -1);
  ASSERT_TRUE(raw.has_value()) << raw.error().Text();
  auto feed = ConsoleFeed::Start(in_.Fd());
  ASSERT_TRUE(feed.has_value()) << feed.error().Text();
  const std::string expected = "ls -l\r\x03\x1b[A";
  Type(L"ls -l\r\x03\x1b[A");
  const Received got = Receive((*feed)->Socket(), expected.size());
  EXPECT_EQ(got.bytes, expected);
  EXPECT_FALSE(got.ended);
  feed->reset();  // returns although no key comes
}

TEST(ConsoleOutput, WritesEverythingInOrderPerConsoleAndTellsWhenDone) {
  Pipe out, err;
  std::string out_got, err_got;
  std::thread out_reader = out.Collect(out_got), err_reader = err.Collect(err_got);
  std::string out_sent, err_sent;
  {
    auto output = ConsoleOutput::Open({0, out.WriteEnd(), err.WriteEnd()});
    ASSERT_TRUE(output.has_value()) << output.error().Text();
    ConsoleOutput& console = **output;
    // Far more than a pipe holds, handed over in turns as the bridge's loop does.
    const std::string bytes = Pattern(3 << 20, 13);
    for (size_t at = 0, size = 1; at < bytes.size(); at += size, size = size * 3 % 70001 + 1) {
      const std::string piece = bytes.substr(at, size);
      ASSERT_TRUE(console.Write(false, piece.data(), piece.size()));
      out_sent += piece;
      const std::string note = std::to_string(at) + ";";
      ASSERT_TRUE(console.Write(true, note.data(), note.size()));
      err_sent += note;
      console.Flush();
    }
    console.NotifyBelow(1);
    // The loop's wait on Windows takes sockets only: the wake-up is one.
    const Received woken = Receive(static_cast<SOCKET>(console.Progress()), 1);
    EXPECT_FALSE(woken.bytes.empty());
    EXPECT_EQ(console.Waiting(), 0u);
    console.Drain();
    EXPECT_FALSE(console.Failure().has_value());
  }
  out.CloseWrite();
  err.CloseWrite();
  out_reader.join();
  err_reader.join();
  EXPECT_TRUE(out_got == out_sent) << out_got.size() << " of " << out_sent.size() << " bytes";
  EXPECT_EQ(err_got, err_sent);
}

TEST(ConsoleOutput, WritesWhatIsWaitingBeforeItStops) {
  Pipe out;
  std::string got;
  std::thread reader = out.Collect(got);
  const std::string sent = Pattern(1 << 19, 3);
  {
    auto output = ConsoleOutput::Open({0, out.WriteEnd(), out.WriteEnd()});
    ASSERT_TRUE(output.has_value()) << output.error().Text();
    for (size_t at = 0; at < sent.size(); at += 1000) {
      ASSERT_TRUE(
          (*output)->Write(false, sent.data() + at, std::min<size_t>(1000, sent.size() - at)));
    }
  }
  out.CloseWrite();
  reader.join();
  EXPECT_TRUE(got == sent) << got.size() << " of " << sent.size() << " bytes";
}

TEST(ConsoleOutput, AFailedWriteIsReportedAndStopsWriting) {
  Pipe out;
  out.CloseRead();
  auto output = ConsoleOutput::Open({0, out.WriteEnd(), out.WriteEnd()});
  ASSERT_TRUE(output.has_value()) << output.error().Text();
  ConsoleOutput& console = **output;
  ASSERT_TRUE(console.Write(false, "lost", 4));
  console.Flush();
  console.Drain();
  ASSERT_TRUE(console.Failure().has_value());
  EXPECT_NE(console.Failure()->Text().find("写入终端"), std::string::npos)
      << console.Failure()->Text();
  EXPECT_FALSE(console.Write(false, "more", 4));
}

}  // namespace
}  // namespace vesk
