#include "session/bridge.hpp"

#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <future>
#include <string>
#include <vector>

#include "session/pty_console.hpp"
#include "session/session_requests.hpp"
#include "session/test_client.hpp"
#include "ssh/channel_loop.hpp"
#include "support/ssh/test_server.hpp"
#include "support/temp_home.hpp"

namespace vesk::session {
namespace {

using test::PtyConsole;
using test::ServerScript;
using test::ShellStep;
using test::TestClient;
using test::TestServer;
using namespace std::chrono_literals;

test::ServerScript Shell(std::vector<ShellStep> steps) {
  test::ServerScript script;
  script.shell = std::move(steps);
  return script;
}

std::string ModeOf(int fd) {
  termios t{};
  tcgetattr(fd, &t);
  return std::string(reinterpret_cast<const char*>(&t), sizeof t);
}

// The test server with one logged-in client, ready to bridge.
struct Peer {
  explicit Peer(ServerScript script)
      : server(std::move(script)), client(server.Port(), "tester", "secret") {}
  test::TempHome home;
  TestServer server;
  TestClient client;

  std::future<Result<void>> Start(console::Console console) {
    return std::async(std::launch::async, [this, console] {
      ssh::ChannelLoop loop;
      return Bridge(client.Connection(), loop, {}, console);
    });
  }
};

Result<void> Finish(std::future<Result<void>>& done) {
  if (done.wait_for(20s) != std::future_status::ready) {
    ADD_FAILURE() << "the bridge did not return";
    std::abort();  // a hung bridge thread cannot be joined
  }
  return done.get();
}

class TermEnv : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* t = std::getenv("TERM")) saved_ = t;
  }
  void TearDown() override {
    if (saved_)
      setenv("TERM", saved_->c_str(), 1);
    else
      unsetenv("TERM");
  }
  std::optional<std::string> saved_;
};

TEST_F(TermEnv, PtyRequestCarriesTerminalTypeAndConsoleSize) {
  struct Case {
    const char* term;  // nullptr: unset
    bool output_is_terminal;
    std::string want_term;
    console::Size want_size;
  };
  const Case cases[] = {
      {nullptr, true, "xterm-256color", {120, 30}},
      {"", true, "xterm-256color", {120, 30}},
      {"vt100", true, "vt100", {120, 30}},
      {"screen", false, "screen", {80, 24}},  // redirected output: the fallback size
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want_term);
    if (c.term)
      setenv("TERM", c.term, 1);
    else
      unsetenv("TERM");
    Peer peer(Shell({ShellStep::Exit(0)}));
    PtyConsole pty({120, 30});
    int pipe_fds[2];
    ASSERT_EQ(pipe(pipe_fds), 0);
    console::Console console = pty.Console();
    if (!c.output_is_terminal) console.out = pipe_fds[1];
    auto done = peer.Start(console);
    EXPECT_TRUE(Finish(done).has_value());
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    const auto rec = peer.server.Recording();
    ASSERT_TRUE(rec.pty.has_value());
    EXPECT_EQ(rec.pty->term, c.want_term);
    EXPECT_EQ(rec.pty->cols, c.want_size.cols);
    EXPECT_EQ(rec.pty->rows, c.want_size.rows);
    EXPECT_TRUE(rec.window_changes.empty());
  }
}

// The test server sends the answer to "shell" and the steps up to one that waits in one piece:
// a shell that exits at once has written, exited and closed before the start is over.
TEST(Bridge, EndsAreToldApartAndOutputPassesUnchanged) {
  // Line feeds stay line feeds: the console's output processing is off while bridged.
  const std::string output = "line\n\x1b[1mbold\x1b[0m\t\xe4\xbd\xa0\xe5\xa5\xbd\r\n";
  struct Case {
    std::string name;
    std::vector<ShellStep> steps;
    const char* error;  // in the end's text; nullptr: exit status 0
    ErrorKind kind;
    std::string shown;  // empty: a cut connection may lose what was in flight
  };
  const Case cases[] = {
      {"exit 0", {ShellStep::Exit(0)}, nullptr, ErrorKind::kGeneric, ""},
      {"exit 3", {ShellStep::Exit(3)}, "状态 3", ErrorKind::kExitError, ""},
      {"killed",
       {ShellStep::Signal("KILL")},
       "SIGKILL",
       ErrorKind::kExitError,
       ""},
      {"output, exit 0",
       {ShellStep::Send(output), ShellStep::Exit(0)},
       nullptr,
       ErrorKind::kGeneric,
       output},
      {"output, exit 3",
       {ShellStep::Send(output), ShellStep::Exit(3)},
       "状态 3",
       ErrorKind::kExitError,
       output},
      {"output, killed",
       {ShellStep::Send(output), ShellStep::Signal("KILL")},
       "SIGKILL",
       ErrorKind::kExitError,
       output},
      {"both streams in turn, exit 0",
       {ShellStep::Send("out-1 "), ShellStep::SendErr("err-2 "), ShellStep::Send("out-3 "),
        ShellStep::SendErr("err-4"), ShellStep::Exit(0)},
       nullptr,
       ErrorKind::kGeneric,
       "out-1 err-2 out-3 err-4"},
      {"output after a wait, exit 0",
       {ShellStep::Await("go"), ShellStep::Send(output), ShellStep::Exit(0)},
       nullptr,
       ErrorKind::kGeneric,
       output},
      {"dropped", {ShellStep::Send(output), ShellStep::Drop()}, "", ErrorKind::kExitMissing, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Peer peer(Shell(c.steps));
    PtyConsole pty;
    const std::string before = ModeOf(pty.Slave());
    auto done = peer.Start(pty.Console());
    if (c.steps.front().kind == ShellStep::Kind::kAwait) pty.Type("go");
    const Result<void> end = Finish(done);
    EXPECT_EQ(end.has_value(), c.error == nullptr) << (end ? "" : end.error().Text());
    if (!end && c.error != nullptr) {
      EXPECT_TRUE(end.error().Is(c.kind)) << end.error().Text();
      EXPECT_NE(end.error().Text().find(c.error), std::string::npos) << end.error().Text();
    }
    if (!c.shown.empty()) {
      EXPECT_TRUE(pty.WaitShown(c.shown)) << testing::PrintToString(pty.Shown());
    }
    EXPECT_EQ(ModeOf(pty.Slave()), before);
  }
}

TEST(Bridge, ConsoleInputReachesTheSessionByteForByte) {
  // Ctrl+C, a carriage return and an escape sequence arrive as typed, not as a signal or a
  // translated line end.
  const std::string typed = "ls\r\x03\x1b[A\x04q";
  Peer peer(Shell({ShellStep::Send("ready"), ShellStep::Await(typed), ShellStep::Send("done"),
                   ShellStep::Exit(0)}));
  PtyConsole pty;
  auto done = peer.Start(pty.Console());
  // Once the shell runs: a Ctrl+C pressed while its start is still waited for ends the attempt.
  ASSERT_TRUE(pty.WaitShown("ready"));
  pty.Type(typed);
  EXPECT_TRUE(Finish(done).has_value());
  EXPECT_EQ(peer.server.Recording().input, typed);
  EXPECT_TRUE(pty.WaitShown("done"));
}

TEST(Bridge, RefusedPtyRestoresTheConsoleAndStartsNoShell) {
  test::ServerScript script = Shell({ShellStep::Exit(0)});
  script.pty = test::Reply::kRefuse;
  Peer peer(script);
  PtyConsole pty;
  const std::string before = ModeOf(pty.Slave());
  auto done = peer.Start(pty.Console());
  const Result<void> end = Finish(done);
  ASSERT_FALSE(end.has_value());
  EXPECT_TRUE(end.error().Text().starts_with("请求 PTY 失败: ")) << end.error().Text();
  EXPECT_GT(end.error().Text().size(), std::string("请求 PTY 失败: ").size());
  EXPECT_EQ(ModeOf(pty.Slave()), before);
  EXPECT_FALSE(peer.server.Recording().shell_started);
}

TEST(Bridge, InputThatIsNoTerminalFailsBeforeAnyRequest) {
  Peer peer(Shell({ShellStep::Exit(0)}));
  PtyConsole pty;
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  console::Console console = pty.Console();
  console.in = pipe_fds[0];
  auto done = peer.Start(console);
  const Result<void> end = Finish(done);
  close(pipe_fds[0]);
  close(pipe_fds[1]);
  ASSERT_FALSE(end.has_value());
  EXPECT_TRUE(end.error().Text().starts_with("进入终端 raw 模式失败: ")) << end.error().Text();
  EXPECT_FALSE(peer.server.Recording().pty.has_value());
}

TEST(Bridge, WindowChangeIsSentOncePerChange) {
  Peer peer(Shell({ShellStep::Send("ready"), ShellStep::Await("bye"), ShellStep::Exit(0)}));
  PtyConsole pty({120, 30});
  auto done = peer.Start(pty.Console());
  ASSERT_TRUE(pty.WaitShown("ready"));  // the size check has read its first size by now
  auto changes = [&] { return peer.server.Recording().window_changes; };
  pty.Resize({100, 40});
  ASSERT_TRUE(
      peer.server.WaitFor([](const test::Recorded& r) { return !r.window_changes.empty(); }));
  pty.Resize({90, 20});
  ASSERT_TRUE(
      peer.server.WaitFor([](const test::Recorded& r) { return r.window_changes.size() >= 2; }));
  pty.Type("bye");
  EXPECT_TRUE(Finish(done).has_value());
  const auto sent = changes();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].cols, 100);
  EXPECT_EQ(sent[0].rows, 40);
  EXPECT_EQ(sent[1].cols, 90);
  EXPECT_EQ(sent[1].rows, 20);
}

// A client that takes none of the output holds at most libssh's window of it; the test server's
// SendPastWindow goes on sending all the same, as a hostile server would.
TEST(Bridge, TestServerCanSendPastTheWindow) {
  constexpr size_t kPast = 8 << 20;  // several times any window libssh grants
  Peer peer(Shell({ShellStep::SendPastWindow(static_cast<int>(kPast)), ShellStep::Hang()}));
  PtyConsole pty;
  ssh::ChannelLoop loop;
  std::vector<Timer> no_timers;
  Result<StartedShell> shell =
      StartShell(peer.client.Connection(), loop, SteadyClock(), pty.Console(), no_timers);
  ASSERT_TRUE(shell.has_value()) << shell.error().Text();
  struct TakesNothing : ssh::ChannelListener {
    size_t OnOutput(bool, const char*, size_t) override { return 0; }
  } listener;
  shell->channel.Listen(&listener);
  loop.AddConnection(shell->channel.Connection());
  // What came with the shell's answer the start took already.
  size_t heard = 0;
  for (const auto& piece : shell->heard.output) heard += piece.second.size();
  EXPECT_LE(heard, SessionPump::kQueueLimit);
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (heard + shell->channel.Held(false) < kPast &&
         std::chrono::steady_clock::now() < deadline) {
    loop.Poll(100);
  }
  EXPECT_EQ(heard + shell->channel.Held(false), kPast);
  loop.RemoveConnection(shell->channel.Connection());
  shell->channel.Listen(nullptr);
}

}  // namespace
}  // namespace vesk::session
