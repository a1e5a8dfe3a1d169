// Saved connections reached through saved jump hosts, against OpenSSH's sshds: `vesk connect`
// in a real terminal, and the manager starting one.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "manager_fixture.hpp"
#include "run_connect.hpp"
#include "runner_fixture.hpp"
#include "store/store.hpp"
#include "support/connections.hpp"
#include "support/env.hpp"
#include "support/ssh/agents.hpp"
#include "support/ssh/keys.hpp"
#include "support/ssh/sshd.hpp"

namespace vesk::test {
namespace {

using namespace std::chrono_literals;

// A hop's sshd logs each channel it is asked to open at this level.
constexpr const char* kHopLog = "LogLevel DEBUG1\n";

// What the hop's log shows for a channel to `port` it was asked to open.
std::string OpenedTo(int port) {
  return "target 127.0.0.1 port " + std::to_string(port);
}

// The id doubles as the name, so the word given to `vesk connect` is also the one expected in
// messages. `jump` is the id of another saved connection; left empty, the server is dialled
// directly.
model::Connection Saved(std::string id, const Sshd& server, std::string auth,
                        std::string jump = "") {
  model::Connection c =
      MakeConnection(id, id, "jump", "127.0.0.1", server.Port(), server.User(), std::move(auth));
  // The path matches the key file that SetUp makes in the test's home.
  if (c.Auth.Type == "key") c.Auth.KeyPath = "~/id_ed25519";
  c.jump = std::move(jump);
  return c;
}

std::string Address(const Sshd& server) {
  return server.User() + "@127.0.0.1:" + std::to_string(server.Port());
}

// Writes the entry in known_hosts form, with the host in brackets because the port is not 22.
// Append mode lets several servers be trusted one after another. The stream does not create
// folders, so .vesk must exist already; SetUp makes it.
void Trust(const std::string& known_hosts, const Sshd& server) {
  std::ofstream(known_hosts, std::ios::app)
      << "[127.0.0.1]:" << server.Port() << " " << server.HostKey() << "\n";
}

// `vesk connect` in a terminal, its hops and target on sshds of their own; one key logs in to
// every one of them.
class JumpE2E : public RunnerE2E {
 protected:
  // The base SetUp has to come first, since the lines after it use tmux_ and home_.
  void SetUp() override {
    RunnerE2E::SetUp();
    // The messages carry names and addresses of several hosts; 200 columns keep such a line from
    // wrapping, so it can be matched whole.
    tmux_->Resize(200, 40);
    key_ = MakeKey(home_.Path(), "id_ed25519", "ed25519");
    std::filesystem::create_directories(home_.Path() + "/.vesk");
  }

  // Replaces the whole list. Tests later read entries back by index, so the order given here
  // matters.
  void Save(const std::vector<model::Connection>& conns) {
    store::Config cfg;
    cfg.Connections = conns;
    ASSERT_TRUE(store::New(ConfigPath()).Save(cfg).has_value());
  }
  std::string KnownHosts() const { return home_.Path() + "/.vesk/known_hosts"; }

  // Each server accepts the same key, whatever its password; which login is used is decided by the
  // auth type of the saved connection. Needs key_, so it can be called only after SetUp.
  std::unique_ptr<Sshd> Server(const std::string& password = "", const std::string& extra = "") {
    auto server = std::make_unique<Sshd>("ed25519", password, extra);
    server->Authorize(key_.public_line);
    return server;
  }

  // Waits for the question before typing, so the answer cannot land ahead of its prompt. A failed
  // wait leaves only this helper, not the test that called it.
  void Answer(const std::string& question, const std::string& answer) {
    ASSERT_TRUE(tmux_->WaitFor(question)) << question;
    tmux_->SendText(answer);
    tmux_->SendKeys({"Enter"});
  }

  ::testing::AssertionResult Remote(const std::string& line, const std::string& answer) {
    // `answer` must not occur in `line`, or the echo of the typed command would satisfy the wait.
    // Hence the $((6*7)) in the callers: the text 42 appears only once the remote shell has worked
    // it out.
    tmux_->SendText(line);
    tmux_->SendKeys({"Enter"});
    return tmux_->WaitFor(answer);
  }

  // To be called with the remote shell at its prompt, and with the tag that was given to
  // StartVesk. A session ended by the user's own exit gives status 0.
  void ExitShell(const std::string& tag) {
    tmux_->SendText("exit");
    tmux_->SendKeys({"Enter"});
    EXPECT_EQ(ExitStatus(tag), 0);
    EXPECT_TRUE(tmux_->WaitFor("会话已结束"));
  }

  KeyFiles key_;
};

TEST_F(JumpE2E, KeyHopThenPasswordTargetAsksTrustForEachByName) {
  auto hop = Server("", kHopLog);
  auto target = Server("target-secret");
  // bastion is entry 0 and db entry 1; the checks on the saved times below rely on that.
  Save({Saved("bastion", *hop, "key"), Saved("db", *target, "password", "bastion")});

  StartVesk("connect db", "first");
  ASSERT_TRUE(tmux_->WaitFor("正在连接 db (" + Address(*target) + "), 经由 bastion (" +
                             Address(*hop) + ") ..."));
  // Neither server is in known_hosts yet, so both questions come, the hop's first because the
  // target is reached only through it. The label in brackets tells them apart, as both hosts are
  // 127.0.0.1.
  Answer("[跳板机 bastion " + Address(*hop) + "] 未知主机 127.0.0.1:" + std::to_string(hop->Port()),
         "y");
  Answer("[db " + Address(*target) + "] 未知主机 127.0.0.1:" + std::to_string(target->Port()), "y");
  // The hop logged in with its key, so the only password asked for is the target's.
  Answer("[db " + Address(*target) + "] " + target->User() + "@127.0.0.1 的密码:", "target-secret");
  ASSERT_TRUE(Remote("unset HISTFILE; clear; echo behind-$((6*7))", "behind-42")) << hop->Log();
  // The target was reached through the hop.
  EXPECT_NE(hop->Log().find(OpenedTo(target->Port())), std::string::npos) << hop->Log();
  ExitShell("first");

  // Each host key went under its own host and port; only the target's time was written.
  const std::string known = ReadText(KnownHosts());
  // The space after the port ends the match, so port 4002 is not also counted in a line for port
  // 40022.
  EXPECT_EQ(Count(known, "[127.0.0.1]:" + std::to_string(hop->Port()) + " "), 1u) << known;
  EXPECT_EQ(Count(known, "[127.0.0.1]:" + std::to_string(target->Port()) + " "), 1u) << known;
  const auto saved = store::New(ConfigPath()).Load();
  ASSERT_TRUE(saved);
  EXPECT_FALSE(saved->Connections[0].LastConnectedAt);
  EXPECT_TRUE(saved->Connections[1].LastConnectedAt);
  EXPECT_EQ(saved->Connections[1].jump, "bastion");
}

TEST_F(JumpE2E, AgentHopThenKeyHopThenTarget) {
  SshAgent agent;
  // The agent holds the same key that the files use, so edge accepts it without a key path in its
  // saved connection.
  agent.Add(key_.private_path);
  auto edge = Server("", kHopLog);
  auto bastion = Server("", kHopLog);
  auto target = Server();
  // With all three host keys known beforehand, the chain comes up without a question to answer.
  for (const Sshd* s : {edge.get(), bastion.get(), target.get()}) Trust(KnownHosts(), *s);
  Save({Saved("edge", *edge, "agent"), Saved("bastion", *bastion, "key", "edge"),
        Saved("db", *target, "key", "bastion")});

  // Exported in the local shell before vesk starts, so that vesk inherits the agent's socket.
  Local("export SSH_AUTH_SOCK='" + agent.Socket() + "'");
  StartVesk("connect db", "two");
  ASSERT_TRUE(tmux_->WaitFor("经由 edge (" + Address(*edge) + ") → bastion (" + Address(*bastion) +
                             ") ..."));
  ASSERT_TRUE(Remote("unset HISTFILE; clear; echo two-hops-$((6*7))", "two-hops-42"))
      << edge->Log() << bastion->Log();
  // Each hop is asked only for the next one: edge opens a channel to bastion, and bastion one to
  // the target.
  EXPECT_NE(edge->Log().find(OpenedTo(bastion->Port())), std::string::npos) << edge->Log();
  EXPECT_NE(bastion->Log().find(OpenedTo(target->Port())), std::string::npos) << bastion->Log();
  // A few hundred kilobytes both ways, through both relays.
  ASSERT_TRUE(
      Remote("clear; echo size-$(head -c 300000 /dev/zero | tr '\\0' x | wc -c)", "size-300000"));
  ExitShell("two");
}

// Failures along the chain name the hop and lead to the reconnect question, which redoes the
// whole chain.
TEST_F(JumpE2E, FailuresAlongTheChainNameTheHopAndOfferToReconnect) {
  auto edge = Server();
  // This hop lets the user log in but refuses to open channels, so the failure comes from
  // forwarding and not from the login.
  auto no_forwarding = Server("", "AllowTcpForwarding no\n");
  auto changed = Server();
  auto target = Server();
  Sshd other;  // its key stands for a changed one
  for (const Sshd* s : {edge.get(), no_forwarding.get(), target.get()}) Trust(KnownHosts(), *s);
  // Records another server's host key under this one's address, so the key it presents does not
  // match the record.
  std::ofstream(KnownHosts(), std::ios::app)
      << "[127.0.0.1]:" << changed->Port() << " " << other.HostKey() << "\n";
  const int nobody = FreePort();
  // Takes the user and key login from the target, then points the port at one where nothing
  // listens, so edge itself is reached and only its onward connection fails.
  model::Connection down = Saved("down", *target, "key", "edge");
  down.Port = nobody;
  // The faulty hops sit behind edge, so "refusing" goes edge, closed, target. The message must
  // therefore name the second hop and not the first.
  Save({Saved("edge", *edge, "key"), Saved("closed", *no_forwarding, "key", "edge"),
        Saved("refusing", *target, "key", "closed"), Saved("changed", *changed, "key", "edge"),
        Saved("inner", *target, "key", "changed"), down});
  struct Case {
    const char* id;
    std::string line;
  };
  // Lines that end in "(" stop where further detail follows, which the test leaves open.
  const Case cases[] = {
      {"refusing", "跳板机 closed (" + Address(*no_forwarding) + ") 无法打开到 127.0.0.1:" +
                       std::to_string(target->Port()) + " 的通道: 服务器禁止转发("},
      {"inner", "跳板机 changed (" + Address(*changed) +
                    "): SSH 握手失败(127.0.0.1:" + std::to_string(changed->Port()) +
                    "): 警告: 127.0.0.1:" + std::to_string(changed->Port()) +
                    " 的主机密钥与记录不符"},
      {"down", "跳板机 edge (" + Address(*edge) +
                   ") 无法打开到 127.0.0.1:" + std::to_string(nobody) + " 的通道: 服务器无法连接("},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    // Wipes the previous case's output, since the count below takes in what is on the screen.
    Local("clear");
    StartVesk(std::string("connect ") + c.id, c.id);
    ASSERT_TRUE(tmux_->WaitFor("连接中断: " + c.line));
    Answer("是否重新连接? [y/N]:", "y");
    // The first failure is still on the screen, so waiting for its text would succeed at once.
    // Only a second copy proves that the chain was tried again.
    ASSERT_TRUE(
        tmux_->WaitUntil([&](const std::string& s) { return Count(s, "连接中断: " + c.line) == 2; },
                         "the chain tried again"));
    Answer("是否重新连接? [y/N]:", "n");
    EXPECT_EQ(ExitStatus(c.id), 1);
  }
  // No key was trusted anew for the changed one.
  EXPECT_EQ(Count(ReadText(KnownHosts()), "[127.0.0.1]:" + std::to_string(changed->Port())), 1u);
}

// A bastion that stops answering ends the session within three keepalive intervals, and the
// line names it.
TEST_F(JumpE2E, SilentBastionEndsTheSessionWithinTheBound) {
  auto hop = Server();
  auto target = Server();
  Trust(KnownHosts(), *hop);
  Trust(KnownHosts(), *target);
  Save({Saved("bastion", *hop, "key"), Saved("db", *target, "key", "bastion")});
  constexpr auto kInterval = 1000ms;
  StartShortKeepalive(kInterval, "connect db", "silent");
  ASSERT_TRUE(Remote("unset HISTFILE; clear; echo up-$((6*7))", "up-42"));
  // Taken once the remote shell has answered, so the processes serving this session exist by now.
  const std::vector<pid_t> serving = hop->SessionProcesses();
  ASSERT_FALSE(serving.empty());
  const auto lost = std::chrono::steady_clock::now();
  // Stopped processes keep their sockets open, so the client sees silence. Killing them here would
  // close the connection and end the session without the keepalive.
  for (const pid_t pid : serving) kill(pid, SIGSTOP);
  const std::optional<int> status = ExitStatus("silent");
  const auto took = std::chrono::steady_clock::now() - lost;
  // SIGKILL also ends stopped processes. It comes before the assertion so that a failure leaves
  // none of them behind.
  for (const pid_t pid : serving) kill(pid, SIGKILL);
  ASSERT_EQ(status, 0);
  std::cout << "the session ended "
            << std::chrono::duration_cast<std::chrono::milliseconds>(took).count()
            << " ms after the bastion fell silent\n";
  // Three intervals of 1 s are the expected bound; the limit of 4 * 1 s + 3 s = 7 s leaves room
  // for a slow machine.
  EXPECT_LT(took, 4 * kInterval + 3s);
  EXPECT_TRUE(tmux_->WaitFor("跳板机 bastion (" + Address(*hop) + ") 已 3 秒没有回应,连接已断开"));
  EXPECT_TRUE(tmux_->WaitFor("会话已结束"));
  EXPECT_EQ(ReadText(File("silent.before")), ReadText(File("silent.after")));
}

// A target behind a bastion that never answers the pty request: the start still ends within its
// step limit while the bastion relays on, and the keyboard is the user's meanwhile.
TEST_F(JumpE2E, UnansweredPtyBehindABastionIsBounded) {
  auto hop = Server();
  ServerScript script;
  script.pty = Reply::kNever;
  TestServer target(script);
  Trust(KnownHosts(), *hop);
  std::ofstream(KnownHosts(), std::ios::app)
      << "[127.0.0.1]:" << target.Port() << " " << target.HostKey() << "\n";
  // The target is built by hand because Saved takes an Sshd, and this one is a scripted
  // TestServer.
  Save({Saved("bastion", *hop, "key"),
        [&] {
          model::Connection c = MakeConnection("db", "db", "jump", "127.0.0.1", target.Port(),
                                               "tester", "password");
          c.jump = "bastion";
          return c;
        }()});
  // With 30 s between keepalives, three missed ones would take 90 s, so an end within the 7 s
  // checked below comes from the step limit.
  StartShortKeepalive(30s, "2000 connect db", "pty");
  Answer("tester@127.0.0.1 的密码:", "secret");
  // The clock starts only when the server has received the pty request, which leaves the time for
  // login and typing out of the measurement.
  ASSERT_TRUE(target.WaitFor([](const Recorded& r) { return r.pty.has_value(); }));
  const auto asked = std::chrono::steady_clock::now();
  EXPECT_TRUE(tmux_->WaitFor("连接中断: 请求 PTY 失败: 服务器 2 秒内没有回应"));
  ASSERT_TRUE(tmux_->WaitFor("是否重新连接? [y/N]:"));
  EXPECT_LT(std::chrono::steady_clock::now() - asked, 7s);
  tmux_->SendText("n");
  tmux_->SendKeys({"Enter"});
  EXPECT_EQ(ExitStatus("pty"), 1);
  EXPECT_EQ(ReadText(File("pty.before")), ReadText(File("pty.after")));
  // The start must stop at the unanswered pty and not go on to ask for a shell.
  EXPECT_FALSE(target.Recording().shell_started);
}

// A chain that cannot be followed fails before any network traffic: nothing listens at the
// saved addresses.
TEST(JumpChain, BrokenChainsFailBeforeConnecting) {
  TempDir home;
  const int nowhere = FreePort();
  const auto conn = [&](std::string id, std::string jump) {
    model::Connection c = MakeConnection(id, id, "", "127.0.0.1", nowhere, "u", "password");
    c.jump = std::move(jump);
    return c;
  };
  store::Config cfg;
  // a and b jump through each other, and "lost" names an id that is not saved.
  cfg.Connections = {conn("a", "b"), conn("b", "a"), conn("lost", "gone")};
  // h1 is direct and each later one jumps through the one before, so h9 has eight hops (h1 to h8)
  // and h10 has nine, one over the limit.
  for (int i = 1; i <= 10; ++i) {
    cfg.Connections.push_back(
        conn("h" + std::to_string(i), i == 1 ? "" : "h" + std::to_string(i - 1)));
  }
  ASSERT_TRUE(store::New(home.Path() + "/.vesk/config.json").Save(cfg));
  struct Case {
    const char* id;
    std::string line;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"a", "跳板机形成循环: a → b → a\n"},
           {"lost", "跳板机连接不存在(可能已被删除): gone(lost 的跳板机)\n"},
           {"h10", "跳板机超过 8 级: h10\n"},
       }) {
    const auto [out, status] = RunConnect(home.Path(), c.id);
    // The whole output is compared, so a line about connecting printed before the error would fail
    // the case.
    EXPECT_EQ(out, c.line) << c.id;
    EXPECT_EQ(status, 1) << c.id;
  }
  // Eight hops are not too many: the first one is dialled.
  const auto [out, status] = RunConnect(home.Path(), "h9");
  // The chain is accepted and dialling starts at h1, whose port has no listener; the failure is
  // now one of connecting, not of the chain.
  EXPECT_NE(out.find("经由 h1 ("), std::string::npos) << out;
  EXPECT_NE(out.find("连接 127.0.0.1:" + std::to_string(nowhere) + " 失败"), std::string::npos)
      << out;
  EXPECT_EQ(status, 1);
}

// The manager starts a jumped connection like any other; only its own time changes in the file.
class ManagerJumpE2E : public ManagerE2E {};

TEST_F(ManagerJumpE2E, StartsAJumpedConnectionAndWritesOnlyTheTargetsTime) {
  Sshd hop("ed25519", "", kHopLog);
  Sshd target;
  const KeyFiles key = MakeKey(home_.Path(), "id_ed25519", "ed25519");
  hop.Authorize(key.public_line);
  target.Authorize(key.public_line);
  model::Connection bastion =
      MakeConnection("b1", "bastion", "jump", "127.0.0.1", hop.Port(), hop.User(), "key");
  bastion.Auth.KeyPath = "~/id_ed25519";
  model::Connection db =
      MakeConnection("d1", "db", "jump", "127.0.0.1", target.Port(), target.User(), "key");
  db.Auth.KeyPath = "~/id_ed25519";
  // The jump is stored by id, "b1", while the screen is expected to show the name, "bastion".
  db.jump = "b1";
  WriteConfig({bastion, db});
  TrustHost(hop.Port(), hop.HostKey());
  TrustHost(target.Port(), target.HostKey());
  // Kept as the exact text of the file, to compare with after the session.
  const std::string saved = ConfigText();

  Start(false, 160, 40);
  tmux_->SendKeys({"j", "j"});  // the group's row, then its second connection
  // Enter acts on the row under the cursor, so the move has to be seen on the screen first.
  ASSERT_TRUE(WaitSelected("db"));
  tmux_->SendKeys({"Enter"});
  ASSERT_TRUE(tmux_->WaitFor("经由 bastion ("));
  tmux_->SendText("echo vesk-jump-$((6*7))");
  tmux_->SendKeys({"Enter"});
  ASSERT_TRUE(tmux_->WaitFor("vesk-jump-42")) << hop.Log();
  EXPECT_NE(hop.Log().find(OpenedTo(target.Port())), std::string::npos);
  tmux_->SendText("exit");
  tmux_->SendKeys({"Enter"});
  ASSERT_TRUE(tmux_->WaitFor("与 db 的会话已结束"));
  const auto conns = LoadConfig().Connections;
  ASSERT_EQ(conns.size(), 2u);
  EXPECT_FALSE(conns[0].LastConnectedAt);
  ASSERT_TRUE(conns[1].LastConnectedAt);
  // Takes the new time out and saves again through the same writer. If the text then equals the
  // first one, the time was the only thing the session changed.
  auto without_time = conns[1];
  without_time.LastConnectedAt.reset();
  WriteConfig({conns[0], without_time});
  EXPECT_EQ(ConfigText(), saved);
  QuitRestoresTerminal();
}

}  // namespace
}  // namespace vesk::test
