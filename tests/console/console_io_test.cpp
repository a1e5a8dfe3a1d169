// The bridge's console input and output on plain pipes: the loop waits on their handles, so
// what they promise about order, back-pressure and failures shows without a terminal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <csignal>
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

// A console that cannot take everything keeps the rest in order, and what comes later, for
// either stream, never overtakes it.
TEST(ConsoleOutput, WhatWaitsKeepsItsOrderAcrossBothStreams) {
  Pipe out;
  Pipe err;
  auto output = ConsoleOutput::Open({0, out.WriteEnd(), err.WriteEnd()});
  ASSERT_TRUE(output.has_value()) << output.error().Text();
  ConsoleOutput& console = **output;
  EXPECT_EQ(console.WaitingOn(), kNoWaitHandle);

  const std::string first = Pattern(1 << 20);
  ASSERT_TRUE(console.Write(false, first.data(), first.size()));
  ASSERT_GT(console.Waiting(), 0u);
  const WaitHandle full = console.WaitingOn();
  ASSERT_NE(full, kNoWaitHandle);
  ASSERT_TRUE(console.Write(true, "E", 1));
  const std::string last = Pattern(5000);
  ASSERT_TRUE(console.WriteFilled(false, last.size(), [&](char* into, size_t room) {
    return last.copy(into, room);
  }));
  EXPECT_EQ(err.Take(), "") << "error output overtook what waits";

  std::string got_out = out.Take();
  std::string got_err;
  for (int turns = 0; console.Waiting() > 0 && turns < 10000; ++turns) {
    pollfd p{static_cast<int>(console.WaitingOn()), POLLOUT, 0};
    ASSERT_EQ(poll(&p, 1, 5000), 1);
    console.Flush();
    const std::string more = out.Take();
    if (got_err.empty()) {
      got_err = err.Take();
      if (!got_err.empty()) {
        EXPECT_GE(got_out.size() + more.size(), first.size());
      }
    }
    got_out += more;
  }
  got_err += err.Take();
  EXPECT_EQ(console.Waiting(), 0u);
  EXPECT_EQ(console.WaitingOn(), kNoWaitHandle);
  EXPECT_TRUE(got_out == first + last) << got_out.size() << " of " << first.size() + last.size();
  EXPECT_EQ(got_err, "E");
  EXPECT_FALSE(console.Failure().has_value());
}

TEST(ConsoleOutput, DrainWaitsForEverythingAndTheModeComesBack) {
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
  EXPECT_FALSE((*output)->Write(false, "lost", 4));
  ASSERT_TRUE((*output)->Failure().has_value());
  EXPECT_NE((*output)->Failure()->Text().find("写入终端"), std::string::npos)
      << (*output)->Failure()->Text();
  EXPECT_EQ((*output)->WaitingOn(), kNoWaitHandle);
}

}  // namespace
}  // namespace vesk::console
