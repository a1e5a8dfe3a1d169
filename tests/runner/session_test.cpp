#include "runner/session.hpp"

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "pty_console.hpp"
#include "support/ssh/test_server.hpp"
#include "support/temp_home.hpp"
#include "test_client.hpp"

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
                         GlobalReply keepalive = GlobalReply::Success) {
  test::ServerScript script;
  script.shell = std::move(steps);
  script.keepalive = keepalive;
  return script;
}

// A session over the test server with a short keepalive interval, bridged to a pty.
struct LiveSession {
  LiveSession(test::ServerScript script, std::chrono::milliseconds interval)
      : server(std::move(script)), client(server.port(), "tester", "secret") {
    done = std::async(std::launch::async, [this, interval] {
      return runSession(client.connection(),
                        {.keepaliveInterval = interval, .console = pty.console()});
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
  for (GlobalReply reply : {GlobalReply::Success, GlobalReply::Failure}) {
    SCOPED_TRACE(reply == GlobalReply::Success ? "success" : "failure");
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
                        GlobalReply::Never),
                  kTick);
  ASSERT_TRUE(run.Saw([](const Recorded& r) { return r.keepalives == 1; }));
  // Several intervals pass while the first request waits for its answer.
  std::this_thread::sleep_for(5 * kTick);
  run.pty.Type("ping");
  EXPECT_TRUE(run.pty.WaitShown("pong"));
  EXPECT_EQ(run.server.recorded().keepalives, 1);
  run.pty.Type("bye");
  EXPECT_TRUE(run.Finish().has_value());
}

TEST(Keepalive, SessionShorterThanTheIntervalSendsNone) {
  LiveSession run(Shell({ShellStep::Exit(0)}), std::chrono::seconds(30));
  EXPECT_TRUE(run.Finish().has_value());
  EXPECT_EQ(run.server.recorded().keepalives, 0);
}

TEST(Session, DroppedConnectionEndsWithoutExitStatus) {
  LiveSession run(Shell({ShellStep::Send("up"), ShellStep::Drop()}), kTick);
  const Result<void> end = run.Finish();
  ASSERT_FALSE(end.has_value());
  EXPECT_TRUE(end.error().is(ErrorKind::ExitMissing)) << end.error().text();
}

}  // namespace
}  // namespace vesk::runner
