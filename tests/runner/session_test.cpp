#include "runner/session.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <future>
#include <optional>
#include <string>
#include <thread>

#include "session/pump.hpp"
#include "session/pty_console.hpp"
#include "session/test_client.hpp"
#include "support/ssh/test_server.hpp"
#include "support/temp_home.hpp"

namespace vesk::runner {
namespace {

using test::GlobalReply;
using test::PtyConsole;
using test::Recorded;
using test::ShellStep;
using test::TestClient;
using test::TestServer;
using namespace std::chrono_literals;

constexpr auto kTick = 200ms;

test::ServerScript Shell(std::vector<ShellStep> steps,
                         GlobalReply keepalive = GlobalReply::kSuccess) {
  test::ServerScript script;
  script.shell = std::move(steps);
  script.keepalive = keepalive;
  return script;
}

// A session over the test server with a short keepalive interval, bridged to a pty.
struct LiveSession {
  // `output` stands in for the console's output and error output; the pty by default.
  LiveSession(test::ServerScript script, std::chrono::milliseconds interval,
              std::optional<int> output = std::nullopt)
      : server(std::move(script)), client(server.Port(), "tester", "secret") {
    console::Console console = pty.Console();
    if (output) console.out = console.err = *output;
    done = std::async(std::launch::async, [this, interval, console] {
      return RunSession(client.Connection(), {.keepalive_interval = interval, .console = console});
    });
  }
  ~LiveSession() {
    if (done.valid() && done.wait_for(20s) != std::future_status::ready) std::abort();
  }
  Result<void> Finish() {
    if (done.wait_for(20s) != std::future_status::ready) {
      ADD_FAILURE() << "the session did not end";
      std::abort();
    }
    return done.get();
  }
  bool Saw(const std::function<bool(const Recorded&)>& what) { return server.WaitFor(what); }

  test::TempHome home;
  PtyConsole pty;
  TestServer server;
  TestClient client;
  std::future<Result<void>> done;
};

TEST(Keepalive, AnyAnswerKeepsTheSessionAndRequestsGoOn) {
  for (GlobalReply reply : {GlobalReply::kSuccess, GlobalReply::kFailure}) {
    SCOPED_TRACE(reply == GlobalReply::kSuccess ? "success" : "failure");
    LiveSession run(Shell({ShellStep::Await("bye"), ShellStep::Exit(0)}, reply), kTick);
    // Several answered requests in a row: each answer frees the way for the next one.
    EXPECT_TRUE(run.Saw([](const Recorded& r) { return r.keepalives >= 4; }));
    run.pty.Type("bye");
    EXPECT_TRUE(run.Finish().has_value());
  }
}

TEST(Keepalive, UnansweredRequestLeavesTheConsoleWorkingAndIsNotRepeated) {
  LiveSession run(Shell({ShellStep::Await("ping"), ShellStep::Send("pong"), ShellStep::Await("bye"),
                         ShellStep::Exit(0)},
                        GlobalReply::kNever),
                  kTick);
  ASSERT_TRUE(run.Saw([](const Recorded& r) { return r.keepalives == 1; }));
  // Another interval passes while the request waits for its answer.
  std::this_thread::sleep_for(kTick);
  run.pty.Type("ping");
  EXPECT_TRUE(run.pty.WaitShown("pong"));
  EXPECT_EQ(run.server.Recording().keepalives, 1);
  run.pty.Type("bye");
  EXPECT_TRUE(run.Finish().has_value());
}

// A server that stays silent (stopped, or behind a dead link) is given up three intervals after
// the request it left unanswered; the session ends as any lost connection does, and says why.
TEST(Keepalive, ServerSilentForThreeIntervalsEndsTheSession) {
  const auto started = std::chrono::steady_clock::now();
  LiveSession run(Shell({ShellStep::Hang()}, GlobalReply::kNever), kTick);
  const Result<void> end = run.Finish();
  const auto took = std::chrono::steady_clock::now() - started;
  ASSERT_FALSE(end.has_value());
  EXPECT_TRUE(end.error().Is(ErrorKind::kExitMissing)) << end.error().Text();
  EXPECT_GE(took, 4 * kTick);  // the first request one interval in, then three unanswered
  EXPECT_EQ(run.server.Recording().keepalives, 1);
  EXPECT_TRUE(run.pty.WaitShown("服务器已 1 秒没有回应,连接已断开"));
}

TEST(Keepalive, SessionShorterThanTheIntervalSendsNone) {
  LiveSession run(Shell({ShellStep::Exit(0)}), std::chrono::seconds(30));
  EXPECT_TRUE(run.Finish().has_value());
  EXPECT_EQ(run.server.Recording().keepalives, 0);
}

// Output that shows a lost, doubled or reordered piece.
std::string Letters(size_t size, size_t step) {
  std::string text(size, '\0');
  for (size_t i = 0; i < size; ++i) text[i] = static_cast<char>('a' + (i * step) % 26);
  return text;
}

// A console whose output nobody reads until the test does.
struct PipeConsole {
  PipeConsole() {
    if (pipe(fds) != 0) std::abort();
  }
  ~PipeConsole() {
    close(fds[0]);
    close(fds[1]);
  }
  int Writer() const { return fds[1]; }
  // Reads `size` bytes in reads of at most `bite`, pausing `pause` after each.
  std::string Read(size_t size, size_t bite = 65536, std::chrono::milliseconds pause = 0ms) {
    std::string shown;
    std::string buf(bite, '\0');
    while (shown.size() < size) {
      const ssize_t n = read(fds[0], buf.data(), bite);
      if (n <= 0) break;
      shown.append(buf.data(), static_cast<size_t>(n));
      std::this_thread::sleep_for(pause);
    }
    return shown;
  }
  int fds[2];
};

TEST(Session, AConsoleThatTakesNothingHoldsTheServerBackButNotTheSession) {
  // Far more output than the channel's window and the console's backlog hold together.
  const std::string output = Letters(8 << 20, 7);
  PipeConsole console;
  // Meanwhile the connection goes unread for up to a second at a time: three intervals must
  // outlast that, or the server's answers would come too late.
  LiveSession run(Shell({ShellStep::Send(output), ShellStep::Exit(0)}), 500ms, console.Writer());
  // Nobody reads the console, yet the keepalive goes on being sent and answered.
  EXPECT_TRUE(run.Saw([](const Recorded& r) { return r.keepalives >= 4; }));
  // Then the console takes everything, in order, and the session ends as usual.
  EXPECT_TRUE(console.Read(output.size()) == output);
  EXPECT_TRUE(run.Finish().has_value());
}

TEST(Session, KeysTypedWhileTheConsoleIsBehindGoOutAtOnce) {
  // Enough output to leave the console a whole backlog behind; the server has sent it all and
  // waits for the key.
  const std::string output = Letters(1 << 20, 3);
  PipeConsole console;
  LiveSession run(Shell({ShellStep::Send(output), ShellStep::Await("\x03\x03"), ShellStep::Exit(0)}),
                  std::chrono::seconds(30), console.Writer());
  ASSERT_TRUE(run.Saw([](const Recorded& r) { return r.shell_started; }));
  std::this_thread::sleep_for(300ms);  // the output arrives and the console falls behind
  // Twice: a first write may still find the socket known to be writable.
  run.pty.Type("\x03");
  std::this_thread::sleep_for(100ms);
  run.pty.Type("\x03");
  EXPECT_TRUE(run.server.WaitFor([](const Recorded& r) { return r.input == "\x03\x03"; }, 2s));
  EXPECT_TRUE(console.Read(output.size()) == output);
  EXPECT_TRUE(run.Finish().has_value());
}

TEST(Session, AConsoleThatKeepsALittleBehindGetsEverythingInOrder) {
  // More than the window and the backlog the bridge keeps, read in small bites with pauses, so
  // that output keeps waiting behind output partly written.
  const std::string output = Letters(3 << 20, 11);
  PipeConsole console;
  LiveSession run(Shell({ShellStep::Send(output), ShellStep::Exit(0)}), kTick, console.Writer());
  EXPECT_TRUE(console.Read(output.size(), 16384, 1ms) == output);
  EXPECT_TRUE(run.Finish().has_value());
}

// A server that sends EOF and its exit status but never closes the channel: vesk closes it a
// few seconds later, and the session ends as usual.
TEST(Session, EofWithoutACloseIsClosedByTheClient) {
  const auto started = std::chrono::steady_clock::now();
  LiveSession run(Shell({ShellStep::Send("bye"), ShellStep::ExitWithoutClose(0), ShellStep::Hang()}),
                  kTick);
  EXPECT_TRUE(run.Finish().has_value());
  EXPECT_GE(std::chrono::steady_clock::now() - started, session::SessionPump::kCloseAfterEof);
  EXPECT_TRUE(run.pty.WaitShown("bye"));
  EXPECT_TRUE(run.Saw([](const Recorded& r) { return r.channel_closed_by_client; }));
}

TEST(Session, DroppedConnectionEndsWithoutExitStatus) {
  LiveSession run(Shell({ShellStep::Send("up"), ShellStep::Drop()}), kTick);
  const Result<void> end = run.Finish();
  ASSERT_FALSE(end.has_value());
  EXPECT_TRUE(end.error().Is(ErrorKind::kExitMissing)) << end.error().Text();
}

}  // namespace
}  // namespace vesk::runner
