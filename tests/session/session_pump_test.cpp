// The pump's flow control against a scripted channel, a fake loop and fake time: what is held
// back, pulled back, paused and closed, and that the console gets every byte in order.
#include <gtest/gtest.h>
#include <unistd.h>

#include "session/fake_session.hpp"
#include "session/pump.hpp"

namespace vesk::session {
namespace {

using namespace std::chrono_literals;
using test::ServerStep;

// Output that shows a lost, doubled or reordered piece.
std::string Letters(size_t size, size_t step) {
  std::string text(size, '\0');
  for (size_t i = 0; i < size; ++i) text[i] = static_cast<char>('a' + (i * step) % 26);
  return text;
}

std::string Shown(const std::vector<ServerStep>& script) {
  std::string all;
  for (const ServerStep& step : script) all += step.bytes;
  return all;
}

struct Case {
  std::string name;
  std::vector<ServerStep> script;
  size_t window;                  // 0: the server ignores it
  Clock::Duration console_after;  // until the console starts reading
  std::string typed;              // waiting on the console's input from the start
  std::string error;              // a part of the error Run ends with; empty: it succeeds
  bool paused;                    // the connection must go unread for a while
  bool closed_here;               // the pump closes the channel
  Clock::Duration takes;          // fake time the session lasts at least
};

TEST(SessionPump, FlowControl) {
  const std::string big = Letters(2 << 20, 7);
  const std::string more = Letters(1 << 20, 11);
  const Case cases[] = {
      {"a console that keeps up gets both streams in order",
       {ServerStep::Out(Letters(300000, 7)), ServerStep::Err("E1"),
        ServerStep::Out(Letters(100000, 3)), ServerStep::Err("E2"), ServerStep::Exit(0),
        ServerStep::Close()},
       1 << 20,
       0s,
       "",
       "",
       false,
       false,
       0s},
      {"a console far behind: held back, pulled back in order, keys still go out",
       {ServerStep::Out(big), ServerStep::Err("ERR"), ServerStep::Out(more), ServerStep::Exit(0),
        ServerStep::Close()},
       1 << 20,
       5s,
       "ls\r\x03",
       "",
       true,
       false,
       5s},
      {"error output held back with output after it",
       {ServerStep::Err(big), ServerStep::Out("tail"), ServerStep::Exit(0), ServerStep::Close()},
       1 << 20,
       2s,
       "",
       "",
       true,
       false,
       2s},
      {"EOF without a close: the pump closes",
       {ServerStep::Out("bye"), ServerStep::Eof(), ServerStep::Exit(0)},
       1 << 20,
       0s,
       "",
       "",
       false,
       true,
       SessionPump::kCloseAfterEof},
      {"EOF without a close while output is held: closed once all of it is out",
       {ServerStep::Out(big), ServerStep::Eof(), ServerStep::Exit(0)},
       1 << 20,
       5s,
       "",
       "",
       true,
       true,
       5s},
      {"a server that ignores the window ends the session",
       {ServerStep::Out(Letters(8 << 20, 5)), ServerStep::Exit(0), ServerStep::Close()},
       0,
       60s,
       "",
       "超出了会话窗口",
       true,
       false,
       0s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int keys[2];
    int shown[2];
    ASSERT_EQ(pipe(keys), 0);
    ASSERT_EQ(pipe(shown), 0);
    ASSERT_EQ(write(keys[1], c.typed.data(), c.typed.size()), static_cast<ssize_t>(c.typed.size()));
    test::FakeClock clock;
    const Clock::TimePoint start = clock.Now();
    test::FakeChannel channel(c.script, c.window);
    Result<void> end;
    std::string got;
    size_t most_paused_ms = 0;
    {
      test::ConsoleReader console(shown[0]);
      test::FakeLoop loop(channel, clock, console, c.console_after);
      // Output and error output on one pipe: their order shows.
      end = SessionPump(channel, loop, clock, {keys[0], shown[1], shown[1]}, {}).Run();
      close(shown[1]);
      got = console.Finish();
      for (const auto& [from, to] : loop.Pauses()) {
        most_paused_ms = std::max<size_t>(
            most_paused_ms,
            std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count());
      }
      if (c.paused) {
        EXPECT_FALSE(loop.Pauses().empty());
      }
    }
    close(keys[0]);
    close(keys[1]);
    close(shown[0]);

    if (c.error.empty()) {
      EXPECT_TRUE(end.has_value()) << end.error().Text();
      EXPECT_TRUE(got == Shown(c.script)) << got.size() << " of " << Shown(c.script).size();
    } else {
      ASSERT_FALSE(end.has_value());
      EXPECT_NE(end.error().Text().find(c.error), std::string::npos) << end.error().Text();
      // Nothing the pump took is lost, and nothing comes out of order.
      EXPECT_TRUE(Shown(c.script).starts_with(got)) << got.size();
      EXPECT_LE(channel.MostHeld(), SessionPump::kMostHeld + test::FakeChannel::kPacket);
    }
    if (c.window > 0) {
      EXPECT_LE(channel.MostHeld(), c.window);
    }
    EXPECT_LE(most_paused_ms, 1000u);
    EXPECT_EQ(channel.Received(), c.typed);
    EXPECT_EQ(channel.ClosedHere(), c.closed_here);
    EXPECT_GE(clock.Now() - start, c.takes);
  }
}

}  // namespace
}  // namespace vesk::session
