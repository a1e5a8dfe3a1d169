// The bridge's console input and output on plain pipes: the loop waits on their handles, so
// what they promise about order, back-pressure and failures shows without a terminal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <string>
#include <thread>

#include "console/input.hpp"
#include "console/output.hpp"

namespace vesk::console {
namespace {

// Both ends of a pipe; the read end never blocks.
class Pipe {
 public:
  Pipe() {
    EXPECT_EQ(pipe(fds_), 0);
    fcntl(fds_[0], F_SETFL, O_NONBLOCK);
  }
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
  // Everything that can be read now.
  std::string Take() {
    std::string got;
    char buf[65536];
    for (ssize_t n; (n = read(fds_[0], buf, sizeof buf)) > 0;) got.append(buf, n);
    return got;
  }

 private:
  void Close(int end) {
    if (fds_[end] >= 0) close(fds_[end]);
    fds_[end] = -1;
  }
  int fds_[2] = {-1, -1};
};

std::string Pattern(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7 % 251);
  return bytes;
}

bool Readable(WaitHandle handle) {
  pollfd p{static_cast<int>(handle), POLLIN, 0};
  return poll(&p, 1, 5000) == 1;
}

TEST(ConsoleInput, ReadsWhatItsHandleSaysIsThereThenTheEnd) {
  Pipe keys;
  auto input = ConsoleInput::Open(keys.ReadEnd());
  ASSERT_TRUE(input.has_value()) << input.error().Text();
  char buf[64];
  EXPECT_EQ((*input)->Read(buf, sizeof buf), -1);  // nothing typed yet
  ASSERT_EQ(write(keys.WriteEnd(), "ls\r\x03", 4), 4);
  ASSERT_TRUE(Readable((*input)->Handle()));
  ASSERT_EQ((*input)->Read(buf, sizeof buf), 4);
  EXPECT_EQ(std::string(buf, 4), "ls\r\x03");
  keys.CloseWrite();
  ASSERT_TRUE(Readable((*input)->Handle()));
  EXPECT_EQ((*input)->Read(buf, sizeof buf), 0);
}

// Output is queued behind what waits, for either stream, and reaches the console in that order,
// however slowly the console reads.
TEST(ConsoleOutput, WhatWaitsKeepsItsOrderAcrossBothStreams) {
  Pipe out;
  Pipe err;
  auto output = ConsoleOutput::Open({0, out.WriteEnd(), err.WriteEnd()});
  ASSERT_TRUE(output.has_value()) << output.error().Text();
  ConsoleOutput& console = **output;

  const std::string first = Pattern(1 << 20);
  ASSERT_TRUE(console.Write(false, first.data(), first.size()));
  ASSERT_TRUE(console.Write(true, "E", 1));
  const std::string last = Pattern(5000);
  ASSERT_TRUE(console.WriteFilled(false, last.size(),
                                  [&](char* into, size_t room) { return last.copy(into, room); }));
  // Pieces of every size behind it, some across the queue's storage boundaries.
  std::string pieces;
  for (size_t size = 1; size < 200000; size = size * 3 + 1) pieces += Pattern(size);
  for (size_t at = 0, size = 1; at < pieces.size(); at += size, size = size * 3 + 1) {
    ASSERT_TRUE(console.Write(false, pieces.data() + at, std::min(size, pieces.size() - at)));
  }
  console.Flush();
  EXPECT_GT(console.Waiting(), 0u);  // a pipe holds far less than a megabyte

  std::string got_out;
  std::string got_err;
  while (got_out.size() < first.size() + last.size() + pieces.size() || got_err.empty()) {
    pollfd p[2] = {{out.ReadEnd(), POLLIN, 0}, {err.ReadEnd(), POLLIN, 0}};
    ASSERT_GT(poll(p, 2, 5000), 0) << got_out.size() << " bytes so far";
    if (const std::string e = err.Take(); !e.empty()) {
      got_out += out.Take();  // all that was written before it
      EXPECT_GE(got_out.size(), first.size()) << "error output overtook what waits";
      got_err += e;
    }
    got_out += out.Take();
  }
  EXPECT_TRUE(got_out == first + last + pieces)
      << got_out.size() << " of " << first.size() + last.size() + pieces.size();
  EXPECT_EQ(got_err, "E");
  console.Drain();
  EXPECT_EQ(console.Waiting(), 0u);
  EXPECT_FALSE(console.Failure().has_value());
}

bool Raised(WaitHandle handle, int timeout_ms) {
  pollfd p{static_cast<int>(handle), POLLIN, 0};
  return poll(&p, 1, timeout_ms) == 1;
}

// The loop hears when the console has caught up, and only when it asked.
TEST(ConsoleOutput, ProgressIsRaisedOnceTheConsoleCatchesUp) {
  Pipe out;
  auto output = ConsoleOutput::Open({0, out.WriteEnd(), out.WriteEnd()});
  ASSERT_TRUE(output.has_value()) << output.error().Text();
  ConsoleOutput& console = **output;
  const std::string sent = Pattern(1 << 20);
  ASSERT_TRUE(console.Write(false, sent.data(), sent.size()));
  console.Flush();
  console.NotifyBelow(1);
  EXPECT_FALSE(Raised(console.Progress(), 50));  // the pipe is full and nobody reads
  std::string got;
  while (!Raised(console.Progress(), 0)) {
    ASSERT_TRUE(Readable(out.ReadEnd()));
    got += out.Take();
  }
  EXPECT_EQ(console.Waiting(), 0u);
  console.TakeProgress();
  EXPECT_FALSE(Raised(console.Progress(), 0));
  // Already caught up: raised at once.
  console.NotifyBelow(1);
  EXPECT_TRUE(Raised(console.Progress(), 0));
  got += out.Take();
  EXPECT_TRUE(got == sent) << got.size() << " of " << sent.size();
}

// A key's echo is on the console when Flush returns: no thread switch on the way.
TEST(ConsoleOutput, AFewBytesAreWrittenAtOnce) {
  Pipe out;
  auto output = ConsoleOutput::Open({0, out.WriteEnd(), out.WriteEnd()});
  ASSERT_TRUE(output.has_value()) << output.error().Text();
  for (const char* echo : {"a", "bc", "\x1b[A"}) {
    ASSERT_TRUE((*output)->Write(false, echo, std::strlen(echo)));
    (*output)->Flush();
    EXPECT_EQ(out.Take(), echo);
  }
}

TEST(ConsoleOutput, DrainWaitsForEverythingAndTheModeStays) {
  Pipe out;
  const int flags = fcntl(out.WriteEnd(), F_GETFL);
  const std::string sent = Pattern(3 << 20);
  std::string got;
  {
    auto output = ConsoleOutput::Open({0, out.WriteEnd(), out.WriteEnd()});
    ASSERT_TRUE(output.has_value()) << output.error().Text();
    ASSERT_TRUE((*output)->Write(false, sent.data(), sent.size()));
    std::thread reader([&] {
      while (got.size() < sent.size()) {
        if (Readable(out.ReadEnd())) got += out.Take();
      }
    });
    (*output)->Drain();
    reader.join();
    EXPECT_EQ((*output)->Waiting(), 0u);
  }
  EXPECT_TRUE(got == sent) << got.size() << " of " << sent.size();
  EXPECT_EQ(fcntl(out.WriteEnd(), F_GETFL), flags);
}

TEST(ConsoleOutput, AConsoleThatWentAwayIsAFailure) {
  std::signal(SIGPIPE, SIG_IGN);
  Pipe out;
  out.CloseRead();
  auto output = ConsoleOutput::Open({0, out.WriteEnd(), out.WriteEnd()});
  ASSERT_TRUE(output.has_value()) << output.error().Text();
  ConsoleOutput& console = **output;
  const std::string sent = Pattern(100000);  // more than is written at once: the thread fails
  ASSERT_TRUE(console.Write(false, sent.data(), sent.size()));
  console.NotifyBelow(1);
  console.Flush();
  console.Drain();
  ASSERT_TRUE(console.Failure().has_value());
  EXPECT_NE(console.Failure()->Text().find("写入终端"), std::string::npos)
      << console.Failure()->Text();
  EXPECT_TRUE(Raised(console.Progress(), 0));  // the loop hears of it
  EXPECT_FALSE(console.Write(false, "lost", 4));
  EXPECT_EQ(console.Waiting(), 0u);
}

}  // namespace
}  // namespace vesk::console
