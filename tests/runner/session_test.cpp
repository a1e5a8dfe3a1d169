#include "runner/session.hpp"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>
#include <future>
#include <optional>
#include <string>
#include <thread>

#include "runner/session_loop.hpp"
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
  // Long enough that the steps below end well before the session gives up, three intervals after
  // the request, even on a loaded machine.
  constexpr auto kInterval = 1500ms;
  LiveSession run(Shell({ShellStep::Await("ping"), ShellStep::Send("pong"), ShellStep::Await("bye"),
                         ShellStep::Exit(0)},
                        GlobalReply::kNever),
                  kInterval);
  ASSERT_TRUE(run.Saw([](const Recorded& r) { return r.keepalives == 1; }));
  run.pty.Type("ping");
  EXPECT_TRUE(run.pty.WaitShown("pong"));
  // A whole further interval passes without a second request while the first waits.
  EXPECT_FALSE(run.server.WaitFor([](const Recorded& r) { return r.keepalives > 1; }, kInterval));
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
  size_t Pending() const {
    int pending = 0;
    return ioctl(fds[0], FIONREAD, &pending) == 0 ? static_cast<size_t>(pending) : 0;
  }
  // No room left for the writer.
  bool Full() const {
    pollfd writable{fds[1], POLLOUT, 0};
    return poll(&writable, 1, 0) == 0;
  }
  // Waits until the pipe is full, or holds the `rest` of the output: either way the writer is
  // then as far ahead of the console as it gets.
  bool WaitBehind(size_t rest) const {
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!Full() && Pending() < rest) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(1ms);
    }
    return true;
  }
  // Reads `size` bytes in reads of at most `bite`. With `behind`, each read waits until the pipe
  // is full first, so that the writer keeps finding the console with no room.
  std::string Read(size_t size, size_t bite = 65536, bool behind = false) {
    std::string shown;
    std::string buf(bite, '\0');
    while (shown.size() < size) {
      if (behind && !WaitBehind(size - shown.size())) break;
      const ssize_t n = read(fds[0], buf.data(), bite);
      if (n <= 0) break;
      shown.append(buf.data(), static_cast<size_t>(n));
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
  // The output arrives and the console falls behind.
  ASSERT_TRUE(console.WaitBehind(output.size()));
  // Twice: a first write may still find the socket known to be writable.
  run.pty.Type("\x03");
  EXPECT_TRUE(run.server.WaitFor([](const Recorded& r) { return r.input == "\x03"; }));
  run.pty.Type("\x03");
  EXPECT_TRUE(run.server.WaitFor([](const Recorded& r) { return r.input == "\x03\x03"; }));
  EXPECT_TRUE(console.Read(output.size()) == output);
  EXPECT_TRUE(run.Finish().has_value());
}

TEST(Session, AConsoleThatKeepsALittleBehindGetsEverythingInOrder) {
  // More than the window and the backlog the bridge keeps, read in small bites with pauses, so
  // that output keeps waiting behind output partly written.
  const std::string output = Letters(3 << 20, 11);
  PipeConsole console;
  LiveSession run(Shell({ShellStep::Send(output), ShellStep::Exit(0)}), kTick, console.Writer());
  EXPECT_TRUE(console.Read(output.size(), 16384, /*behind=*/true) == output);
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

// Whatever the remote side does to end the session is a normal end, which offers no
// reconnection; a session that never got its shell is a failure. A shell that ends at once (its
// end comes with the answer to "shell") ends with its own status, not without one.
TEST(Session, HowTheSessionEndedDecidesWhetherItWasANormalEnd) {
  const auto refused_pty = [] {
    test::ServerScript script = Shell({ShellStep::Exit(0)});
    script.pty = test::Reply::kRefuse;
    return script;
  };
  const struct {
    const char* name;
    test::ServerScript script;
    bool normal;
    std::optional<ErrorKind> kind;  // none: the end is no error
  } cases[] = {
      {"exit status 0", Shell({ShellStep::Exit(0)}), true, std::nullopt},
      {"exit status 3", Shell({ShellStep::Exit(3)}), true, ErrorKind::kExitError},
      {"killed by a signal", Shell({ShellStep::Signal("KILL")}), true, ErrorKind::kExitError},
      {"output, exit status 0", Shell({ShellStep::Send("bye\r\n"), ShellStep::Exit(0)}), true,
       std::nullopt},
      {"connection dropped", Shell({ShellStep::Drop()}), true, ErrorKind::kExitMissing},
      {"pty refused", refused_pty(), false, ErrorKind::kGeneric},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LiveSession run(c.script, kTick);
    const Result<void> end = run.Finish();
    EXPECT_EQ(isNormalEnd(end), c.normal) << (end ? "" : end.error().Text());
    ASSERT_EQ(end.has_value(), !c.kind.has_value()) << (end ? "" : end.error().Text());
    if (!end) {
      EXPECT_TRUE(end.error().Is(*c.kind)) << end.error().Text();
    }
  }
}

}  // namespace
}  // namespace vesk::runner
